// Concurrency: the C entries share no state, so many threads
// calling all of them at once on distinct buffers get results bit-identical to
// a single-threaded run.
#include "grid_test_support.hpp"

#include <latch>
#include <thread>

namespace {

using namespace grid_test;

// Every byte that one round of calls produces, outputs and statuses alike.
struct round_bytes {
    std::vector<unsigned char> bytes;
    template <class T>
    void add(const T &value) {
        const auto *p = reinterpret_cast<const unsigned char *>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void add_doubles(const std::vector<double> &v) {
        const auto *p = reinterpret_cast<const unsigned char *>(v.data());
        bytes.insert(bytes.end(), p, p + v.size() * sizeof(double));
    }
    void add_chars(const std::vector<char> &v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
};

const std::vector<std::vector<double>> kInputs = {
    {1.0},                          // sphere
    {2.0, 0.2, 0.6, 0.0, 0.1},      // asymmetric, reported shift
    {2.0, 0.1, 0.6},                // neck
    {2.0, 0.0, 0.749},              // not star-convex
    {1.0, 0.0, 0.749625},           // beak
    {1.0, 0.0, 0.9},                // split
    {},                             // empty
};

round_bytes one_round(const std::vector<double> &p) {
    round_bytes out;
    const double *params = p.empty() ? nullptr : p.data();
    const int n_params = static_cast<int>(p.size());

    out.add(vorn_a2(params, n_params));
    out.add(vorn_z_shift(params, n_params));

    {
        const int n_z = 201;
        std::vector<double> z(n_z + 4, kSentinelDouble), rho(n_z + 4, kSentinelDouble), d(n_z + 4, kSentinelDouble);
        std::vector<char> msg(80, 'Z');
        out.add(vorn_compute_rho_profile(params, n_params, n_z, z.data(), rho.data(), d.data(),
                                         static_cast<int>(msg.size()), msg.data()));
        out.add_doubles(z);
        out.add_doubles(rho);
        out.add_doubles(d);
        out.add_chars(msg);
    }
    {
        const int n_t = 64;
        std::vector<double> thetas(n_t);
        for (int i = 0; i < n_t; ++i) thetas[i] = i * kPi / (n_t - 1);
        std::vector<double> r(n_t + 4, kSentinelDouble), dr(n_t + 4, kSentinelDouble);
        out.add(vorn_compute_radius_and_derivative_at_thetas(params, n_params, thetas.data(), n_t, r.data(),
                                                               dr.data(), 0.05));
        out.add_doubles(r);
        out.add_doubles(dr);
    }
    {
        double z = -1, r0 = -1, rpi = -1;
        std::vector<char> msg(257, 'Z');
        out.add(vorn_compute_shape(params, n_params, 201, &z, &r0, &rpi, static_cast<int>(msg.size()), msg.data()));
        out.add(z);
        out.add(r0);
        out.add(rpi);
        out.add_chars(msg);
    }
    {
        double z = -1, r = -1;
        int found = -1;
        out.add(vorn_compute_neck(params, n_params, &z, &r, &found));
        out.add(z);
        out.add(r);
        out.add(found);
    }
    {
        const int n_grid = 91;
        std::vector<double> r(n_grid + 4, kSentinelDouble);
        double z = -1;
        std::vector<char> msg(257, 'Z');
        out.add(vorn_compute_radius_grid(params, n_params, n_grid, r.data(), &z, static_cast<int>(msg.size()),
                                         msg.data()));
        out.add_doubles(r);
        out.add(z);
        out.add_chars(msg);
    }
    return out;
}

TEST(Concurrency, SevenEntriesFromSixteenThreads) {
    std::vector<round_bytes> baseline;
    for (const std::vector<double> &p : kInputs) baseline.push_back(one_round(p));

    constexpr int kThreads = 16;
    constexpr int kRounds = 2;
    std::vector<std::vector<round_bytes>> results(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                // Each thread walks the inputs from a different starting point,
                // so different entries and shapes overlap in time.
                for (std::size_t k = 0; k < kInputs.size(); ++k) {
                    results[t].push_back(one_round(kInputs[(k + t) % kInputs.size()]));
                }
            }
        });
    }
    for (std::thread &th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(results[t].size(), kRounds * kInputs.size());
        for (std::size_t j = 0; j < results[t].size(); ++j) {
            const round_bytes &expected = baseline[(j % kInputs.size() + t) % kInputs.size()];
            const round_bytes &got = results[t][j];
            ASSERT_EQ(got.bytes.size(), expected.bytes.size());
            EXPECT_EQ(std::memcmp(got.bytes.data(), expected.bytes.data(), got.bytes.size()), 0)
                << "thread " << t << " call " << j;
        }
    }
}

TEST(Concurrency, BaselineIsDeterministic) {
    // Two single-threaded runs agree byte for byte: nothing is cached between calls.
    for (const std::vector<double> &p : kInputs) {
        const round_bytes a = one_round(p), b = one_round(p);
        ASSERT_EQ(a.bytes.size(), b.bytes.size());
        EXPECT_EQ(std::memcmp(a.bytes.data(), b.bytes.data(), a.bytes.size()), 0);
    }
}

}  // namespace

namespace {

// Vectors of 101 entries, so that the series has all its 50 terms, with a4
// stepping across the beak threshold.
std::vector<std::vector<double>> long_vectors_near_the_beak() {
    std::vector<std::vector<double>> shapes;
    for (int k = 0; k < 12; ++k) {
        std::vector<double> p(101, 0.0);
        p[0] = 1.0;
        p[2] = 0.7 + 0.005 * k;
        for (std::size_t j = 3; j < p.size(); ++j) p[j] = (j % 3 == 0 ? 1e-3 : -4e-4) / static_cast<double>(j);
        shapes.push_back(p);
    }
    return shapes;
}

}  // namespace

TEST(Concurrency, BeakScanTrigonometryFirstUsedFromManyThreads) {
    // Each test runs in a process of its own, so this is the first use of the
    // beak scan's tabulated trigonometry: sixteen threads build and read it at
    // once and must all decide as the scan term by term does.
    const std::vector<std::vector<double>> shapes = long_vectors_near_the_beak();
    constexpr int kThreads = 16;
    std::vector<std::vector<std::int32_t>> statuses(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (const std::vector<double> &p : shapes) {
                const vpm::rho_z_grid_t grid = make_grid({-1.0, 1.0}, {0.0, 0.0}, {0.0, 0.0});
                bool is_valid = false;
                std::int32_t status = -1;
                std::vector<char> msg(256);
                vpm::validate_rho_grid_s(grid, p, is_valid, status, msg);
                statuses[t].push_back(status);
            }
        });
    }
    for (std::thread &th : threads) th.join();
    int beaks = 0;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        const std::int32_t expected = beak_scan(shapes[k]).f_min < 0.001 ? VORN_STATUS_BEAK : VORN_STATUS_OK;
        beaks += expected == VORN_STATUS_BEAK;
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(statuses[t][k], expected) << "shape " << k << " thread " << t;
    }
    EXPECT_GT(beaks, 0);
    EXPECT_LT(beaks, static_cast<int>(shapes.size()));
}
