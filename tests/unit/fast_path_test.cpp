// The opt-in fast path against the exact path: the accuracy contract of
// docs/fast_path.md on random shapes, for the kernel this processor runs and
// for the portable one, and the entries' handling of bad arguments.
#include "grid_test_support.hpp"

#include <latch>
#include <random>
#include <thread>

namespace {

using namespace grid_test;

struct grid_outcome {
    std::int32_t status = -1;
    std::string message;
    double z_shift = 0.0;
    std::vector<double> r;
};

using radius_grid_fn = void (*)(std::span<const double>, std::int32_t, std::span<double>, double &,
                                bool &, std::span<char>, std::optional<std::int32_t>,
                                std::int32_t *, vpm::fast_kernel_t);

void exact_radius_grid(std::span<const double> p, std::int32_t n, std::span<double> r, double &z,
                       bool &ok, std::span<char> m, std::optional<std::int32_t> n_rho,
                       std::int32_t *status, vpm::fast_kernel_t) {
    vpm::compute_vorn_radius_grid_s(p, n, r, z, ok, m, n_rho, status);
}

grid_outcome radius_grid(radius_grid_fn fn, const std::vector<double> &p, int n_grid, int n_rho,
                         vpm::fast_kernel_t kernel) {
    grid_outcome out;
    out.r.assign(static_cast<std::size_t>(n_grid), kSentinelDouble);
    std::vector<char> msg(256);
    bool ok = false;
    fn(p, n_grid, out.r, out.z_shift, ok, msg, n_rho, &out.status, kernel);
    out.message.assign(msg.begin(), msg.end());
    return out;
}

// Shapes from compact to split, with 1 to 50 entries: every status of the
// pipeline turns up, many of them close to their thresholds.
// One in four is an elongated shape with a deep neck, where star convexity
// is won or lost.
std::vector<double> random_shape(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const bool necked = rng() % 4 == 0;
    const auto n = static_cast<std::size_t>((necked ? 3 : 1) + rng() % (necked ? 48 : 50));
    std::vector<double> p(n);
    p[0] = necked ? 2.5 + 0.6 * unit(rng) : 1.9 + 1.3 * unit(rng);
    for (std::size_t j = 1; j < n; ++j) {
        const double scale = j == 1 ? 0.2 : j == 2 ? 0.45 : 0.1 / static_cast<double>(j - 1);
        p[j] = scale * unit(rng) + (j == 2 ? 0.25 : 0.0);
    }
    if (necked) {
        p[1] *= 0.2;
        p[2] = 0.72 + 0.04 * unit(rng);
        for (std::size_t j = 3; j < n; ++j) p[j] *= 0.1;
    }
    return p;
}

double relative_difference(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

struct contract_tally {
    int shapes = 0;
    std::array<int, 6> statuses{};
    double worst_r = 0.0;
    double worst_dr = 0.0;
};

// The contract, shape by shape: same status, message and placement, radii
// within 1e-13 relative; R and dR/dtheta at given angles as well.
void check_contract(vpm::fast_kernel_t kernel, int count, int n_grid, int n_rho, contract_tally &tally) {
    std::mt19937_64 rng(20261218);
    const std::vector<double> thetas = {0.0, 1e-6, 0.4, 1.2, kPi / 2, 2.0, 3.0, kPi};
    for (int k = 0; k < count; ++k) {
        const std::vector<double> p = random_shape(rng);
        const grid_outcome exact = radius_grid(exact_radius_grid, p, n_grid, n_rho, kernel);
        const grid_outcome fast = radius_grid(vpm::compute_vorn_fast_radius_grid_s, p, n_grid, n_rho, kernel);
        ++tally.shapes;
        ++tally.statuses[static_cast<std::size_t>(std::clamp(exact.status, 0, 5))];
        ASSERT_EQ(fast.status, exact.status) << "shape " << k;
        ASSERT_EQ(fast.message, exact.message) << "shape " << k;
        ASSERT_EQ(fast.z_shift, exact.z_shift) << "shape " << k;
        for (std::size_t i = 0; i < exact.r.size(); ++i) {
            if (exact.status != 0) {
                ASSERT_EQ(fast.r[i], 0.0);
                continue;
            }
            const double d = relative_difference(fast.r[i], exact.r[i]);
            tally.worst_r = std::max(tally.worst_r, d);
            ASSERT_LE(d, 1e-13) << "shape " << k << " angle " << i << " r " << exact.r[i] << " n " << p.size() << " c " << p[0] << " a4 " << p[2];
        }
        if (exact.status != 0) continue;
        std::vector<double> r_e(thetas.size()), d_e(thetas.size()), r_f(thetas.size()), d_f(thetas.size());
        vpm::compute_vorn_radius_and_derivative_at_thetas_s(p, thetas, exact.z_shift, r_e, d_e);
        vpm::compute_vorn_fast_radius_and_derivative_at_thetas_s(p, thetas, exact.z_shift, r_f, d_f, kernel);
        for (std::size_t i = 0; i < thetas.size(); ++i) {
            ASSERT_LE(relative_difference(r_f[i], r_e[i]), 1e-13) << "shape " << k << " theta " << thetas[i];
            const double dd = std::fabs(d_f[i] - d_e[i]) / std::max(1.0, std::fabs(d_e[i]));
            tally.worst_dr = std::max(tally.worst_dr, dd);
            ASSERT_LE(dd, 1e-10) << "shape " << k << " theta " << thetas[i];
        }
    }
}

void expect_every_status_met(const contract_tally &tally) {
    // The random set reaches every outcome of the pipeline, so the thresholds
    // of each are exercised.
    for (const int status : {0, 1, 2, 4}) EXPECT_GT(tally.statuses[static_cast<std::size_t>(status)], 10) << status;
    std::printf("%d shapes, statuses 0:%d 1:%d 2:%d 4:%d, worst |dR|/R %.2e, worst dR/dtheta %.2e\n", tally.shapes,
                tally.statuses[0], tally.statuses[1], tally.statuses[2], tally.statuses[4], tally.worst_r,
                tally.worst_dr);
}

class FastPathContract : public ::testing::TestWithParam<vpm::fast_kernel_t> {};

TEST_P(FastPathContract, TenThousandRandomShapes) {
    // A coarse shape analysis (100 z points) and 19 angles keep the exact
    // side quick; the 181-angle default follows on a smaller set.
    contract_tally tally;
    check_contract(GetParam(), 10000, 19, 100, tally);
    expect_every_status_met(tally);
}

TEST_P(FastPathContract, DefaultSamplingOn181Angles) {
    contract_tally tally;
    check_contract(GetParam(), 400, 181, 181, tally);
}

// Elongated shapes, where the tips are thin and R(theta) falls steeply
// there: the radii of the fast path must stay within 1e-13 of the exact ones
// over the whole domain of the contract (0.1 <= c <= 10), also where a cosine
// a few units in the last place off would move R by more.
struct elongated_tally {
    int shapes = 0;
    int valid = 0;
    double worst_r = 0.0;
};

void expect_same_grid(const std::vector<double> &p, int n_grid, vpm::fast_kernel_t kernel,
                      elongated_tally &tally) {
    const grid_outcome exact = radius_grid(exact_radius_grid, p, n_grid, n_grid, kernel);
    const grid_outcome fast = radius_grid(vpm::compute_vorn_fast_radius_grid_s, p, n_grid, n_grid, kernel);
    ++tally.shapes;
    ASSERT_EQ(fast.status, exact.status) << "c " << p[0];
    ASSERT_EQ(fast.z_shift, exact.z_shift) << "c " << p[0];
    if (exact.status != 0) return;
    ++tally.valid;
    for (std::size_t i = 0; i < exact.r.size(); ++i) {
        const double d = relative_difference(fast.r[i], exact.r[i]);
        tally.worst_r = std::max(tally.worst_r, d);
        ASSERT_LE(d, 1e-13) << "c " << p[0] << " n " << p.size() << " angle " << i << " of " << n_grid;
    }
}

TEST_P(FastPathContract, SpheroidsFromCompactToTheMostElongated) {
    for (const int n_grid : {181, 1001}) {
        elongated_tally tally;
        for (int k = 10; k <= 1000; ++k) {  // c = 0.10, 0.11, ..., 10.00
            expect_same_grid({static_cast<double>(k) / 100.0}, n_grid, GetParam(), tally);
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(tally.valid, 991);
        std::printf("spheroids at %d angles: worst |dR|/R %.2e\n", n_grid, tally.worst_r);
    }
}

TEST_P(FastPathContract, RandomElongatedShapes) {
    // c from 6 to 10, a3 .. a_n within the contract's |a_k| <= 1 but of the
    // sizes that keep such shapes valid: a4 up to 0.5, the others smaller.
    std::mt19937_64 rng(20270103);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    elongated_tally tally;
    for (int k = 0; k < 600; ++k) {
        const auto n = static_cast<std::size_t>(1 + rng() % 12);
        std::vector<double> p(n);
        p[0] = 8.0 + 2.0 * unit(rng);
        for (std::size_t j = 1; j < n; ++j) {
            p[j] = (j == 2 ? 0.25 : 0.06 / static_cast<double>(j)) * unit(rng) + (j == 2 ? 0.25 : 0.0);
        }
        expect_same_grid(p, 181, GetParam(), tally);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(tally.valid, 300);
    std::printf("%d elongated shapes, %d valid: worst |dR|/R %.2e\n", tally.shapes, tally.valid,
                tally.worst_r);
}

// Compact shapes, whose measure has a flat minimum: the golden-section
// search compares measures that tie or nearly tie, and the fast path must
// take every one of those decisions as the exact path does, on its own grid
// (the placement is then the exact one to the bit).
TEST_P(FastPathContract, NearTiesOfCompactShapesPlaceAsTheExactPath) {
    std::mt19937_64 rng(20270104);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::vector<double>> shapes{{1.0}, {1.6, 0.05}, {1.0, 0.0, 0.0, 0.0, 1e-9}};
    for (int k = 0; k < 400; ++k) {
        const double size = std::pow(10.0, -1.0 - 8.0 * (unit(rng) + 1.0) / 2.0);  // 1e-9 .. 1e-1
        std::vector<double> p{1.0 + 0.9 * unit(rng)};
        for (int j = 0; j < static_cast<int>(rng() % 6); ++j) p.push_back(size * unit(rng));
        shapes.push_back(p);
    }
    for (const std::vector<double> &p : shapes) {
        for (const int n_rho : {101, 181, 1001}) {
            double z_e = 0, top_e = 0, bottom_e = 0, z_f = 0, top_f = 0, bottom_f = 0;
            bool ok_e = false, ok_f = false;
            std::int32_t st_e = -1, st_f = -1;
            std::vector<char> m_e(256), m_f(256);
            vpm::compute_vorn_shape_s(p, n_rho, z_e, top_e, bottom_e, ok_e, m_e, st_e);
            vpm::compute_vorn_fast_shape_s(p, n_rho, z_f, top_f, bottom_f, ok_f, m_f, st_f, GetParam());
            ASSERT_EQ(st_f, st_e) << "c " << p[0] << " n " << p.size();
            ASSERT_EQ(m_f, m_e);
            ASSERT_EQ(z_f, z_e) << "c " << p[0] << " n " << p.size() << " grid " << n_rho;
            ASSERT_EQ(top_f, top_e);
            ASSERT_EQ(bottom_f, bottom_e);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastPathContract,
                         ::testing::Values(vpm::fast_kernel_t::automatic, vpm::fast_kernel_t::portable),
                         [](const auto &info) {
                             return std::string(info.param == vpm::fast_kernel_t::portable ? "Portable" : "Best");
                         });

TEST(FastPath, KernelNames) {
    EXPECT_STREQ(vpm::fast_kernel_name_f(vpm::fast_kernel_t::portable), "portable");
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    EXPECT_STREQ(vpm::fast_kernel_name_f(), avx2 ? "avx2-fma" : "portable");
}

// Every byte the exact and the fast C entries give back for one call.
std::string entry_bytes(bool fast, const std::vector<double> &p, int n, int msg_len) {
    const double *params = p.empty() ? nullptr : p.data();
    const int n_params = static_cast<int>(p.size());
    std::vector<double> r(static_cast<std::size_t>(std::max(n, 0)) + 2, kSentinelDouble);
    std::vector<double> d(r.size(), kSentinelDouble);
    std::vector<char> msg(static_cast<std::size_t>(std::max(msg_len, 0)) + 2, 'Z');
    double z = kSentinelDouble, a = kSentinelDouble, b = kSentinelDouble;
    std::ostringstream out;
    out << (fast ? vorn_fast_compute_radius_grid : vorn_compute_radius_grid)(params, n_params, n, r.data(), &z,
                                                                             msg_len, msg.data());
    for (const double v : r) out << ' ' << v;
    out << ' ' << z << ' ' << std::string(msg.begin(), msg.end()) << '|';
    out << (fast ? vorn_fast_compute_shape : vorn_compute_shape)(params, n_params, n, &z, &a, &b, msg_len, msg.data());
    out << ' ' << z << ' ' << a << ' ' << b << ' ' << std::string(msg.begin(), msg.end()) << '|';
    // R(theta) itself is compared by the contract; here only what a refusal
    // leaves behind.
    std::vector<double> thetas(r.size(), 0.7);
    std::fill(r.begin(), r.end(), kSentinelDouble);
    const int status = (fast ? vorn_fast_compute_radius_and_derivative_at_thetas
                             : vorn_compute_radius_and_derivative_at_thetas)(params, n_params, thetas.data(), n,
                                                                             r.data(), d.data(), 0.0);
    out << status;
    if (status != 0) {
        for (std::size_t i = 0; i < r.size(); ++i) out << ' ' << r[i] << ' ' << d[i];
    }
    return out.str();
}

TEST(FastPath, CEntriesAnswerBadArgumentsAsTheExactOnes) {
    // Counts below their minimum, no parameters, an unusable c, every kind of
    // failed shape and short or absent message buffers: byte for byte the same.
    struct bad_case {
        std::vector<double> params;
        int n;
        int msg_len;
    };
    const std::vector<bad_case> cases = {
        {{1.5, 0.1, 0.3}, 1, 257}, {{1.5, 0.1, 0.3}, 0, 257}, {{1.5, 0.1, 0.3}, -3, 0},
        {{}, 31, 257},             {{0.0, 0.1}, 31, 257},     {{-1.0}, 31, 12},
        {{1.0, 0.0, 0.749625}, 31, 257},  // beak
        {{2.0, 0.0, 0.749}, 31, 257},     // not star-convex
        {{1.0, 0.0, 0.9}, 31, 40},        // split: rho <= 0 inside
        {{1.0}, 2, 257},                  // sphere on the smallest grid
        {{kNaN, 0.1}, 31, 257},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " msg_len " << c.msg_len);
        EXPECT_EQ(entry_bytes(true, c.params, c.n, c.msg_len), entry_bytes(false, c.params, c.n, c.msg_len));
    }
}

TEST(FastPath, AnglesWithoutACosineGiveTheExactNaN) {
    // cos(+-inf) and cos(NaN) are NaN; the kernels' bracketing once turned
    // that into a finite radius (the fuzzer found R = 0.01 at theta = inf).
    const std::vector<double> p = {1.8, 0.08, 0.22, 0.02, 0.01};
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> thetas = {inf, -inf, kNaN, 0.7};
    for (const vpm::fast_kernel_t kernel : {vpm::fast_kernel_t::automatic, vpm::fast_kernel_t::portable}) {
        std::vector<double> r_e(thetas.size()), d_e(thetas.size()), r_f(thetas.size()), d_f(thetas.size());
        vpm::compute_vorn_radius_and_derivative_at_thetas_s(p, thetas, 0.0, r_e, d_e);
        vpm::compute_vorn_fast_radius_and_derivative_at_thetas_s(p, thetas, 0.0, r_f, d_f, kernel);
        for (std::size_t i = 0; i + 1 < thetas.size(); ++i) {
            EXPECT_TRUE(std::isnan(r_e[i]) && std::isnan(r_f[i])) << "theta " << thetas[i] << ": " << r_f[i];
        }
        EXPECT_NEAR(r_f[3], r_e[3], 1e-13 * r_e[3]);
    }
}

TEST(FastPath, ConcurrentCallsAgreeWithOneThread) {
    // The kernel is chosen once, on first use, while many threads call.
    const std::vector<double> p = {1.8, 0.08, 0.22, 0.02, 0.01};
    const std::string expected = [&] {
        std::vector<double> r(181);
        double z = 0;
        char m[64];
        vorn_fast_compute_radius_grid(p.data(), 5, 181, r.data(), &z, sizeof m, m);
        return std::string(reinterpret_cast<const char *>(r.data()), r.size() * sizeof(double));
    }();
    constexpr int kThreads = 8;
    std::vector<std::string> got(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            std::vector<double> r(181);
            double z = 0;
            char m[64];
            vorn_fast_compute_radius_grid(p.data(), 5, 181, r.data(), &z, sizeof m, m);
            got[t].assign(reinterpret_cast<const char *>(r.data()), r.size() * sizeof(double));
        });
    }
    for (std::thread &th : threads) th.join();
    for (const std::string &g : got) EXPECT_EQ(g, expected);
}

}  // namespace
