// Rendering of reals inside messages, observed through the three
// messages that carry numbers: the elongation message of compute_rho_z_grid_s
// (12-column form, 48 characters), the positivity message of
// validate_rho_grid_s (12-column form, 63 characters) and its beak message
// (10-column and 6-column forms, 94 characters).  There is no public
// formatting function.
#include "grid_test_support.hpp"

#include <random>

namespace {

using namespace grid_test;

// The whole 256-character text compute_rho_z_grid_s leaves for elongation c.
std::string elongation_text(double c) {
    vpm::rho_z_grid_t g;
    std::int32_t status = -1;
    std::string text = guarded_message(
        256, [&](std::span<char> msg) { vpm::compute_rho_z_grid_s(std::vector<double>{c, 0.1}, 11, g, status, msg); });
    EXPECT_EQ(status, 3) << c;
    return text;
}

// The whole 256-character text validate_rho_grid_s leaves for one interior
// point (z, rho) of a three-point grid.
std::string positivity_text(double z, double rho) {
    const vpm::rho_z_grid_t g = make_grid({-1.0, z, 1.0}, {0.0, rho, 0.0}, {0.0, 0.0, 0.0});
    bool valid = true;
    std::int32_t status = -1;
    message_text msg(256);
    vpm::validate_rho_grid_s(g, std::vector<double>{1.0}, valid, status, msg.span());
    EXPECT_FALSE(valid);
    EXPECT_EQ(status, 1);
    return msg.str();
}

// The whole 256-character text of the beak scan for params, with a two-point
// grid so that the positivity check examines nothing.
std::string beak_text(const std::vector<double> &params) {
    const vpm::rho_z_grid_t g = make_grid({-params[0], params[0]}, {0.0, 0.0}, {0.0, 0.0});
    bool valid = true;
    std::int32_t status = -1;
    message_text msg(256);
    vpm::validate_rho_grid_s(g, params, valid, status, msg.span());
    EXPECT_FALSE(valid);
    EXPECT_EQ(status, 4);
    return msg.str();
}

// ---------------------------------------------------------------------------
// The reference renderings themselves, on the documented examples
// ---------------------------------------------------------------------------

TEST(MessageFormatReference, SpecExamples) {
    EXPECT_EQ(sci12(0.001), "  1.0000E-03");
    EXPECT_EQ(sci12(-1.5), " -1.5000E+00");
    EXPECT_EQ(sci12(0.0), "  0.0000E+00");
    EXPECT_EQ(sci12(1e-300), "  1.0000-300");
    EXPECT_EQ(sci12(-kInf), "   -Infinity");
    EXPECT_EQ(sci12(kNaN), "         NaN");
    EXPECT_EQ(sci10(-0.0523), "-5.230E-02");
    EXPECT_EQ(sci10(0.001), " 1.000E-03");
    EXPECT_EQ(sci10(-kInf), " -Infinity");
    EXPECT_EQ(fix6(0.5), " 0.500");
    EXPECT_EQ(fix6(-0.999), "-0.999");
    EXPECT_EQ(fix6(0.0), " 0.000");
}

// ---------------------------------------------------------------------------
// 12-column form through the elongation message
// ---------------------------------------------------------------------------

struct rendering {
    double value;
    const char *text;
};

// Each expected rendering was worked out by hand from the exact binary value.
const rendering kTwelveColumn[] = {
    {0.0, "  0.0000E+00"},
    {-0.0, " -0.0000E+00"},
    {-2.0, " -2.0000E+00"},
    {1e-10, "  1.0000E-10"},  // the bound itself is rejected
    {5e-11, "  5.0000E-11"},
    {1e-300, "  1.0000-300"},
    {-1.5, " -1.5000E+00"},
    {-0.001, " -1.0000E-03"},
    {-3.0, " -3.0000E+00"},
    {-0.5, " -5.0000E-01"},
    {-1e-5, " -1.0000E-05"},
    {-123456.0, " -1.2346E+05"},
    {-7.77777, " -7.7778E+00"},
    {-9.99994, " -9.9999E+00"},
    {-9.99996, " -1.0000E+01"},  // rounding carries into the exponent
    {-0.15625, " -1.5625E-01"},  // exactly five digits, nothing to round
    // Exact binary ties at the fifth significant digit: to the even digit.
    {-1.03125, " -1.0312E+00"},    // 33/32: 1.0312|5 -> 2 is even, stays
    {-1.09375, " -1.0938E+00"},    // 35/32: 1.0937|5 -> 7 is odd, up
    {-1.15625, " -1.1562E+00"},    // 37/32
    {-1.21875, " -1.2188E+00"},    // 39/32
    {-10.0625, " -1.0062E+01"},    // 161/16
    {-10.1875, " -1.0188E+01"},    // 163/16
    {-0.109375, " -1.0938E-01"},   // 7/64
    {-0.140625, " -1.4062E-01"},   // 9/64
    {-99998.5, " -9.9998E+04"},    // 9.9998|5 -> stays
    {-99999.5, " -1.0000E+05"},    // 9.9999|5 -> up, carries into the exponent
    // Not a tie: the double nearest 1.00005 lies above it.
    {-1.00005, " -1.0001E+00"},
    // Exponents at and beyond two digits.
    {-1e-99, " -1.0000E-99"},
    {-9.99996e-100, " -1.0000E-99"},  // rounds up into exponent -99
    {-1e-100, " -1.0000-100"},
    {-1e-300, " -1.0000-300"},
    {-2.2250738585072014e-308, " -2.2251-308"},  // smallest normal
    {-4.9406564584124654e-324, " -4.9407-324"},  // smallest subnormal
    {-1e99, " -1.0000E+99"},
    {-1e100, " -1.0000+100"},
    {-9.99996e99, " -1.0000+100"},  // rounds up into exponent 100: no letter
    {-9.99994e99, " -9.9999E+99"},
    {-1.7976931348623157e308, " -1.7977+308"},  // lowest finite
    {-kInf, "   -Infinity"},
};

TEST(MessageFormatElongation, HandWorkedRenderings) {
    for (const rendering &r : kTwelveColumn) {
        SCOPED_TRACE(r.text);
        const std::string expected = kElongation + r.text;
        ASSERT_EQ(expected.size(), 48u);
        EXPECT_EQ(elongation_text(r.value), stored(expected, 256));
    }
}

TEST(MessageFormatElongation, ReferenceAgreesWithHandWorkedRenderings) {
    for (const rendering &r : kTwelveColumn) EXPECT_EQ(sci12(r.value), r.text) << r.value;
}

TEST(MessageFormatElongation, EveryMessageIs48Characters) {
    for (const rendering &r : kTwelveColumn) {
        const std::string text = elongation_text(r.value);
        EXPECT_NE(text[47], ' ') << r.value;
        EXPECT_EQ(text.substr(48), blanks(256 - 48)) << r.value;
    }
}

// Many values <= 1e-10 against the printf-based reference: random negative
// doubles over the whole exponent range (from their bit patterns), random
// tiny positives, and every negative power of ten.
TEST(MessageFormatElongation, SweepAgainstReference) {
    std::mt19937_64 rng(20240611u);
    std::vector<double> values;
    for (int i = 0; i < 1500; ++i) {
        std::uint64_t bits = rng() | 0x8000000000000000ull;  // sign bit: negative
        const double v = std::bit_cast<double>(bits);
        if (!std::isnan(v)) values.push_back(v);
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 300; ++i) values.push_back(unit(rng) * 1e-10);
    for (int e = -323; e <= 308; ++e) values.push_back(-std::pow(10.0, e));
    for (int e = -323; e <= -11; ++e) values.push_back(std::pow(10.0, e) * 0.999);
    values.push_back(1e-10);
    for (const double v : values) {
        ASSERT_LE(v, 1e-10);
        const std::string expected = kElongation + sci12(v);
        ASSERT_EQ(expected.size(), 48u) << v;
        EXPECT_EQ(elongation_text(v), stored(expected, 256)) << std::hexfloat << v;
    }
}

TEST(MessageFormatElongation, NaNElongationNeverReachesTheMessage) {
    vpm::rho_z_grid_t g;
    std::int32_t status = -1;
    message_text msg(256);
    vpm::compute_rho_z_grid_s(std::vector<double>{kNaN}, 5, g, status, msg.span());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(msg.all_blank());
}

// ---------------------------------------------------------------------------
// 12-column form through the positivity message (63 characters)
// ---------------------------------------------------------------------------

TEST(MessageFormatPositivity, SpecExample) {
    const std::string expected = "Invalid shape: rho <= 0 at z =   2.5000E-01, rho =   0.0000E+00";
    ASSERT_EQ(expected.size(), 63u);
    EXPECT_EQ(positivity_text(0.25, 0.0), stored(expected, 256));
}

TEST(MessageFormatPositivity, SpecialValuesInZAndRho) {
    struct row {
        double z, rho;
        const char *z_text, *rho_text;
    };
    const row rows[] = {
        {kNaN, 0.0, "         NaN", "  0.0000E+00"},
        {kInf, 0.0, "    Infinity", "  0.0000E+00"},
        {-kInf, 0.0, "   -Infinity", "  0.0000E+00"},
        {0.5, -kInf, "  5.0000E-01", "   -Infinity"},
        {0.5, 1e-12, "  5.0000E-01", "  1.0000E-12"},  // the bound itself fails
        {0.5, -0.0, "  5.0000E-01", " -0.0000E+00"},
        {-0.0, 0.0, " -0.0000E+00", "  0.0000E+00"},
        {-1e-300, 0.0, " -1.0000-300", "  0.0000E+00"},
        {1e300, 0.0, "  1.0000+300", "  0.0000E+00"},
        {4.9406564584124654e-324, -1.03125, "  4.9407-324", " -1.0312E+00"},
        {1.09375, -1.09375, "  1.0938E+00", " -1.0938E+00"},
        {99999.5, 0.0, "  1.0000E+05", "  0.0000E+00"},
        {1.7976931348623157e308, -1.7976931348623157e308, "  1.7977+308", " -1.7977+308"},
        {-0.002004008016032066, 0.0, " -2.0040E-03", "  0.0000E+00"},
    };
    for (const row &r : rows) {
        const std::string expected = kRhoPrefix + r.z_text + ", rho = " + r.rho_text;
        SCOPED_TRACE(expected);
        ASSERT_EQ(expected.size(), 63u);
        EXPECT_EQ(positivity_text(r.z, r.rho), stored(expected, 256));
        EXPECT_EQ(expected, rho_message(r.z, r.rho));  // the reference agrees
    }
}

TEST(MessageFormatPositivity, SweepAgainstReference) {
    std::mt19937_64 rng(777u);
    for (int i = 0; i < 400; ++i) {
        const double z = std::bit_cast<double>(rng());
        double rho = std::bit_cast<double>(rng() | 0x8000000000000000ull);  // negative: always fails
        if (std::isnan(rho)) rho = -1.0;
        const std::string expected = rho_message(z, rho);
        ASSERT_EQ(expected.size(), 63u);
        EXPECT_EQ(positivity_text(z, rho), stored(expected, 256)) << std::hexfloat << z << " " << rho;
    }
}

// ---------------------------------------------------------------------------
// 10-column and 6-column forms through the beak message (94 characters)
// ---------------------------------------------------------------------------

TEST(MessageFormatBeak, HandWorkedMessages) {
    struct row {
        std::vector<double> params;
        const char *f_text, *u_text;
    };
    // f_min and its u were worked out from the profile: for (1, 0, a4) the
    // minimum sits at u = 0 with f(0) = 1 - 4 a4 / 3 (exact for these a4).
    const row rows[] = {
        {{1.0, 0.0, 1.546875}, "-1.062E+00", " 0.000"},  // f = -1.0625: tie, 2 is even
        {{1.0, 0.0, 1.640625}, "-1.188E+00", " 0.000"},  // f = -1.1875: tie, 7 is odd
        {{1.0, 0.0, 0.9}, "-2.000E-01", " 0.000"},
        {{1.0, 0.0, 0.749625}, " 5.000E-04", " 0.000"},
        {{1.0, 0.0, 0.75}, " 0.000E+00", " 0.000"},  // f(0) = 0 exactly
        {{1.0, 0.5}, " 4.282E-04", " 0.999"},
        {{1.0, -0.5}, " 4.282E-04", "-0.999"},
        {{1.0, 0.0, 0.0, 1.5}, "-1.082E+00", "-0.776"},
        {{1.0, 0.0, 0.0, -1.5}, "-1.082E+00", " 0.776"},
        {{1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0}, "-1.770E+00", "-0.880"},
    };
    for (const row &r : rows) {
        const std::string expected =
            kBeakPrefix + r.f_text + " < threshold =  1.000E-03 at u = " + r.u_text;
        SCOPED_TRACE(expected);
        ASSERT_EQ(expected.size(), 94u);
        EXPECT_EQ(beak_text(r.params), stored(expected, 256));
    }
}

TEST(MessageFormatBeak, SpecExampleLayout) {
    const std::string example =
        "Shape too close to beak singularity: f_min = -5.230E-02 < threshold =  1.000E-03 at u =  0.500";
    EXPECT_EQ(example.size(), 94u);
    EXPECT_EQ(beak_message(-0.0523, 0.5), example);
}

TEST(MessageFormatBeak, AgreesWithReferenceScan) {
    // f_min and u_at_min recomputed from the profile over the scan's 1001
    // values of u, rendered by the reference forms.
    const std::vector<std::vector<double>> shapes = {
        {1.0, 0.0, 0.8},       {1.0, 0.0, 1.2, 0.3},  {2.0, 0.6},       {1.5, -0.5, 0.1},
        {1.2, 0.0, 0.0, 0.9},  {1.0, 0.2, 0.0, 0.0, 0.9}, {2.5, 0.0, 0.76}, {1.0, -0.35, 0.3, 0.2},
    };
    for (const std::vector<double> &p : shapes) {
        const beak_scan_result b = beak_scan(p);
        ASSERT_LT(b.f_min, 0.001);
        const std::string expected = beak_message(b.f_min, b.u_at_min);
        SCOPED_TRACE(expected);
        ASSERT_EQ(expected.size(), 94u);
        EXPECT_EQ(beak_text(p), stored(expected, 256));
    }
}

}  // namespace
