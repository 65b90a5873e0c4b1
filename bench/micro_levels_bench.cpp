// Single-particle levels of both kinds (the public procedure, one core):
// the shape (1.8, 0.08, 0.22, 0.02, 0.01) of 236U at N_max = 12, 16, 20, and
// a random set of fission shapes with the median and worst decile.
//   cmake --preset bench && cmake --build --preset bench --target micro_levels_bench
//   build/bench/bench/micro_levels_bench
#include <vorn_micro.hpp>
#include <vorn_parameterization.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <vector>

namespace {

using vorn_micro_mod::BasisSettings;
using vorn_micro_mod::NucleonKind;

constexpr int protons = 92;
constexpr int neutrons = 144;

const std::vector<double> reference_shape{1.8, 0.08, 0.22, 0.02, 0.01};

void levels_of_both_kinds(const std::vector<double> &shape, const BasisSettings &settings,
                          benchmark::State &state) {
    for (const NucleonKind kind : {NucleonKind::neutron, NucleonKind::proton}) {
        const auto r = vorn_micro_mod::single_particle_levels(shape, protons, neutrons, kind, settings);
        if (r.status != 0) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.levels.data());
    }
}

void BM_levels_both_kinds(benchmark::State &state) {
    BasisSettings settings;
    settings.n_max = static_cast<int>(state.range(0));
    for (auto _ : state) {
        levels_of_both_kinds(reference_shape, settings, state);
    }
}
BENCHMARK(BM_levels_both_kinds)->ArgName("n_max")->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_levels_one_kind(benchmark::State &state) {
    BasisSettings settings;
    settings.n_max = static_cast<int>(state.range(0));
    const NucleonKind kind = state.range(1) == 0 ? NucleonKind::neutron : NucleonKind::proton;
    for (auto _ : state) {
        const auto r = vorn_micro_mod::single_particle_levels(reference_shape, protons, neutrons, kind, settings);
        benchmark::DoNotOptimize(r.levels.data());
    }
}
BENCHMARK(BM_levels_one_kind)
    ->ArgNames({"n_max", "proton"})
    ->ArgsProduct({{12, 16, 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Valid fission shapes, c in [1.2, 2.0], a3 in [-0.1, 0.1], a4 in [0, 0.25],
// a5 and a6 in [-0.02, 0.02], drawn with a fixed seed.
std::vector<std::vector<double>> random_shapes(std::size_t count) {
    std::mt19937_64 engine(20270103);
    std::uniform_real_distribution<double> c(1.2, 2.0), a3(-0.1, 0.1), a4(0.0, 0.25), small(-0.02, 0.02);
    std::vector<std::vector<double>> shapes;
    while (shapes.size() < count) {
        std::vector<double> p{c(engine), a3(engine), a4(engine), small(engine), small(engine)};
        double z_shift = 0.0;
        double r0 = 0.0;
        double r_pi = 0.0;
        bool star = false;
        std::array<char, 128> message{};
        std::int32_t status = 0;
        vorn_parameterization_mod::compute_vorn_shape_s(p, 1001, z_shift, r0, r_pi, star, message, status);
        BasisSettings settings;
        settings.n_max = 16;
        if (status == 0 &&
            vorn_micro_mod::single_particle_levels(p, protons, neutrons, NucleonKind::neutron, settings).status == 0) {
            shapes.push_back(p);
        }
    }
    return shapes;
}

void BM_levels_random_shapes(benchmark::State &state) {
    BasisSettings settings;
    settings.n_max = static_cast<int>(state.range(0));
    static const std::vector<std::vector<double>> shapes = random_shapes(32);
    std::vector<double> times;
    for (auto _ : state) {
        for (const auto &shape : shapes) {
            const auto start = std::chrono::steady_clock::now();
            levels_of_both_kinds(shape, settings, state);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[(times.size() * 9) / 10];
    state.counters["shapes"] = static_cast<double>(shapes.size());
}
BENCHMARK(BM_levels_random_shapes)->ArgName("n_max")->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
