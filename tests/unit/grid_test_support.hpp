// Shared helpers for the tests of the grid-based shape analysis (rho(z) grid to
// radius grid) and of the C entries that wrap it.
//
// The helpers here are independent oracles, not restatements of the library:
//   - the three number renderings of messages are rebuilt from the C library's
//     printf, which rounds correctly (ties to even on the exact binary value);
//   - hand-built grids let a test feed exact values to the validation and to
//     the star-convexity measure;
//   - the implicit equation R sin(theta) = rho(R cos(theta)) is checked with
//     the profile itself, which has its own tests.
#ifndef VORN_TESTS_UNIT_GRID_TEST_SUPPORT_HPP
#define VORN_TESTS_UNIT_GRID_TEST_SUPPORT_HPP

#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace grid_test {

namespace vpm = vorn_parameterization_mod;

inline constexpr double kHuge = std::numeric_limits<double>::max();       // 1.7976931348623157e308
inline constexpr double kLowest = std::numeric_limits<double>::lowest();  // -1.7976931348623157e308
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Fixed texts of the library, quoted exactly.
inline const std::string kEmptyParams = "Empty parameter array";
inline const std::string kElongation = "Elongation c must be positive, got: ";
inline const std::string kNotInitialized = "rho(z) grid not initialized";
inline const std::string kRhoPrefix = "Invalid shape: rho <= 0 at z = ";
inline const std::string kBeakPrefix = "Shape too close to beak singularity: f_min = ";
inline const std::string kNotStarConvex = "Shape is not star-convex and no valid z-shift found";
inline const std::string kNRhoGrid = "n_rho_grid must be >= 2";
inline const std::string kNGrid = "n_grid must be >= 2";

// Bit-for-bit equality of doubles (distinguishes -0.0 from 0.0, equal NaNs).
inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline double next_up(double x) { return std::nextafter(x, kInf); }
inline double next_down(double x) { return std::nextafter(x, -kInf); }

// ---------------------------------------------------------------------------
// Fixed-length, blank-padded message texts
// ---------------------------------------------------------------------------

// A message text of `length` characters inside a larger buffer whose guard
// bytes on both sides must never be written.  It starts filled with `fill`
// (not blank) so that the blank-filling on entry is observable.
class message_text {
public:
    explicit message_text(std::size_t length, char fill = '#')
        : storage_(length + 2 * kGuard, fill), length_(length) {
        std::fill(storage_.begin(), storage_.begin() + kGuard, kGuardByte);
        std::fill(storage_.end() - kGuard, storage_.end(), kGuardByte);
    }
    std::span<char> span() { return {storage_.data() + kGuard, length_}; }
    [[nodiscard]] std::string str() const {
        return {storage_.data() + kGuard, storage_.data() + kGuard + length_};
    }
    // The text without its trailing blanks.
    [[nodiscard]] std::string trimmed() const {
        std::string s = str();
        const auto last = s.find_last_not_of(' ');
        return last == std::string::npos ? std::string() : s.substr(0, last + 1);
    }
    [[nodiscard]] bool all_blank() const {
        const std::string s = str();
        return std::all_of(s.begin(), s.end(), [](char ch) { return ch == ' '; });
    }
    [[nodiscard]] bool guards_intact() const {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (storage_[i] != kGuardByte || storage_[storage_.size() - 1 - i] != kGuardByte) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr std::size_t kGuard = 16;
    static constexpr char kGuardByte = '\x7f';
    std::vector<char> storage_;
    std::size_t length_;
};

// The content a message text of length L must hold after a message `text` was
// stored into it: its first L characters, the rest blank.
inline std::string stored(const std::string &text, std::size_t length) {
    std::string s = text.substr(0, std::min(text.size(), length));
    s.resize(length, ' ');
    return s;
}

inline std::string blanks(std::size_t length) { return std::string(length, ' '); }

// Calls `call` with the span of a fresh message text of `length` characters,
// checks that nothing was written past it and returns the whole text.
template <typename Call>
std::string guarded_message(std::size_t length, Call &&call) {
    message_text msg(length);
    std::forward<Call>(call)(msg.span());
    EXPECT_TRUE(msg.guards_intact());
    return msg.str();
}

// ---------------------------------------------------------------------------
// Reference renderings of reals, from the C library's printf
// ---------------------------------------------------------------------------

// Scientific form with `digits` digits after the point in a field of `width`:
// "E", sign and two exponent digits while the exponent is within -99..99, the
// sign and three digits without the letter beyond.  printf decides the
// exponent after rounding, as the rendered number requires.
inline std::string reference_scientific(double x, int digits, int width) {
    std::string body;
    if (std::isnan(x)) {
        body = "NaN";
    } else if (std::isinf(x)) {
        body = x < 0 ? "-Infinity" : "Infinity";
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*E", digits, x);  // "-1.0312E+00", "1.0000E-300"
        body = buf;
        const auto e = body.find('E');
        if (body.size() - e - 2 == 3) body.erase(e, 1);  // three exponent digits: no letter
        if (std::signbit(x) && body[0] != '-') body.insert(0, "-");
    }
    if (static_cast<int>(body.size()) < width) body.insert(0, width - body.size(), ' ');
    return body;
}

inline std::string sci12(double x) { return reference_scientific(x, 4, 12); }
inline std::string sci10(double x) { return reference_scientific(x, 3, 10); }

// Fixed form: 3 decimals, width 6, "-" also for negative zero.
inline std::string fix6(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%6.3f", x);
    std::string s = buf;
    if (std::signbit(x) && s.find('-') == std::string::npos) {
        s.insert(s.find_first_not_of(' '), "-");
        if (s.size() > 6 && s[0] == ' ') s.erase(0, 1);
    }
    return s;
}

inline std::string elongation_message(double c) { return kElongation + sci12(c); }
inline std::string rho_message(double z, double rho) {
    return kRhoPrefix + sci12(z) + ", rho = " + sci12(rho);
}
inline std::string beak_message(double f_min, double u) {
    return kBeakPrefix + sci10(f_min) + " < threshold = " + sci10(0.001) + " at u = " + fix6(u);
}

// ---------------------------------------------------------------------------
// Hand-built grids
// ---------------------------------------------------------------------------

inline vpm::double_array_t make_array(const std::vector<double> &values) {
    vpm::double_array_t a(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) a[i] = values[i];
    return a;
}

// An initialized grid with exactly these values; n is their count.
inline vpm::rho_z_grid_t make_grid(const std::vector<double> &z, const std::vector<double> &rho,
                                   const std::vector<double> &drho_dz) {
    vpm::rho_z_grid_t g;
    g.n = static_cast<std::int32_t>(z.size());
    g.z = make_array(z);
    g.rho = make_array(rho);
    g.drho_dz = make_array(drho_dz);
    g.z_min = z.empty() ? 0.0 : z.front();
    g.z_max = z.empty() ? 0.0 : z.back();
    g.initialized = true;
    return g;
}

// A grid of n points on [-1, 1] whose interior measure values
// v_i = (z_i + s) drho_i - rho_i are all the constant -level: drho = 0 and
// rho = level inside, zeros at the ends.
inline vpm::rho_z_grid_t flat_measure_grid(int n, double level) {
    std::vector<double> z(n), rho(n, level), d(n, 0.0);
    for (int i = 0; i < n; ++i) z[i] = -1.0 + 2.0 * i / (n - 1);
    rho.front() = rho.back() = 0.0;
    return make_grid(z, rho, d);
}

// The library's own grid for a parameter vector.
inline vpm::rho_z_grid_t library_grid(const std::vector<double> &params, int n) {
    vpm::rho_z_grid_t g;
    std::int32_t status = -1;
    message_text msg(256);
    vpm::compute_rho_z_grid_s(params, n, g, status, msg.span());
    EXPECT_EQ(status, 0);
    return g;
}

// The bookkeeping of a grid: its count, the length of each of its three
// arrays and its ends, bit for bit.
inline void expect_grid_extent(const vpm::rho_z_grid_t &g, std::int32_t n, std::size_t length, double z_min,
                               double z_max) {
    EXPECT_EQ(g.n, n);
    EXPECT_EQ(g.z.size(), length);
    EXPECT_EQ(g.rho.size(), length);
    EXPECT_EQ(g.drho_dz.size(), length);
    EXPECT_TRUE(same_bits(g.z_min, z_min));
    EXPECT_TRUE(same_bits(g.z_max, z_max));
}

inline void expect_default_grid(const vpm::rho_z_grid_t &g) {
    EXPECT_FALSE(g.z.present());
    EXPECT_FALSE(g.rho.present());
    EXPECT_FALSE(g.drho_dz.present());
    expect_grid_extent(g, 0, 0, 0.0, 0.0);
    EXPECT_FALSE(g.initialized);
}

// ---------------------------------------------------------------------------
// Independent recomputations through the profile
// ---------------------------------------------------------------------------

inline double profile_f(const std::vector<double> &params, double u) {
    double f = 0.0;
    vpm::compute_vorn_f_and_derivatives_s(params, u, f);
    return f;
}

// The beak scan of the validation over its 1001 values of u: the smallest f and the
// first u where it occurs.
struct beak_scan_result {
    double f_min;
    double u_at_min;
};
inline beak_scan_result beak_scan(const std::vector<double> &params) {
    beak_scan_result r{kHuge, 0.0};
    const double f0 = profile_f(params, -0.999);
    if (f0 < r.f_min) r = {f0, -0.999};
    for (int i = 1; i <= 1000; ++i) {
        double u = static_cast<double>(i) * 0.002 - 1.0;
        u = std::max(std::min(u, 0.999), -0.999);
        const double f = profile_f(params, u);
        if (f < r.f_min) r = {f, u};
    }
    return r;
}

// Residual of the implicit equation at a returned radius, with the same
// sin(theta) = sqrt(max(1 - cos^2, 0)) as the spherical radius does.
inline double implicit_residual(const std::vector<double> &params, double cos_theta, double z_shift,
                                double r) {
    const double sin_theta = std::sqrt(std::max(1.0 - cos_theta * cos_theta, 0.0));
    double rho = 0.0;
    vpm::compute_rho_at_z_s(params, r * cos_theta, z_shift, rho);
    return r * sin_theta - rho;
}

// Star-convexity measure of the shape placed with its centre at z = shift,
// recomputed from an unshifted library grid of n points.
inline double measure_at_total_shift(const std::vector<double> &params, int n, double shift) {
    const vpm::rho_z_grid_t g = library_grid(params, n);
    double m = kLowest;
    for (int i = 1; i + 1 < g.n; ++i) {
        m = std::max(m, (g.z[i] + shift) * g.drho_dz[i] - g.rho[i]);
    }
    return m;
}

// ---------------------------------------------------------------------------
// Shape tables
// ---------------------------------------------------------------------------

// Status each shape receives from the pipeline at every grid size used in the
// tests (41 to 201 z points), classified independently of the library from
// the grid, validation and star-convexity rules, with wide margins on every
// threshold: the measure at the search
// midpoint is at least 0.003 from -0.01, the measure at shift 0 at least 0.05
// from -0.1, and f_min at least 5e-5 from 0.001.
struct shape_case {
    const char *name;
    std::vector<double> params;
    int status;  // 0: star-convex; 1, 2 or 4: the failure
};

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const shape_case &sc, std::ostream *os) { *os << sc.name; }

inline std::vector<shape_case> realistic_shapes() {
    return {
        {"sphere", {1.0}, 0},
        {"spheroid_c1.3", {1.3}, 0},
        {"spheroid_c2", {2.0}, 0},
        {"spheroid_c2.5", {2.5}, 0},
        {"c1_a4_0.1", {1.0, 0.0, 0.1}, 0},
        {"c1_a3_0.1", {1.0, 0.1}, 0},
        {"c1_a3_-0.2", {1.0, -0.2}, 0},
        {"c1.3_a3_0.2_a4_0.25", {1.3, 0.2, 0.25}, 0},
        {"c1.6_a3_-0.2_a4_0.4_neck", {1.6, -0.2, 0.4}, 0},
        {"c1.6_a3_0.1_a4_0.1", {1.6, 0.1, 0.1}, 0},
        {"c2_a4_0.25", {2.0, 0.0, 0.25}, 0},
        {"c2_a3_0.2_a4_0.4_neck", {2.0, 0.2, 0.4}, 0},
        {"c2_a3_-0.1_a4_0.25", {2.0, -0.1, 0.25}, 0},
        {"c2.3_a3_0.1_a4_0.4_neck", {2.3, 0.1, 0.4}, 0},
        {"c2.5_a4_0.4_neck", {2.5, 0.0, 0.4}, 0},
        {"c2.5_a3_0.2_a4_0.4_neck", {2.5, 0.2, 0.4}, 0},
        {"c2.5_a3_-0.2_a4_0.1", {2.5, -0.2, 0.1}, 0},
        // Deeper necks and strong asymmetry, where the search shift is reported
        // (measure at shift 0 above -0.1).
        {"c2_a3_0.2_a4_0.6_a6_0.1", {2.0, 0.2, 0.6, 0.0, 0.1}, 0},
        {"c2.5_a3_0.2_a4_0.6_a5_0.1", {2.5, 0.2, 0.6, 0.1}, 0},
        {"c1.5_a3_0.4_a4_0.6", {1.5, 0.4, 0.6}, 0},
        {"c2_a3_0.1_a4_0.72", {2.0, 0.1, 0.72}, 0},
        {"c2.5_a3_0.4_a4_0.6_a5_-0.1_a6_0.1", {2.5, 0.4, 0.6, -0.1, 0.1}, 0},
        // Shapes the pipeline rejects.
        {"c2_a4_0.749_thin_neck", {2.0, 0.0, 0.749}, 2},
        {"c2.5_a4_0.749_thin_neck", {2.5, 0.0, 0.749}, 2},
        {"c2_a3_0.2_a4_0.7_a6_0.1_split", {2.0, 0.2, 0.7, 0.0, 0.1}, 1},
        {"c1_a4_0.9_split", {1.0, 0.0, 0.9}, 1},
        {"c2_a3_0.2_a4_0.745_split", {2.0, 0.2, 0.745}, 1},
        {"c2_a3_0.4_a4_0.4_a6_0.2_beak", {2.0, 0.4, 0.4, 0.0, 0.2}, 4},
        {"c1.5_a3_0.4_a4_0.4_a5_-0.1_a6_0.2_beak", {1.5, 0.4, 0.4, -0.1, 0.2}, 4},
        {"c1_a4_0.749625_beak", {1.0, 0.0, 0.749625}, 4},
    };
}

// Expected message of a failing shape on an n-point grid, derived from the
// library's grid, the profile and the reference
// renderings: the first interior point with rho <= 1e-12, else the beak scan.
inline std::string expected_failure_message(const shape_case &sc, int n) {
    if (sc.status == 2) return kNotStarConvex;
    const vpm::rho_z_grid_t g = library_grid(sc.params, n);
    for (int i = 1; i + 1 < g.n; ++i) {
        if (g.rho[i] <= 1e-12) return rho_message(g.z[i], g.rho[i]);
    }
    const beak_scan_result b = beak_scan(sc.params);
    return beak_message(b.f_min, b.u_at_min);
}

inline std::string case_name(const testing::TestParamInfo<shape_case> &info) {
    std::string s = info.param.name;
    for (char &ch : s) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return s;
}

// ---------------------------------------------------------------------------
// C message buffers
// ---------------------------------------------------------------------------

// A C message buffer of `capacity` bytes followed by guard bytes, all
// pre-filled with a sentinel so that every write is visible.
class c_message {
public:
    explicit c_message(int capacity) : bytes_(static_cast<std::size_t>(std::max(capacity, 0)) + 32, kSentinel),
                                       capacity_(capacity) {}
    char *data() { return bytes_.data(); }
    [[nodiscard]] int capacity() const { return capacity_; }
    // The NUL-terminated text (requires a NUL within the capacity).
    [[nodiscard]] std::string text() const {
        const auto nul = std::find(bytes_.begin(), bytes_.end(), '\0');
        return {bytes_.begin(), nul};
    }
    // True when the buffer holds exactly `expected`, a NUL right after it, and
    // every byte after the NUL still carries the sentinel.
    [[nodiscard]] testing::AssertionResult holds(const std::string &expected) const {
        const std::size_t k = expected.size();
        if (static_cast<int>(k) + 1 > capacity_) {
            return testing::AssertionFailure() << "expected text does not fit the capacity";
        }
        if (std::memcmp(bytes_.data(), expected.data(), k) != 0 || bytes_[k] != '\0') {
            return testing::AssertionFailure()
                   << "buffer holds \"" << text() << "\", expected \"" << expected << "\"";
        }
        for (std::size_t i = k + 1; i < bytes_.size(); ++i) {
            if (bytes_[i] != kSentinel) {
                return testing::AssertionFailure() << "byte " << i << " after the terminator was written";
            }
        }
        return testing::AssertionSuccess();
    }
    [[nodiscard]] bool untouched() const {
        return std::all_of(bytes_.begin(), bytes_.end(), [](char ch) { return ch == kSentinel; });
    }

    static constexpr char kSentinel = '\x5a';  // 'Z'

private:
    std::vector<char> bytes_;
    int capacity_;
};

// The message rule of the C frame applied to a text: trailing blanks dropped, cut
// to capacity - 1 characters.
inline std::string c_rule(const std::string &text, int capacity) {
    std::string s = text;
    const auto last = s.find_last_not_of(' ');
    s = last == std::string::npos ? std::string() : s.substr(0, last + 1);
    if (static_cast<int>(s.size()) > capacity - 1) s.resize(static_cast<std::size_t>(capacity - 1));
    return s;
}

// A double array of `count` values followed by guard values, all holding a
// sentinel that no computation produces.
inline constexpr double kSentinelDouble = -7.25e77;
inline std::vector<double> sentinel_doubles(std::size_t count, std::size_t guard = 8) {
    return std::vector<double>(count + guard, kSentinelDouble);
}

}  // namespace grid_test

#endif  // VORN_TESTS_UNIT_GRID_TEST_SUPPORT_HPP
