// The fast radius grid against the exact one, under identical conditions:
// no interposed function, the same process, the same buffers, the two entries
// timed alternately shape by shape.
//
//   exact/<shape>/N, fast/<shape>/N
//       one entry on S5 = (1.8, 0.08, 0.22, 0.02, 0.01) or on the compact
//       (1.6, 0.05), at N angles; Time is per call.
//   speedup/random/N
//       2,000 random valid shapes (fixed seed); each is timed on both paths
//       as the best of `repeats` batches, alternately.  Counters: the median
//       and the worst decile (10th percentile) of exact/fast, the smallest
//       ratio, and the median times per call.
//
//   cmake --preset bench && cmake --build --preset bench --target fast_path_bench
//   build/bench/bench/fast_path_bench --benchmark_counters_tabular=true
#include "vorn_parameterization.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int random_shapes = 2000;
constexpr unsigned random_seed = 20270103;
// Each shape's time on a path: the best of this many batches ...
constexpr int repeats = 5;
// ... of this many calls each.
constexpr int calls_per_batch = 4;

using grid_entry = int (*)(const double *, int, int, double *, double *, int, char *);

int call(grid_entry entry, const std::vector<double> &p, std::vector<double> &r) {
    double z = 0.0;
    char msg[VORN_MESSAGE_CAPACITY + 1];
    return entry(p.data(), static_cast<int>(p.size()), static_cast<int>(r.size()), r.data(), &z,
                 sizeof msg, msg);
}

// Fission-like shapes from compact to necked, with 1 to 10 entries; only
// those the exact entry accepts (status 0) are kept.
std::vector<std::vector<double>> random_valid_shapes(int count) {
    std::mt19937_64 rng(random_seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::vector<double>> shapes;
    std::vector<double> r(181);
    while (static_cast<int>(shapes.size()) < count) {
        const auto n = static_cast<std::size_t>(1 + rng() % 10);
        std::vector<double> p(n);
        p[0] = 1.9 + 1.2 * unit(rng);
        for (std::size_t j = 1; j < n; ++j) {
            const double scale = j == 1 ? 0.15 : j == 2 ? 0.25 : 0.05 / static_cast<double>(j - 1);
            p[j] = scale * unit(rng) + (j == 2 ? 0.2 : 0.0);
        }
        if (call(vorn_compute_radius_grid, p, r) == VORN_STATUS_OK) shapes.push_back(p);
    }
    return shapes;
}

double best_call_seconds(grid_entry entry, const std::vector<double> &p, std::vector<double> &r) {
    double best = 1e300;
    for (int k = 0; k < repeats; ++k) {
        const auto t0 = clock_type::now();
        for (int i = 0; i < calls_per_batch; ++i) benchmark::DoNotOptimize(call(entry, p, r));
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    return best / calls_per_batch;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

void speedup_over_random_shapes(benchmark::State &state) {
    static const std::vector<std::vector<double>> shapes = random_valid_shapes(random_shapes);
    std::vector<double> r(static_cast<std::size_t>(state.range(0)));
    std::vector<double> ratios, exact_times, fast_times;
    for (auto _ : state) {
        for (const std::vector<double> &p : shapes) {
            // Alternately, so that a slow spell of the machine hits both.
            const double exact = best_call_seconds(vorn_compute_radius_grid, p, r);
            const double fast = best_call_seconds(vorn_fast_compute_radius_grid, p, r);
            exact_times.push_back(exact);
            fast_times.push_back(fast);
            ratios.push_back(exact / fast);
        }
    }
    state.counters["median_x"] = quantile(ratios, 0.5);
    state.counters["worst_decile_x"] = quantile(ratios, 0.1);
    state.counters["min_x"] = quantile(ratios, 0.0);
    state.counters["exact_us"] = 1e6 * quantile(exact_times, 0.5);
    state.counters["fast_us"] = 1e6 * quantile(fast_times, 0.5);
}

void one_entry(benchmark::State &state, grid_entry entry, const std::vector<double> &p) {
    std::vector<double> r(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(call(entry, p, r));
}

const std::vector<double> s5{1.8, 0.08, 0.22, 0.02, 0.01};
const std::vector<double> compact{1.6, 0.05};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    using named_shape = std::pair<const char *, const std::vector<double> *>;
    using named_entry = std::pair<const char *, grid_entry>;
    for (const auto &[name, p] : {named_shape{"S5", &s5}, named_shape{"1.6,0.05", &compact}}) {
        for (const auto &[side, entry] : {named_entry{"exact", vorn_compute_radius_grid},
                                          named_entry{"fast", vorn_fast_compute_radius_grid}}) {
            benchmark::RegisterBenchmark((std::string(side) + "/" + name).c_str(),
                                         [entry, p](benchmark::State &s) { one_entry(s, entry, *p); })
                ->Arg(181)
                ->Arg(1001)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("speedup/random", speedup_over_random_shapes)
        ->Arg(181)
        ->Arg(1001)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
