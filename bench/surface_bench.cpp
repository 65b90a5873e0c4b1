// The surface analysis at scale: a 4-axis grid of n^4 points (n = 16, 24,
// 32: 65 536 to 1 048 576 points), the analysis of minima, saddles, their
// refinement and the least-energy path, on one core.  Each surface is a
// fission-like valley (two humps along the first axis, harmonic across)
// with a random ripple of a few cosines that makes many small basins, a
// different one per seed; the point count is a counter so that the time and
// the peak resident memory per point show whether both stay linear.
//   cmake --preset bench && cmake --build --preset bench --target surface_bench
//   build/bench/bench/surface_bench --benchmark_repetitions=3
#include <vorn_surface.hpp>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <random>

namespace {

constexpr int axes = 4;
constexpr int ripple_terms = 6;
constexpr double ripple_amplitude = 0.15;

vorn_surface_mod::surface_t fission_like_surface(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> wave(1.0, 4.0);
    double k[ripple_terms][axes];
    double p[ripple_terms];
    for (int t = 0; t < ripple_terms; ++t) {
        for (int a = 0; a < axes; ++a) {
            k[t][a] = wave(random);
        }
        p[t] = phase(random);
    }
    vorn_surface_mod::surface_t s;
    s.axis_names = {"c", "a3", "a4", "a6"};
    for (int a = 0; a < axes; ++a) {
        std::vector<double> v(n);
        for (std::size_t i = 0; i < n; ++i) {
            v[i] = (a == 0 ? -0.8 + 4.4 * static_cast<double>(i) / static_cast<double>(n - 1)
                           : -1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(n - 1));
        }
        s.axis_values.push_back(v);
    }
    s.energy.resize(n * n * n * n);
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t l = 0; l < n; ++l) {
                for (std::size_t m = 0; m < n; ++m) {
                    const double x[axes] = {s.axis_values[0][i], s.axis_values[1][j], s.axis_values[2][l],
                                            s.axis_values[3][m]};
                    const double hump = std::sin(M_PI * x[0] / 2);
                    double v = (6 - x[0]) * hump * hump + 0.5 * x[0] + 2 * (x[1] * x[1] + x[2] * x[2] + x[3] * x[3]);
                    for (int t = 0; t < ripple_terms; ++t) {
                        v += ripple_amplitude *
                             std::cos(k[t][0] * x[0] + k[t][1] * x[1] + k[t][2] * x[2] + k[t][3] * x[3] + p[t]);
                    }
                    s.energy[at++] = v;
                }
            }
        }
    }
    return s;
}

double peak_resident_bytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_AnalyseFourAxisGrid(benchmark::State &state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto seed = static_cast<unsigned>(state.range(1));
    const vorn_surface_mod::surface_t s = fission_like_surface(n, seed);
    vorn_surface_mod::analysis_options_t options;
    options.exit = vorn_surface_mod::exit_rule_t::far_edge;
    std::size_t minima = 0;
    std::size_t saddles = 0;
    for (auto _ : state) {
        const auto r = vorn_surface_mod::analyse_surface(s, options);
        minima = r.minima.size();
        saddles = r.saddles.size();
        benchmark::DoNotOptimize(r.paths.data());
    }
    const auto points = static_cast<double>(s.energy.size());
    state.counters["points"] = points;
    state.counters["minima"] = static_cast<double>(minima);
    state.counters["saddles"] = static_cast<double>(saddles);
    state.counters["ns_per_point"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
    state.counters["peak_rss_bytes_per_point"] = peak_resident_bytes() / points;
}

// Sizes 16^4, 24^4 and 32^4 (>= 10^6), eight random surfaces each.
BENCHMARK(BM_AnalyseFourAxisGrid)
    ->ArgsProduct({{16, 24, 32}, benchmark::CreateDenseRange(1, 8, 1)})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
