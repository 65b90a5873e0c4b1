// Where the time of the single-particle levels goes, phase by phase, for the
// shape (1.8, 0.08, 0.22, 0.02, 0.01) of 236U: the fields at the nodes (the
// signed distance and the Woods-Saxon terms, the Coulomb term), the block
// matrices, and their eigenvalues, with Eigen and with LAPACKE (dsyevd and
// dsyevr, OpenBLAS held to one thread) on the same matrices.  It runs the
// library's internal steps, so it compiles their sources itself.
#include "block_matrix.hpp"
#include "central_field.hpp"
#include "coulomb_field.hpp"
#include "oscillator_basis.hpp"
#include "quadrature.hpp"
#include "eigenvalues.hpp"
#include "spin_orbit_field.hpp"
#include "surface_distance.hpp"
#include "woods_saxon_parameters.hpp"

#include <benchmark/benchmark.h>
#include <lapacke.h>

#include <cmath>
#include <vector>

extern "C" void openblas_set_num_threads(int);

namespace {

using namespace vorn_micro_mod::detail;

const std::vector<double> shape{1.8, 0.08, 0.22, 0.02, 0.01};
constexpr double mass_number = 236.0;

struct setup_t {
    shape_surface_t surface{shape};
    const oscillator_tables_t *tables;
    oscillator_frequencies_t f;
    node_grid_t grid;
    woods_saxon_form_t central;
    woods_saxon_form_t spin_orbit;

    explicit setup_t(int n_max) {
        tables = &default_oscillator_tables(n_max);
        const double cube_root = std::cbrt(mass_number);
        // the ratio the library picks for this shape (levels.cpp)
        f = oscillator_frequencies(41.0 / cube_root, 2.7815, proton_mass);
        grid = make_node_grid(*tables, f.b_perp, f.b_z);
        central = {49.6, 1.275 * cube_root, 0.7};
        spin_orbit = {49.6, 1.32 * cube_root, 0.7};
    }
};

void BM_phase_central_field(benchmark::State &state) {
    const setup_t s(static_cast<int>(state.range(0)));
    std::vector<double> v(s.grid.size());
    for (auto _ : state) {
        add_central_field(s.surface, s.grid, s.central, v);
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["nodes"] = static_cast<double>(s.grid.size());
}

void BM_phase_spin_orbit_field(benchmark::State &state) {
    const setup_t s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(spin_orbit_field(s.surface, s.grid, s.spin_orbit, 1.0).axial.data());
    }
}

void BM_phase_coulomb_field(benchmark::State &state) {
    const setup_t s(static_cast<int>(state.range(0)));
    std::vector<double> v(s.grid.size());
    for (auto _ : state) {
        add_coulomb_field(s.surface, s.grid, 1.275 * std::cbrt(mass_number), 91.0, v);
        benchmark::DoNotOptimize(v.data());
    }
}

block_inputs_t inputs(const setup_t &s) {
    block_inputs_t in{s.tables, s.f, std::vector<double>(s.grid.size(), 0.0), {}};
    add_central_field(s.surface, s.grid, s.central, in.potential);
    in.spin_orbit = spin_orbit_field(s.surface, s.grid, s.spin_orbit, 0.4);
    return in;
}

std::vector<Eigen::MatrixXd> all_blocks(const block_inputs_t &in, int n_max) {
    std::vector<Eigen::MatrixXd> blocks;
    for (int omega2 = 1; omega2 <= largest_omega2(n_max); omega2 += 2) {
        blocks.push_back(block_matrix(in, omega_block_states(n_max, omega2)));
    }
    return blocks;
}

void BM_phase_block_matrices(benchmark::State &state) {
    const int n_max = static_cast<int>(state.range(0));
    const setup_t s(n_max);
    const block_inputs_t in = inputs(s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(all_blocks(in, n_max).data());
    }
}

void BM_phase_eigenvalues_eigen(benchmark::State &state) {
    const int n_max = static_cast<int>(state.range(0));
    const setup_t s(n_max);
    const std::vector<Eigen::MatrixXd> blocks = all_blocks(inputs(s), n_max);
    for (auto _ : state) {
        for (const Eigen::MatrixXd &h : blocks) {
            benchmark::DoNotOptimize(symmetric_eigenvalues(h).data());
        }
    }
}

template <bool relatively_robust>
void BM_phase_eigenvalues_lapacke(benchmark::State &state) {
    openblas_set_num_threads(1);
    const int n_max = static_cast<int>(state.range(0));
    const setup_t s(n_max);
    const std::vector<Eigen::MatrixXd> blocks = all_blocks(inputs(s), n_max);
    for (auto _ : state) {
        for (const Eigen::MatrixXd &h : blocks) {
            Eigen::MatrixXd a = h;
            const auto n = static_cast<lapack_int>(a.rows());
            std::vector<double> w(static_cast<std::size_t>(n));
            if constexpr (relatively_robust) {
                lapack_int found = 0;
                std::vector<lapack_int> support(2 * static_cast<std::size_t>(n));
                LAPACKE_dsyevr(LAPACK_COL_MAJOR, 'N', 'A', 'L', n, a.data(), n, 0.0, 0.0, 0, 0, 0.0, &found,
                               w.data(), nullptr, 1, support.data());
            } else {
                LAPACKE_dsyevd(LAPACK_COL_MAJOR, 'N', 'L', n, a.data(), n, w.data());
            }
            benchmark::DoNotOptimize(w.data());
        }
    }
}

#define VORN_MICRO_PHASE(name) BENCHMARK(name)->ArgName("n_max")->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond)
VORN_MICRO_PHASE(BM_phase_central_field);
VORN_MICRO_PHASE(BM_phase_spin_orbit_field);
VORN_MICRO_PHASE(BM_phase_coulomb_field);
VORN_MICRO_PHASE(BM_phase_block_matrices);
VORN_MICRO_PHASE(BM_phase_eigenvalues_eigen);
VORN_MICRO_PHASE(BM_phase_eigenvalues_lapacke<false>);
VORN_MICRO_PHASE(BM_phase_eigenvalues_lapacke<true>);

}  // namespace

BENCHMARK_MAIN();
