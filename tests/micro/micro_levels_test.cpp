// Single-particle levels: the sphere against an independent radial solution
// of the spherical Woods-Saxon problem, the (2j + 1)-fold degeneracy across
// Omega blocks, mirror images, independence of the basis deformation and of
// the quadrature nodes, and the refusals.
#include <vorn_micro.hpp>

#include <Eigen/Eigenvalues>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

namespace {

using vorn_micro_mod::BasisSettings;
using vorn_micro_mod::LevelsResult;
using vorn_micro_mod::NucleonKind;
using vorn_micro_mod::single_particle_levels;

// ---------------------------------------------------------------------------
// Independent radial solver: u'' by three-point differences on a uniform
// grid, u(0) = u(r_max) = 0, Richardson extrapolation over h and h/2.  The
// parameters are restated from Cwiok et al., Comput. Phys. Commun. 46 (1987)
// 379, and CODATA 2018, not taken from the library.
// ---------------------------------------------------------------------------

struct radial_problem_t {
    double hbar2_over_2m;  // MeV fm^2
    double depth;          // MeV
    double radius;         // fm
    double so_radius;      // fm
    double so_coupling;    // lambda (hbar / 2 m c)^2, fm^2
    double charge;         // (Z - 1) e^2, MeV fm (0 for neutrons)
    double charge_radius;  // fm
};

constexpr double diffuseness = 0.70;

radial_problem_t radial_problem(NucleonKind kind, int protons, int neutrons) {
    const double hbar_c = 197.3269804;
    const bool proton = kind == NucleonKind::proton;
    const double mass = proton ? 938.27208816 : 939.56542052;
    const double a = protons + neutrons;
    const double cube_root = std::cbrt(a);
    const double asymmetry = (neutrons - protons) / a;
    const double lambda = proton ? 36.0 : 35.0;
    radial_problem_t p{};
    p.hbar2_over_2m = hbar_c * hbar_c / (2.0 * mass);
    p.depth = 49.6 * (1.0 + (proton ? 0.86 : -0.86) * asymmetry);
    p.radius = (proton ? 1.275 : 1.347) * cube_root;
    p.so_radius = (proton ? 1.32 : 1.31) * cube_root;
    p.so_coupling = lambda * std::pow(hbar_c / (2.0 * mass), 2);
    p.charge = proton ? (protons - 1) * 1.439964547 : 0.0;
    p.charge_radius = 1.275 * cube_root;
    return p;
}

double radial_potential(const radial_problem_t &p, int l, int j2, double r) {
    const double central = -p.depth / (1.0 + std::exp((r - p.radius) / diffuseness));
    const double x = (r - p.so_radius) / diffuseness;
    const double dw_dr = p.depth * std::exp(x) / (diffuseness * std::pow(1.0 + std::exp(x), 2));
    const double j = j2 / 2.0;
    const double ls = 0.5 * (j * (j + 1.0) - l * (l + 1.0) - 0.75);
    const double spin_orbit = -p.so_coupling * (2.0 / r) * dw_dr * ls;
    const double centrifugal = p.hbar2_over_2m * l * (l + 1.0) / (r * r);
    const double rc = p.charge_radius;
    const double coulomb = (r < rc) ? p.charge / (2.0 * rc) * (3.0 - (r * r) / (rc * rc)) : p.charge / r;
    return central + spin_orbit + centrifugal + coulomb;
}

std::vector<double> bound_energies_on_grid(const radial_problem_t &p, int l, int j2, double h,
                                           double r_max) {
    const auto n = static_cast<Eigen::Index>(std::lround(r_max / h)) - 1;
    Eigen::VectorXd diagonal(n);
    Eigen::VectorXd off = Eigen::VectorXd::Constant(n - 1, -p.hbar2_over_2m / (h * h));
    for (Eigen::Index i = 0; i < n; ++i) {
        diagonal[i] = 2.0 * p.hbar2_over_2m / (h * h) + radial_potential(p, l, j2, h * (i + 1.0));
    }
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver;
    solver.computeFromTridiagonal(diagonal, off, Eigen::EigenvaluesOnly);
    std::vector<double> bound;
    for (Eigen::Index i = 0; i < n && solver.eigenvalues()[i] < 0.0; ++i) {
        bound.push_back(solver.eigenvalues()[i]);
    }
    return bound;
}

// Bound energies of (l, j) ascending, extrapolated to h -> 0.
std::vector<double> radial_bound_energies(const radial_problem_t &p, int l, int j2) {
    constexpr double step = 0.08;    // fm; the extrapolated error is O(h^4), below 1 keV
    constexpr double r_max = 32.0;   // fm: the least bound level of interest decays within it
    const std::vector<double> coarse = bound_energies_on_grid(p, l, j2, step, r_max);
    const std::vector<double> fine = bound_energies_on_grid(p, l, j2, step / 2.0, r_max);
    std::vector<double> extrapolated;
    for (std::size_t i = 0; i < std::min(coarse.size(), fine.size()); ++i) {
        extrapolated.push_back((4.0 * fine[i] - coarse[i]) / 3.0);
    }
    return extrapolated;
}

// ---------------------------------------------------------------------------
// Spherical multiplets of the oscillator-basis levels
// ---------------------------------------------------------------------------

struct multiplet_t {
    double energy;              // mean of its members
    int parity;
    std::vector<int> omega2s;   // sorted
};

// Consecutive levels of one parity within tolerance of each other.
std::vector<multiplet_t> multiplets(const LevelsResult &r, double tolerance) {
    std::vector<multiplet_t> out;
    for (int parity : {+1, -1}) {
        std::vector<vorn_micro_mod::SingleParticleLevel> of_parity;
        for (const auto &level : r.levels) {
            if (level.parity == parity) {
                of_parity.push_back(level);
            }
        }
        for (std::size_t i = 0; i < of_parity.size();) {
            multiplet_t m{0.0, parity, {}};
            std::size_t k = i;
            while (k < of_parity.size() && of_parity[k].energy_mev - of_parity[i].energy_mev < tolerance) {
                m.energy += of_parity[k].energy_mev;
                m.omega2s.push_back(of_parity[k].omega2);
                ++k;
            }
            m.energy /= static_cast<double>(k - i);
            std::sort(m.omega2s.begin(), m.omega2s.end());
            out.push_back(m);
            i = k;
        }
    }
    std::sort(out.begin(), out.end(), [](const multiplet_t &a, const multiplet_t &b) { return a.energy < b.energy; });
    return out;
}

// l of a multiplet of j = omega2_max / 2 with the given parity.
int orbital_of(int j2, int parity) {
    const int lower = (j2 - 1) / 2;
    return ((lower % 2 == 0) == (parity > 0)) ? lower : lower + 1;
}

const std::vector<double> sphere{1.0};

LevelsResult levels_of(const std::vector<double> &params, NucleonKind kind, int n_max, int protons = 82,
                       int neutrons = 126, double ratio = 0.0) {
    BasisSettings settings;
    settings.n_max = n_max;
    settings.frequency_ratio = ratio;
    return single_particle_levels(params, protons, neutrons, kind, settings);
}

// ---------------------------------------------------------------------------

// Levels closer than this count as one spherical multiplet.  The quadrature
// keeps the members of a neutron multiplet within about 1e-6 MeV of each
// other; for protons the sharp edge of the uniform charge (a jump of the
// Coulomb potential's second derivative at R_c) leaves up to about 2e-4 MeV.
constexpr double degeneracy_tolerance = 1e-3;  // MeV

TEST(MicroLevelsSphere, LevelsAreDegenerateAcrossOmegaBlocks) {
    for (const NucleonKind kind : {NucleonKind::neutron, NucleonKind::proton}) {
        const LevelsResult r = levels_of(sphere, kind, 12);
        ASSERT_EQ(r.status, 0) << r.message;
        for (const multiplet_t &m : multiplets(r, degeneracy_tolerance)) {
            if (m.energy > 0.0) {
                continue;  // the continuum of the basis has accidental near-degeneracies
            }
            const int j2 = m.omega2s.back();
            std::vector<int> expected;
            for (int o = 1; o <= j2; o += 2) {
                expected.push_back(o);
            }
            EXPECT_EQ(m.omega2s, expected) << "multiplet at " << m.energy << " MeV";
        }
    }
}

// N_max = 28 brings every bound level of 208Pb within 10 keV of the radial
// solution; the two least bound neutron levels (4s1/2 at -1.76 MeV, 3d3/2 at
// -1.30 MeV) need it, their tails reaching far beyond the basis; every other
// bound level is within 10 keV from N_max = 20.
constexpr int converged_sphere_shells = 28;
constexpr double sphere_level_tolerance = 0.010;  // MeV

TEST(MicroLevelsSphere, BoundLevelsAgreeWithTheRadialSolution) {
    for (const NucleonKind kind : {NucleonKind::neutron, NucleonKind::proton}) {
        const LevelsResult r = levels_of(sphere, kind, converged_sphere_shells);
        ASSERT_EQ(r.status, 0) << r.message;
        std::map<std::pair<int, int>, std::vector<double>> basis;  // (l, 2j) -> energies
        for (const multiplet_t &m : multiplets(r, degeneracy_tolerance)) {
            basis[{orbital_of(m.omega2s.back(), m.parity), m.omega2s.back()}].push_back(m.energy);
        }
        const radial_problem_t problem = radial_problem(kind, 82, 126);
        int compared = 0;
        for (int l = 0; l <= 9; ++l) {
            for (const int j2 : {2 * l - 1, 2 * l + 1}) {
                if (j2 < 1) {
                    continue;
                }
                const std::vector<double> exact = radial_bound_energies(problem, l, j2);
                const std::vector<double> &from_basis = basis[{l, j2}];
                ASSERT_GE(from_basis.size(), exact.size()) << "l = " << l << ", 2j = " << j2;
                for (std::size_t n = 0; n < exact.size(); ++n) {
                    EXPECT_NEAR(from_basis[n], exact[n], sphere_level_tolerance)
                        << (kind == NucleonKind::proton ? "proton" : "neutron") << " n = " << n + 1
                        << ", l = " << l << ", 2j = " << j2;
                    ++compared;
                }
            }
        }
        EXPECT_GT(compared, 20);
    }
}

// ---------------------------------------------------------------------------
// Deformed shapes
// ---------------------------------------------------------------------------

double largest_difference(const LevelsResult &a, const LevelsResult &b, double below) {
    EXPECT_EQ(a.levels.size(), b.levels.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < std::min(a.levels.size(), b.levels.size()); ++i) {
        if (a.levels[i].energy_mev < below) {
            largest = std::max(largest, std::fabs(a.levels[i].energy_mev - b.levels[i].energy_mev));
        }
    }
    return largest;
}

constexpr double every_level = 1e9;   // MeV: compare the whole spectrum
constexpr double bound_levels = 0.0;  // MeV: compare the bound levels

// Mirror images (odd coefficients flipped) have the same spectrum: the
// Gauss-Hermite nodes are symmetric, so only rounding separates them.
TEST(MicroLevelsDeformed, MirrorImagesHaveTheSameSpectrum) {
    const std::vector<double> shape{1.6, 0.1, 0.12, 0.03, 0.01};
    const std::vector<double> mirror{1.6, -0.1, 0.12, -0.03, 0.01};
    for (const NucleonKind kind : {NucleonKind::neutron, NucleonKind::proton}) {
        const LevelsResult a = levels_of(shape, kind, 12, 92, 144);
        const LevelsResult b = levels_of(mirror, kind, 12, 92, 144);
        ASSERT_EQ(a.status, 0) << a.message;
        ASSERT_EQ(b.status, 0) << b.message;
        EXPECT_LT(largest_difference(a, b, every_level), 1e-9);
        EXPECT_EQ(a.levels.front().parity, 0);  // mass-asymmetric: parity not conserved
    }
}

// A small quadrupole deformation splits 1p3/2 as Nilsson's model says: on a
// prolate shape the Omega = 1/2 member comes first, on an oblate one 3/2.
TEST(MicroLevelsDeformed, SmallDeformationSplitsLikeNilsson) {
    for (const auto &[c, lowest_omega2] : {std::pair{1.1, 1}, std::pair{0.9, 3}}) {
        const LevelsResult r = levels_of({c}, NucleonKind::neutron, 10);
        ASSERT_EQ(r.status, 0) << r.message;
        const auto first_odd = std::find_if(r.levels.begin(), r.levels.end(),
                                            [](const auto &level) { return level.parity == -1; });
        ASSERT_NE(first_odd, r.levels.end());
        EXPECT_EQ(first_odd->omega2, lowest_omega2) << "c = " << c;
    }
}

// A mirror-symmetric shape is computed on half the axial nodes and in
// parity blocks; a3 = 1e-300 changes no bit of the shape but takes the
// general path (all nodes, no parity): the spectra agree to rounding.
TEST(MicroLevelsDeformed, MirrorSymmetricShortcutsChangeNoLevel) {
    const std::vector<double> symmetric{1.4, 0.0, 0.1, 0.0, -0.02};
    const std::vector<double> general{1.4, 1e-300, 0.1, 0.0, -0.02};
    for (const NucleonKind kind : {NucleonKind::neutron, NucleonKind::proton}) {
        const LevelsResult a = levels_of(symmetric, kind, 12, 92, 144);
        const LevelsResult b = levels_of(general, kind, 12, 92, 144);
        ASSERT_EQ(a.status, 0) << a.message;
        ASSERT_EQ(b.status, 0) << b.message;
        EXPECT_NE(a.levels.front().parity, 0);
        EXPECT_EQ(b.levels.front().parity, 0);
        EXPECT_LT(largest_difference(a, b, every_level), 1e-9);
    }
}

// The basis deformation is a convergence device: changing omega_perp/omega_z
// by 10% either way moves the bound levels less than the truncation error,
// which shrinks with N_max (80 keV at 12 shells, 30 keV at 16, 5 keV at 20).
TEST(MicroLevelsDeformed, LevelsDoNotDependOnTheBasisDeformation) {
    constexpr int shells = 20;
    constexpr double truncation_tolerance = 0.010;  // MeV at N_max = 20
    const std::vector<double> shape{1.4, 0.0, 0.1};
    for (const NucleonKind kind : {NucleonKind::neutron, NucleonKind::proton}) {
        const LevelsResult base = levels_of(shape, kind, shells, 92, 144);
        ASSERT_EQ(base.status, 0) << base.message;
        EXPECT_GT(base.frequency_ratio, 1.5);  // prolate shape, prolate basis
        EXPECT_EQ(base.levels.front().parity, 1);
        for (const double factor : {1.1, 1.0 / 1.1}) {
            const LevelsResult other = levels_of(shape, kind, shells, 92, 144, base.frequency_ratio * factor);
            EXPECT_LT(largest_difference(base, other, bound_levels), truncation_tolerance);
        }
    }
}

// More quadrature nodes than the defaults move the levels by no more than the
// fields' smoothness allows: the spherical Woods-Saxon field is analytic
// near its surface (1e-6 MeV); a deformed surface's distance has a kink on
// its medial axis inside, and the uniform charge a jump of the Coulomb
// potential's second derivative at its edge, which limit Gauss quadrature to
// about 1e-4 MeV for neutrons and 5e-4 MeV for protons.
TEST(MicroLevelsQuadrature, MoreNodesMoveTheLevelsWithinTolerance) {
    struct case_t {
        std::vector<double> params;
        NucleonKind kind;
        double tolerance;  // MeV, bound levels
    };
    const std::vector<case_t> cases{
        {{1.0}, NucleonKind::neutron, 1e-6},
        {{1.0}, NucleonKind::proton, 1e-4},
        {{1.4, 0.0, 0.1}, NucleonKind::neutron, 1e-4},
        {{1.6, 0.1, 0.12, 0.03, 0.01}, NucleonKind::proton, 5e-4},
    };
    constexpr int shells = 12;
    for (const case_t &c : cases) {
        BasisSettings settings;
        settings.n_max = shells;
        const LevelsResult base = single_particle_levels(c.params, 92, 144, c.kind, settings);
        settings.hermite_nodes = 100;
        settings.laguerre_nodes = 60;
        const LevelsResult finer = single_particle_levels(c.params, 92, 144, c.kind, settings);
        ASSERT_EQ(base.status, 0) << base.message;
        ASSERT_EQ(finer.status, 0) << finer.message;
        EXPECT_LT(largest_difference(base, finer, bound_levels), c.tolerance) << "c = " << c.params[0];
    }
}

// Callers on several threads share the oscillator tables, built on first use:
// every thread gets the levels a lone caller gets, to the bit.
TEST(MicroLevelsThreads, ConcurrentCallersGetTheSerialLevels) {
    const std::vector<double> shape{1.5, 0.05, 0.1};
    constexpr int callers = 4;
    const std::array<int, callers> shells{9, 9, 11, 11};  // first uses of two tables, two threads each
    std::array<LevelsResult, callers> parallel;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            parallel[i] = levels_of(shape, i % 2 == 0 ? NucleonKind::neutron : NucleonKind::proton, shells[i], 92, 144);
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < callers; ++i) {
        const LevelsResult serial =
            levels_of(shape, i % 2 == 0 ? NucleonKind::neutron : NucleonKind::proton, shells[i], 92, 144);
        ASSERT_EQ(parallel[i].status, 0) << parallel[i].message;
        ASSERT_EQ(parallel[i].levels.size(), serial.levels.size());
        for (std::size_t k = 0; k < serial.levels.size(); ++k) {
            EXPECT_EQ(parallel[i].levels[k].energy_mev, serial.levels[k].energy_mev);
        }
    }
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

TEST(MicroLevelsInput, BadInputIsRefusedWithOneLine) {
    struct case_t {
        const char *name;
        std::vector<double> params;
        int protons;
        int neutrons;
        BasisSettings settings;
        int status;
        const char *message_start;
    };
    const BasisSettings fine{};
    const std::vector<case_t> cases{
        {"N_max below 2", {1.0}, 82, 126, {1, 0.0}, 3, "N_max must lie within 2 .. 30, got: 1"},
        {"N_max above 30", {1.0}, 82, 126, {31, 0.0}, 3, "N_max must lie within 2 .. 30, got: 31"},
        {"negative hbar omega0", {1.0}, 82, 126, {12, -1.0}, 3, "hbar omega0 must be finite and > 0 MeV"},
        {"NaN hbar omega0", {1.0}, 82, 126, {12, NAN}, 3, "hbar omega0 must be finite and > 0 MeV"},
        {"hbar omega0 far below 41 A^(-1/3)", {1.0}, 82, 126, {12, 0.5}, 3,
         "hbar omega0 must lie within 0.692 .. 69.2 MeV"},
        {"frequency ratio beyond 20", {1.0}, 82, 126, {12, 0.0, 25.0}, 3, "Frequency ratio must lie within 0.05 .. 20"},
        {"Hermite nodes beyond 400", {1.0}, 82, 126, {12, 0.0, 0.0, 100000000}, 3, "Quadrature nodes must cover"},
        {"Laguerre nodes below N_max / 2 + 2", {1.0}, 82, 126, {12, 0.0, 0.0, 0, 7}, 3,
         "Quadrature nodes must cover"},
        {"one proton", {1.0}, 1, 126, fine, 3, "Proton number Z must be at least 2, got: 1"},
        {"no neutrons", {1.0}, 82, 0, fine, 3, "Neutron number N must be at least 2, got: 0"},
        {"empty shape", {}, 82, 126, fine, 3, ""},
        {"negative rho inside", {1.0, 0.0, 1.5}, 82, 126, fine, 1, ""},
        {"too elongated for 4 shells", {2.2, 0.0, 0.3}, 92, 144, {4, 0.0}, 3,
         "Shape too deformed for the oscillator basis: its tip at"},
    };
    for (const case_t &c : cases) {
        const LevelsResult r = single_particle_levels(c.params, c.protons, c.neutrons, NucleonKind::neutron,
                                                      c.settings);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.message;
        EXPECT_TRUE(r.levels.empty()) << c.name;
        EXPECT_FALSE(r.message.empty()) << c.name;
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << c.name;
        EXPECT_EQ(r.message.rfind(c.message_start, 0), 0U) << c.name << ": " << r.message;
    }
}

TEST(MicroLevelsInput, OneLevelPerEigenvalueOfTheBasis) {
    // 2 n_perp + Lambda + n_z <= N_max holds (N + 1)(N + 2)(N + 3) / 6 spatial
    // states; with spin and one entry per Kramers pair that many levels.
    for (const int shells : {7, 10, 12}) {
        const LevelsResult r = levels_of({1.3, 0.0, 0.05}, NucleonKind::proton, shells, 92, 144);
        ASSERT_EQ(r.status, 0) << r.message;
        EXPECT_EQ(r.levels.size(), static_cast<std::size_t>((shells + 1) * (shells + 2) * (shells + 3) / 6));
        EXPECT_TRUE(std::is_sorted(r.levels.begin(), r.levels.end(),
                                   [](const auto &a, const auto &b) { return a.energy_mev < b.energy_mev; }));
        EXPECT_NEAR(r.hbar_omega0_mev, 41.0 / std::cbrt(236.0), 1e-12);
    }
}

}  // namespace
