// Heap traffic of the library, counted by the interposed allocator of
// heap_counter.cpp.  The profile and radius kernels and the grid analysis
// allocate nothing; a grid takes one allocation per array; every entry and
// grid procedure makes a fixed number of allocations whatever the grid size,
// none per angle, releases all of them on every path, and never uses
// operator new.
#include "heap_counter.hpp"

#include "vorn_parameterization.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp = vorn_parameterization_mod;
using vorn_alloc::count_heap;
using vorn_alloc::heap_counts;
namespace {

// A family of two-bulge shapes that every entry accepts (status 0) at any
// length: c, a3 .. a6, then small alternating coefficients decaying like 1/k.
std::vector<double> fission_shape(int n_params) {
    std::vector<double> p{1.6, 0.05, 0.25, 0.02, 0.05};
    for (int k = 5; k < n_params; ++k) p.push_back(0.004 * ((k + 1) % 2 ? 1.0 : -1.0) / (k - 4));
    p.resize(static_cast<std::size_t>(n_params));
    return p;
}

// Shapes the pipeline rejects.
const std::vector<double> rho_not_positive{1.0, 0.0, 0.9};                         // status 1
const std::vector<double> not_star_convex{1.4588, -0.435, 0.7019, 0.0323, -0.2424};  // status 2
const std::vector<double> beak{1.0, 0.5};                                          // status 4

const std::vector<double> shape5 = fission_shape(5);
const std::vector<double> shape60 = fission_shape(60);

std::vector<double> angles(int n) {
    std::vector<double> t(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) t[static_cast<std::size_t>(i)] = i * (3.141592653589793 / (n - 1));
    return t;
}

// A filled grid of the 5-coefficient shape, built outside any count.
vp::rho_z_grid_t filled_grid(int n) {
    vp::rho_z_grid_t grid;
    std::int32_t status = 0;
    std::array<char, 256> msg{};
    vp::compute_rho_z_grid_s(shape5, n, grid, status, msg);
    return grid;
}

struct kernel_case {
    const char *name;
    std::function<void()> call;
};

TEST(HeapTraffic, KernelsAndGridAnalysisAllocateNothing) {
    const vp::vorn_shape_t record = vp::make_vorn_shape_f(shape5, 0.03);
    const vp::rho_z_grid_t grid = filled_grid(181);
    const std::vector<double> thetas = angles(181);
    std::vector<double> r(thetas.size()), dr(thetas.size());
    double sink = 0.0;
    std::array<char, 256> msg{};

    const kernel_case cases[] = {
        {"compute_vorn_a2_f", [&] { sink += vp::compute_vorn_a2_f(shape60); }},
        {"get_vorn_coefficient_f", [&] { sink += vp::get_vorn_coefficient_f(shape60, 2); }},
        {"compute_vorn_z_shift_f", [&] { sink += vp::compute_vorn_z_shift_f(shape60); }},
        {"compute_vorn_f_and_derivatives_s", [&] {
             double f = 0, d1 = 0, d2 = 0;
             vp::compute_vorn_f_and_derivatives_s(shape60, 0.3, f, &d1, &d2);
             sink += f + d1 + d2;
         }},
        {"compute_rho_at_z_s", [&] {
             double rho = 0, drho = 0;
             vp::compute_rho_at_z_s(shape60, 0.2, 0.03, rho, &drho);
             sink += rho + drho;
         }},
        {"make_vorn_shape_f", [&] { sink += vp::make_vorn_shape_f(shape60, 0.03).z_shift; }},
        {"compute_vorn_radius_and_derivative_s", [&] {
             double rr = 0, d = 0;
             vp::compute_vorn_radius_and_derivative_s(record, 0.4, rr, d);
             sink += rr + d;
         }},
        {"compute_radius_vorn_with_zshift_s", [&] {
             double rr = 0;
             vp::compute_radius_vorn_with_zshift_s(shape60, 0.4, 0.03, rr);
             sink += rr;
         }},
        {"compute_radius_at_theta_s", [&] {
             double rr = 0;
             vp::compute_radius_at_theta_s(shape60, 1.1, 0.03, rr);
             sink += rr;
         }},
        {"compute_vorn_radius_and_derivative_at_thetas_s",
         [&] { vp::compute_vorn_radius_and_derivative_at_thetas_s(shape60, thetas, 0.03, r, dr); }},
        {"validate_rho_grid_s", [&] {
             bool valid = false;
             std::int32_t status = 0;
             vp::validate_rho_grid_s(grid, shape5, valid, status, msg);
         }},
        {"star_convexity_measure_f", [&] { sink += vp::star_convexity_measure_f(grid, 0.1); }},
        {"golden_section_shift_f", [&] { sink += vp::golden_section_shift_f(1.6, grid); }},
        {"check_star_convexity_s", [&] {
             double shift = 0;
             bool ok = false;
             vp::check_star_convexity_s(shape5, grid, shift, ok, msg);
         }},
    };
    for (const kernel_case &k : cases) EXPECT_EQ(count_heap(k.call), heap_counts{}) << k.name;
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(HeapTraffic, GridTakesOneAllocationPerArray) {
    for (const int n : {2, 181, 10001}) {
        const heap_counts filled = count_heap([&] {
            vp::rho_z_grid_t grid;
            std::int32_t status = 0;
            std::array<char, 256> msg{};
            vp::compute_rho_z_grid_s(shape5, n, grid, status, msg);
        });
        EXPECT_EQ(filled, (heap_counts{.allocations = 3, .releases = 3})) << "n = " << n;
    }
    // Refilling a filled record first releases its arrays.
    vp::rho_z_grid_t grid = filled_grid(181);
    const heap_counts refill = count_heap([&] {
        std::int32_t status = 0;
        std::array<char, 256> msg{};
        vp::compute_rho_z_grid_s(shape5, 1001, grid, status, msg);
    });
    EXPECT_EQ(refill, (heap_counts{.allocations = 3, .releases = 3}));
}

// A call of one size, with its buffers allocated beforehand, returning the
// status it reports (0 for entries without one).
using prepared_call = std::function<int()>;

struct size_case {
    const char *name;
    std::function<prepared_call(int)> prepare;
    int small, large;  // two sizes whose counts must agree
};

// Every allocation is released again, operator new is never used, and the
// counts do not depend on the size.
void expect_fixed_traffic(const size_case &c) {
    const prepared_call at_small = c.prepare(c.small), at_large = c.prepare(c.large);
    int status_small = -1, status_large = -1;
    const heap_counts small = count_heap([&] { status_small = at_small(); });
    const heap_counts large = count_heap([&] { status_large = at_large(); });
    EXPECT_EQ(small, large) << c.name << ": counts differ between sizes " << c.small << " and " << c.large;
    EXPECT_EQ(small.allocations, small.releases) << c.name << ": " << small;
    EXPECT_EQ(small.reallocations, 0) << c.name;
    EXPECT_EQ(small.new_calls, 0) << c.name << ": operator new used";
    EXPECT_EQ(status_small, status_large) << c.name;
}

std::size_t length(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

prepared_call a2(std::vector<double> p) {
    return [p] { return vorn_a2(p.data(), static_cast<int>(p.size())) == 0.0 ? 0 : 1; };
}

prepared_call z_shift(std::vector<double> p) {
    return [p] { return vorn_z_shift(p.data(), static_cast<int>(p.size())) == 0.0 ? 0 : 1; };
}

prepared_call rho_profile(std::vector<double> p, int n) {
    return [p, n, z = std::vector<double>(length(n)), rho = std::vector<double>(length(n)),
            drho = std::vector<double>(length(n))]() mutable {
        char msg[257];
        return vorn_compute_rho_profile(p.data(), static_cast<int>(p.size()), n, z.data(), rho.data(),
                                        drho.data(), sizeof msg, msg);
    };
}

prepared_call radius_at_thetas(std::vector<double> p, int n) {
    return [p, n, t = angles(std::max(n, 2)), r = std::vector<double>(length(n)),
            dr = std::vector<double>(length(n))]() mutable {
        return vorn_compute_radius_and_derivative_at_thetas(p.data(), static_cast<int>(p.size()), t.data(), n,
                                                            r.data(), dr.data(), 0.03);
    };
}

prepared_call shape(std::vector<double> p, int n) {
    return [p, n] {
        double z = 0, r0 = 0, rpi = 0;
        char msg[257];
        return vorn_compute_shape(p.data(), static_cast<int>(p.size()), n, &z, &r0, &rpi, sizeof msg, msg);
    };
}

prepared_call radius_grid(std::vector<double> p, int n) {
    return [p, n, r = std::vector<double>(length(n))]() mutable {
        double z = 0;
        char msg[257];
        return vorn_compute_radius_grid(p.data(), static_cast<int>(p.size()), n, r.data(), &z, sizeof msg, msg);
    };
}

prepared_call neck(std::vector<double> p) {
    return [p] {
        double z = 0, r = 0;
        int found = 0;
        return vorn_compute_neck(p.data(), static_cast<int>(p.size()), &z, &r, &found);
    };
}

prepared_call observables(std::vector<double> p) {
    return [p] {
        vorn_observables_t o;
        char msg[257];
        return vorn_compute_observables(p.data(), static_cast<int>(p.size()), 236.0, &o, sizeof msg, msg);
    };
}

prepared_call energy(std::vector<double> p) {
    return [p] {
        vorn_energy_t e;
        char msg[257];
        return vorn_compute_energy(p.data(), static_cast<int>(p.size()), 92.0, 144.0, VORN_MODEL_LSD, VORN_LSD_R0,
                                   &e, sizeof msg, msg);
    };
}

// Each entry allocates its copies of the caller's arrays, its work arrays and
// the three arrays of a grid record when it builds one; nothing else.
TEST(HeapTraffic, EntriesMakeAFixedNumberOfAllocationsWhateverTheSize) {
    struct entry_case {
        size_case sizes;
        long allocations;
    };
    const entry_case cases[] = {
        {{"vorn_a2 (vector length)", [](int n) { return a2(fission_shape(n)); }, 5, 120}, 1},
        {{"vorn_z_shift (vector length)", [](int n) { return z_shift(fission_shape(n)); }, 5, 120}, 1},
        {{"vorn_compute_neck (vector length)", [](int n) { return neck(fission_shape(n)); }, 5, 120}, 1 + 3},
        {{"vorn_compute_rho_profile", [](int n) { return rho_profile(shape5, n); }, 181, 10001}, 1},
        {{"vorn_compute_radius_and_derivative_at_thetas", [](int n) { return radius_at_thetas(shape5, n); },
          181, 10001}, 2 + 2},
        {{"vorn_compute_shape", [](int n) { return shape(shape5, n); }, 181, 10001}, 1 + 3},
        {{"vorn_compute_radius_grid", [](int n) { return radius_grid(shape5, n); }, 181, 4001}, 2 + 3},
        // The copy and the one grid that both validates and locates the neck.
        {{"vorn_compute_observables (vector length)", [](int n) { return observables(fission_shape(n)); }, 3, 40},
         1 + 3},
        // The observables' copy and grid; the functionals allocate nothing.
        {{"vorn_compute_energy (vector length)", [](int n) { return energy(fission_shape(n)); }, 3, 40}, 1 + 3},
    };
    for (const entry_case &c : cases) {
        expect_fixed_traffic(c.sizes);
        const prepared_call call = c.sizes.prepare(c.sizes.small);
        EXPECT_EQ(count_heap(call).allocations, c.allocations) << c.sizes.name;
    }
}

// Failure paths release everything they allocated, at any size.
TEST(HeapTraffic, EntriesReleaseEverythingOnFailurePaths) {
    const std::vector<double> empty;
    const std::vector<double> flat{1e-10, 0.1};
    const size_case cases[] = {
        {"rho profile, n_z < 2", [](int n) { return rho_profile(shape5, n); }, 1, -5},
        {"rho profile, empty vector", [&](int n) { return rho_profile(empty, n); }, 5, 501},
        {"rho profile, c <= 1e-10", [&](int n) { return rho_profile(flat, n); }, 5, 501},
        {"radius at thetas, no angle", [](int n) { return radius_at_thetas(shape5, n); }, 0, -3},
        {"radius at thetas, empty vector", [&](int n) { return radius_at_thetas(empty, n); }, 5, 501},
        {"shape, n_rho_grid < 2", [](int n) { return shape(shape5, n); }, 1, -5},
        {"shape, empty vector", [&](int n) { return shape(empty, n); }, 5, 501},
        {"shape, c <= 1e-10", [&](int n) { return shape(flat, n); }, 5, 501},
        {"shape, rho not positive", [](int n) { return shape(rho_not_positive, n); }, 181, 1001},
        {"shape, not star-convex", [](int n) { return shape(not_star_convex, n); }, 181, 1001},
        {"shape, beak", [](int n) { return shape(beak, n); }, 181, 1001},
        {"radius grid, n_grid < 2", [](int n) { return radius_grid(shape5, n); }, 1, -5},
        {"radius grid, empty vector", [&](int n) { return radius_grid(empty, n); }, 5, 501},
        {"radius grid, rho not positive", [](int n) { return radius_grid(rho_not_positive, n); }, 181, 1001},
        {"radius grid, not star-convex", [](int n) { return radius_grid(not_star_convex, n); }, 181, 1001},
        {"radius grid, beak", [](int n) { return radius_grid(beak, n); }, 181, 1001},
        {"neck, empty vector", [&](int) { return neck(empty); }, 0, 0},
        {"neck, c <= 1e-10", [&](int) { return neck(flat); }, 0, 0},
        {"observables, c <= 1e-10", [&](int) { return observables(flat); }, 0, 0},
        {"observables, beak", [](int) { return observables(beak); }, 0, 0},
        {"energy, c <= 1e-10", [&](int) { return energy(flat); }, 0, 0},
        {"energy, beak", [](int) { return energy(beak); }, 0, 0},
    };
    for (const size_case &c : cases) expect_fixed_traffic(c);
}

TEST(HeapTraffic, CoreGridProceduresMakeAFixedNumberOfAllocations) {
    const size_case cases[] = {
        {"compute_vorn_shape_s", [](int n) -> prepared_call {
             return [n] {
                 double z = 0, r0 = 0, rpi = 0;
                 bool ok = false;
                 std::array<char, 256> msg{};
                 std::int32_t status = -1;
                 vp::compute_vorn_shape_s(shape5, n, z, r0, rpi, ok, msg, status);
                 return static_cast<int>(status);
             };
         }, 181, 10001},
        {"compute_vorn_star_convexity_optimum_s", [](int n) -> prepared_call {
             return [n] {
                 double shift = 0, measure = 0;
                 bool found = false;
                 std::int32_t status = -1;
                 vp::compute_vorn_star_convexity_optimum_s(shape5, n, shift, measure, found, status);
                 return static_cast<int>(status);
             };
         }, 181, 10001},
        {"compute_vorn_neck_s", [](int n) -> prepared_call {
             return [n] {
                 double z = 0, r = 0;
                 bool found = false;
                 vp::compute_vorn_neck_s(shape5, z, r, found, n);
                 return static_cast<int>(found);
             };
         }, 1001, 4001},
        // A fixed z grid: only the number of angles changes, so nothing is per angle.
        {"compute_vorn_radius_grid_s (angles)", [](int n) -> prepared_call {
             return [n, r = std::vector<double>(length(n))]() mutable {
                 double z = 0;
                 bool ok = false;
                 std::array<char, 256> msg{};
                 std::int32_t status = -1;
                 vp::compute_vorn_radius_grid_s(shape5, n, r, z, ok, msg, 200, &status);
                 return static_cast<int>(status);
             };
         }, 181, 4001},
    };
    for (const size_case &c : cases) expect_fixed_traffic(c);
}

}  // namespace
