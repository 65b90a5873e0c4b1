// Cost of the liquid-drop shape functionals (B_s, B_c, B_k together, the
// validation included) for vectors of 1, 5, 12, 21 and 51 entries, one rule
// tier each, of the shape's observables alone for comparison, and of the
// whole energy entry.  Run pinned
// to one core:
//   taskset -c 12 build/bench/bench/functionals_bench
#include <vorn_parameterization.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace {

namespace core = vorn_parameterization_mod;

// c = 1.6 and a3 .. a6 of a two-bulge shape on its way to fission, then small
// alternating coefficients decaying like 1/k (the shapes of vorn_bench).
std::vector<double> fission_shape(std::size_t n_params) {
    std::vector<double> p{1.6, 0.05, 0.25, 0.02, 0.05};
    for (std::size_t k = 5; k < n_params; ++k) {
        p.push_back(0.004 * ((k + 1) % 2 ? 1.0 : -1.0) / static_cast<double>(k - 4));
    }
    p.resize(n_params);
    return p;
}

// Times `call(params, msg)` on the benchmark shape of state.range(0) entries.
template <class Call>
void time_core_call(benchmark::State &state, Call call) {
    const std::vector<double> params = fission_shape(static_cast<std::size_t>(state.range(0)));
    std::array<char, 256> msg{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(params, msg));
    }
}

void shape_functionals(benchmark::State &state) {
    time_core_call(state, [](const std::vector<double> &params, std::span<char> msg) {
        core::vorn_shape_functionals_t b;
        std::int32_t status = 0;
        core::compute_vorn_shape_functionals_s(params, b, status, msg);
        return b.b_coulomb;
    });
}
BENCHMARK(shape_functionals)->Arg(1)->Arg(5)->Arg(12)->Arg(21)->Arg(51)->Unit(benchmark::kMicrosecond);

void observables(benchmark::State &state) {
    time_core_call(state, [](const std::vector<double> &params, std::span<char> msg) {
        core::vorn_observables_t o;
        std::int32_t status = 0;
        core::compute_vorn_observables_s(params, 236.0, o, status, msg);
        return o.r12;
    });
}
BENCHMARK(observables)->Arg(5)->Unit(benchmark::kMicrosecond);

// The whole energy entry: observables (with the validation) and functionals.
void energy(benchmark::State &state) {
    time_core_call(state, [](const std::vector<double> &params, std::span<char> msg) {
        core::vorn_energy_t e;
        std::int32_t status = 0;
        core::compute_vorn_energy_s(params, 92.0, 144.0, VORN_MODEL_LSD, VORN_LSD_R0, e, status, msg);
        return e.e_deformation;
    });
}
BENCHMARK(energy)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
