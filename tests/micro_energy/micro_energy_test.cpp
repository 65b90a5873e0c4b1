// The microscopic-macroscopic energy composed from its parts: the sum, the
// liquid drop it adds to, mirror symmetry, the doubly magic sphere, and the
// statuses of bad input, a basis too small and a Fermi level in the continuum.
#include <vorn_micro.hpp>
#include <vorn_parameterization.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using vorn_micro_mod::MicroSettings;
using vorn_micro_mod::NucleonKind;

// Everything except the basis size keeps its MicroSettings default, so two calls with the same
// n_max describe the same calculation. The exact comparisons below depend on that.
MicroSettings with_shells(int n_max) {
    MicroSettings s;
    s.basis.n_max = n_max;
    return s;
}

TEST(MicroEnergy, PartsAddUpOnTheLiquidDrop) {
    const std::vector<double> shape{1.35, 0.06, 0.08, 0.01};
    const auto e = vorn_micro_mod::micro_energy(shape, 92, 144, with_shells(10));
    ASSERT_EQ(e.status, 0) << e.message;
    // The sum is grouped by nucleon kind, neutrons first. EXPECT_DOUBLE_EQ allows a few units in
    // the last place, so the grouping may differ in rounding but no term may be missing.
    EXPECT_DOUBLE_EQ(e.e_micro_mev, (e.e_shell_n_mev + e.e_pair_n_mev) + (e.e_shell_p_mev + e.e_pair_p_mev));
    EXPECT_DOUBLE_EQ(e.e_total_mev, e.e_deformation_mev + e.e_micro_mev);
    vorn_parameterization_mod::vorn_energy_t drop{};
    std::int32_t status = 0;
    std::array<char, 256> msg{};
    vorn_parameterization_mod::compute_vorn_energy_s(shape, 92, 144, VORN_MODEL_LSD, VORN_LSD_R0, drop, status,
                                                     msg);
    // Exact equality holds only while the default model and radius in MicroSettings lead to the
    // same drop as VORN_MODEL_LSD with VORN_LSD_R0; changing either default breaks this line.
    EXPECT_EQ(e.e_deformation_mev, drop.e_deformation);
    const auto n = vorn_micro_mod::nucleon_corrections(shape, 92, 144, NucleonKind::neutron, with_shells(10));
    EXPECT_EQ(e.e_shell_n_mev, n.shell.e_shell_mev);
    EXPECT_EQ(e.gap_n_mev, n.pairing.gap_mev);
    // A gap above zero keeps the comparison before it from passing on two collapsed gaps.
    EXPECT_GT(e.gap_n_mev, 0.0);
}

// A shape and its mirror image (odd coefficients negated) are one nucleus.
TEST(MicroEnergy, MirrorImagesHaveTheSameEnergy) {
    // Only the second and fourth coefficients change sign between the two calls; 1.5 and 0.12 are
    // even terms and stay.
    const auto a = vorn_micro_mod::micro_energy(std::vector<double>{1.5, 0.1, 0.12, 0.02}, 94, 146, with_shells(10));
    const auto b =
        vorn_micro_mod::micro_energy(std::vector<double>{1.5, -0.1, 0.12, -0.02}, 94, 146, with_shells(10));
    ASSERT_EQ(a.status, 0) << a.message;
    ASSERT_EQ(b.status, 0) << b.message;
    EXPECT_NEAR(a.e_total_mev, b.e_total_mev, 1e-6);
    EXPECT_NEAR(a.e_shell_p_mev, b.e_shell_p_mev, 1e-6);
    EXPECT_NEAR(a.gap_n_mev, b.gap_n_mev, 1e-6);
}

// 208Pb at the sphere: no liquid-drop energy, both gaps collapse, so the
// pairing corrections are minus the uniform model's (negative) energies.
TEST(MicroEnergy, DoublyMagicLeadAtTheSphere) {
    const std::vector<double> sphere{1.0};
    const auto e = vorn_micro_mod::micro_energy(sphere, 82, 126, with_shells(12));
    ASSERT_EQ(e.status, 0) << e.message;
    EXPECT_EQ(e.e_deformation_mev, 0.0);
    EXPECT_EQ(e.gap_n_mev, 0.0);
    EXPECT_EQ(e.gap_p_mev, 0.0);
    EXPECT_GT(e.e_pair_n_mev, 0.0);
    // Shell energies are negative where levels are sparse at the Fermi level, so the bound demands
    // more than 12 MeV of extra binding from the two kinds together.
    EXPECT_LT(e.e_shell_n_mev + e.e_shell_p_mev, -12.0);
    const auto p = vorn_micro_mod::nucleon_corrections(sphere, 82, 126, NucleonKind::proton, with_shells(12));
    EXPECT_DOUBLE_EQ(p.pairing.e_pair_mev, -p.pairing.e_pair_average_mev);
}

TEST(MicroEnergy, FailuresGiveAStatusAndZeros) {
    const std::vector<double> sphere{1.0};
    struct Case {
        const char *what;
        std::vector<double> shape;
        int protons;
        int neutrons;
        MicroSettings settings;
    };
    // Each altered setting starts from a usable 8-shell basis and changes one field, so the
    // refusal can be put down to that field alone.
    MicroSettings odd_order = with_shells(8);
    odd_order.smoothing.order = 3;
    MicroSettings negative_cut = with_shells(8);
    negative_cut.smoothing.cut_hbar_omega = -1.0;
    MicroSettings unknown_model = with_shells(8);
    unknown_model.model = 7;
    // The last two cases differ in kind. Four shells give 5 * 6 * 7 / 6 = 35 levels of two
    // nucleons each, 70 places for 92 protons or 144 neutrons. Ten shells give 286 levels, room
    // for 572, so 250 neutrons fit and the refusal comes from where their Fermi level lies.
    const Case cases[] = {
        {"empty shape", {}, 92, 144, with_shells(8)},
        {"N_max too small", sphere, 92, 144, with_shells(1)},
        {"odd order", sphere, 92, 144, odd_order},
        {"negative cut", sphere, 92, 144, negative_cut},
        {"unknown model", sphere, 92, 144, unknown_model},
        {"one proton", sphere, 1, 144, with_shells(8)},
        {"basis holds fewer states", sphere, 92, 144, with_shells(4)},
        {"neutron Fermi level in the continuum", sphere, 82, 250, with_shells(10)},
    };
    for (const Case &c : cases) {
        const auto e = vorn_micro_mod::micro_energy(c.shape, c.protons, c.neutrons, c.settings);
        EXPECT_EQ(e.status, 3) << c.what;
        EXPECT_FALSE(e.message.empty()) << c.what;
        EXPECT_EQ(e.message.find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(e.e_total_mev, 0.0) << c.what;
        EXPECT_EQ(e.e_shell_n_mev, 0.0) << c.what;
    }
    // Status 3 is shared by all the cases above, so only the message shows that this one failed
    // for the intended reason.
    const auto continuum = vorn_micro_mod::micro_energy(sphere, 82, 250, with_shells(10));
    EXPECT_NE(continuum.message.find("continuum"), std::string::npos) << continuum.message;
}

}  // namespace

namespace {

// The default the C entries' callers pass is the levels' own, to the bit.
TEST(MicroEnergy, DefaultOscillatorQuantumIsTheLevelsOwn) {
    // The mass numbers are 208, 236 and 48. Equality is to the bit, so both sides must round
    // alike; for 236 the value is 41 / cbrt(236), about 6.63 MeV.
    for (const auto &[z, n] : {std::pair{82, 126}, std::pair{92, 144}, std::pair{20, 28}}) {
        const auto lv = vorn_micro_mod::single_particle_levels(std::vector<double>{1.0}, z, n,
                                                               NucleonKind::neutron, with_shells(8).basis);
        ASSERT_EQ(lv.status, 0) << lv.message;
        EXPECT_EQ(lv.hbar_omega0_mev, vorn_micro_mod::default_hbar_omega0_mev(z + n));
    }
    // With no nucleons the A^(-1/3) law would divide by zero; the function returns 0 instead of
    // infinity.
    EXPECT_EQ(vorn_micro_mod::default_hbar_omega0_mev(0), 0.0);
}

}  // namespace
