// Cost of the microscopic-macroscopic energy (levels of both kinds, their
// shell and pairing corrections, the liquid drop) of 236U at N_max = 12, 16
// and 20, over a fixed random set of 5-coefficient shapes (c, a3 .. a6) of
// the fission valley, and of the parts: the levels of one kind, and the
// corrections alone on given levels.  Each benchmark reports the median and
// the worst decile over the shapes.  Run pinned to one core:
//   taskset -c 12 build/bench/bench/micro_energy_bench
#include <vorn_micro.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <random>
#include <vector>

namespace {

namespace micro = vorn_micro_mod;

constexpr int protons = 92;
constexpr int neutrons = 144;
constexpr std::size_t shape_count = 16;

// Shapes from the ground state to beyond the outer barrier, mass asymmetric
// and necked in; a fixed seed keeps the set the same in every run.
std::vector<std::vector<double>> random_shapes() {
    std::mt19937_64 generator(20270103);
    std::uniform_real_distribution<double> c(1.0, 1.7), a3(0.0, 0.08), a4(-0.05, 0.15), a5(-0.02, 0.02),
        a6(-0.02, 0.02);
    std::vector<std::vector<double>> shapes;
    while (shapes.size() < shape_count) {
        std::vector<double> p{c(generator), a3(generator), a4(generator), a5(generator), a6(generator)};
        micro::MicroSettings settings;
        settings.basis.n_max = 20;
        if (micro::micro_energy(p, protons, neutrons, settings).status == 0) {
            shapes.push_back(std::move(p));
        }
    }
    return shapes;
}

const std::vector<std::vector<double>> &shapes() {
    static const std::vector<std::vector<double>> set = random_shapes();
    return set;
}

// Times `call(input)` for every input once per iteration and reports the
// median and the 90th percentile of the single calls in ms.
template <class Inputs, class Call>
void time_each(benchmark::State &state, const Inputs &inputs, Call call) {
    std::vector<double> ms;
    for (auto _ : state) {
        for (const auto &shape : inputs) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(call(shape));
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            ms.push_back(elapsed.count());
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

void micro_energy_both_kinds(benchmark::State &state) {
    micro::MicroSettings settings;
    settings.basis.n_max = static_cast<int>(state.range(0));
    time_each(state, shapes(), [&](const std::vector<double> &p) {
        return micro::micro_energy(p, protons, neutrons, settings).e_total_mev;
    });
}
BENCHMARK(micro_energy_both_kinds)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

void levels_of_one_kind(benchmark::State &state) {
    micro::BasisSettings basis;
    basis.n_max = static_cast<int>(state.range(0));
    time_each(state, shapes(), [&](const std::vector<double> &p) {
        return micro::single_particle_levels(p, protons, neutrons, micro::NucleonKind::proton, basis)
            .levels.size();
    });
}
BENCHMARK(levels_of_one_kind)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

// Strutinsky smoothing and BCS alone on the proton levels of each shape.
void corrections_of_one_kind(benchmark::State &state) {
    micro::BasisSettings basis;
    basis.n_max = static_cast<int>(state.range(0));
    std::vector<std::vector<double>> spectra;
    double hbar_omega = 0.0;
    for (const auto &p : shapes()) {
        const auto lv = micro::single_particle_levels(p, protons, neutrons, micro::NucleonKind::proton, basis);
        hbar_omega = lv.hbar_omega0_mev;
        spectra.emplace_back();
        for (const auto &l : lv.levels) {
            spectra.back().push_back(l.energy_mev);
        }
    }
    time_each(state, spectra, [&](const std::vector<double> &e) {
        const auto shell = micro::shell_correction(e, protons, hbar_omega, micro::SmoothingSettings{});
        return micro::pairing_correction(e, protons, protons + neutrons, 0.5 * shell.density_smooth_per_mev)
            .e_pair_mev;
    });
}
BENCHMARK(corrections_of_one_kind)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
