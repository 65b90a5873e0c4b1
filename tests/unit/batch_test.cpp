// vorn_compute_batch and compute_vorn_batch_s: many shapes in one call give
// byte for byte what the single entries give, shape by shape.
#include "grid_test_support.hpp"

#include <cstring>

namespace {

using namespace grid_test;

constexpr int kMsg = 257;
constexpr int kGrid = 31;
constexpr int kRho = 41;

// Valid, necked, not star-convex, beak, split, empty, c <= 0 and a long vector.
const std::vector<std::vector<double>> kShapes = {
    {1.8, 0.08, 0.22, 0.02, 0.01}, {2.2, 0.1, 0.35}, {2.0, 0.0, 0.749}, {1.0, 0.0, 0.749625},
    {1.0, 0.0, 0.9},               {},               {0.0, 0.1},        {1.5, 0.05, 0.2, 0, 0, 0, 0, 0, 0, 1e-3},
};

// The shapes as one padded block with their lengths.
struct block {
    int stride = 0;
    std::vector<double> values;
    std::vector<int> lengths;
};

block padded(const std::vector<std::vector<double>> &shapes) {
    block b;
    for (const auto &p : shapes) b.stride = std::max(b.stride, static_cast<int>(p.size()));
    b.values.assign(shapes.size() * static_cast<std::size_t>(b.stride), kSentinelDouble);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        std::copy(shapes[i].begin(), shapes[i].end(), b.values.begin() + static_cast<std::ptrdiff_t>(i) * b.stride);
        b.lengths.push_back(static_cast<int>(shapes[i].size()));
    }
    return b;
}

struct batch_arrays {
    explicit batch_arrays(std::size_t n)
        : shape_status(n, -1), grid_status(n, -1), neck_status(n, -1), observables_status(n, -1), neck_found(n, -1),
          z_shift(n, kSentinelDouble), r0(n, kSentinelDouble), rpi(n, kSentinelDouble),
          grid_z_shift(n, kSentinelDouble), z_neck(n, kSentinelDouble), r_neck(n, kSentinelDouble),
          r(n * kGrid, kSentinelDouble), shape_msg(n * kMsg, 'Z'), grid_msg(n * kMsg, 'Z'),
          observables_msg(n * kMsg, 'Z'), observables(n) {
        std::memset(static_cast<void *>(observables.data()), 0x5a, observables.size() * sizeof(vorn_observables_t));
    }
    vorn_batch_outputs_t outputs() {
        return {shape_status.data(), z_shift.data(), r0.data(), rpi.data(), shape_msg.data(),
                grid_status.data(),  r.data(),       grid_z_shift.data(), grid_msg.data(),
                neck_status.data(),  neck_found.data(), z_neck.data(), r_neck.data(),
                observables_status.data(), observables.data(), observables_msg.data()};
    }
    std::vector<int> shape_status, grid_status, neck_status, observables_status, neck_found;
    std::vector<double> z_shift, r0, rpi, grid_z_shift, z_neck, r_neck, r;
    std::vector<char> shape_msg, grid_msg, observables_msg;
    std::vector<vorn_observables_t> observables;
};

std::string text(const char *m) { return std::string(m, std::strlen(m)); }

void expect_single_entries(const batch_arrays &a, const std::vector<std::vector<double>> &shapes, bool fast) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        const double *p = shapes[i].empty() ? nullptr : shapes[i].data();
        const int n = static_cast<int>(shapes[i].size());
        double z = 0, t0 = 0, tpi = 0;
        char msg[kMsg];
        EXPECT_EQ(a.shape_status[i], (fast ? vorn_fast_compute_shape : vorn_compute_shape)(p, n, kRho, &z, &t0, &tpi,
                                                                                          kMsg, msg));
        EXPECT_EQ(std::memcmp(&a.z_shift[i], &z, sizeof z), 0);
        EXPECT_EQ(std::memcmp(&a.r0[i], &t0, sizeof z), 0);
        EXPECT_EQ(std::memcmp(&a.rpi[i], &tpi, sizeof z), 0);
        EXPECT_EQ(text(&a.shape_msg[i * kMsg]), text(msg));
        std::vector<double> r(kGrid);
        EXPECT_EQ(a.grid_status[i], (fast ? vorn_fast_compute_radius_grid : vorn_compute_radius_grid)(
                                        p, n, kGrid, r.data(), &z, kMsg, msg));
        EXPECT_EQ(std::memcmp(&a.r[i * kGrid], r.data(), sizeof(double) * kGrid), 0);
        EXPECT_EQ(std::memcmp(&a.grid_z_shift[i], &z, sizeof z), 0);
        EXPECT_EQ(text(&a.grid_msg[i * kMsg]), text(msg));
        int found = 0;
        double zn = 0, rn = 0;
        EXPECT_EQ(a.neck_status[i], vorn_compute_neck(p, n, &zn, &rn, &found));
        EXPECT_EQ(a.neck_found[i], found);
        EXPECT_EQ(std::memcmp(&a.z_neck[i], &zn, sizeof z), 0);
        EXPECT_EQ(std::memcmp(&a.r_neck[i], &rn, sizeof z), 0);
        vorn_observables_t o;
        EXPECT_EQ(a.observables_status[i], vorn_compute_observables(p, n, 236.0, &o, kMsg, msg));
        EXPECT_EQ(std::memcmp(&a.observables[i], &o, sizeof o), 0);
        EXPECT_EQ(text(&a.observables_msg[i * kMsg]), text(msg));
    }
}

TEST(Batch, EveryOutputAsTheSingleEntriesGiveIt) {
    const block b = padded(kShapes);
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        batch_arrays a(kShapes.size());
        const vorn_batch_outputs_t out = a.outputs();
        char msg[kMsg];
        ASSERT_EQ(vorn_compute_batch(b.values.data(), static_cast<int>(kShapes.size()), b.stride, b.lengths.data(),
                                     kGrid, kRho, 236.0, fast ? 1 : 0, &out, kMsg, msg),
                  0);
        EXPECT_STREQ(msg, "");
        expect_single_entries(a, kShapes, fast);
    }
}

TEST(Batch, GroupsWithoutStatusAreSkippedAndAbsentArraysNotWritten) {
    // Only the radius grid, without its z_shift or messages; the neck alone.
    const std::vector<std::vector<double>> shapes = {{1.8, 0.08, 0.22}, {2.0, 0.1, 0.6}};
    const block b = padded(shapes);
    batch_arrays a(shapes.size());
    vorn_batch_outputs_t out{};
    out.grid_status = a.grid_status.data();
    out.r = a.r.data();
    out.neck_status = a.neck_status.data();
    out.z_neck = a.z_neck.data();
    ASSERT_EQ(vorn_compute_batch(b.values.data(), 2, b.stride, nullptr, kGrid, 0, 236.0, 0, &out, 0, nullptr), 0);
    EXPECT_EQ(a.shape_status, std::vector<int>(2, -1));
    EXPECT_EQ(a.observables_status, std::vector<int>(2, -1));
    EXPECT_EQ(a.grid_status, std::vector<int>(2, 0));
    EXPECT_EQ(a.neck_status, std::vector<int>(2, 0));
    EXPECT_NE(a.r[0], kSentinelDouble);
    EXPECT_NE(a.z_neck[1], kSentinelDouble);
    EXPECT_EQ(a.grid_z_shift[0], kSentinelDouble);
    EXPECT_EQ(a.r_neck[0], kSentinelDouble);
}

TEST(Batch, BadCountsZeroEveryOutputAndSaySo) {
    const block b = padded(kShapes);
    const int n = static_cast<int>(kShapes.size());
    std::vector<int> too_long = b.lengths;
    too_long[3] = b.stride + 1;
    struct bad_case {
        int n_shapes, stride;
        const int *lengths;
        int n_grid, n_rho;
        const char *message;
    };
    const std::vector<bad_case> cases = {
        {n, b.stride, b.lengths.data(), 1, kRho, "n_grid must be >= 2"},
        {n, b.stride, b.lengths.data(), kGrid, 1, "n_rho_grid must be >= 2"},
        {n, -1, nullptr, kGrid, kRho, "stride must be >= 0"},
        {n, b.stride, too_long.data(), kGrid, kRho, "n_params[i] must lie between 0 and stride"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.message);
        batch_arrays a(kShapes.size());
        const vorn_batch_outputs_t out = a.outputs();
        char msg[kMsg];
        EXPECT_EQ(vorn_compute_batch(b.values.data(), c.n_shapes, c.stride, c.lengths, c.n_grid, c.n_rho, 236.0, 0,
                                     &out, kMsg, msg),
                  5);
        EXPECT_STREQ(msg, c.message);
        EXPECT_EQ(a.shape_status, std::vector<int>(kShapes.size(), 0));
        EXPECT_EQ(a.z_neck, std::vector<double>(kShapes.size(), 0.0));
        EXPECT_EQ(text(&a.observables_msg[2 * kMsg]), "");
        EXPECT_EQ(a.observables[1].volume, 0.0);
        if (c.n_grid > 0) {
            EXPECT_EQ(a.r[5], 0.0);
        }
    }
    // A refused batch whose caller asked for no message arrays writes none
    // (it once zeroed them through their null pointers).
    batch_arrays a(kShapes.size());
    vorn_batch_outputs_t grid_only{};
    grid_only.grid_status = a.grid_status.data();
    char msg[kMsg];
    EXPECT_EQ(vorn_compute_batch(b.values.data(), n, b.stride, nullptr, 1, kRho, 236.0, 0, &grid_only, kMsg, msg), 5);
    EXPECT_STREQ(msg, "n_grid must be >= 2");
    EXPECT_EQ(a.grid_status, std::vector<int>(kShapes.size(), 0));
    EXPECT_EQ(vorn_compute_batch(nullptr, -1, 0, nullptr, kGrid, kRho, 236.0, 0, nullptr, kMsg, msg), 5);
    EXPECT_STREQ(msg, "n_shapes must be >= 0");
    EXPECT_EQ(vorn_compute_batch(nullptr, 0, 0, nullptr, kGrid, kRho, 236.0, 0, nullptr, kMsg, msg), 0);
}

TEST(Batch, CoreEntryRefusesSpansShorterThanTheBatch) {
    const block b = padded(kShapes);
    batch_arrays a(kShapes.size());
    const vorn_batch_outputs_t out = a.outputs();
    std::int32_t status = -1;
    std::vector<char> msg(64, 'Z');
    const std::span<const double> short_params(b.values.data(), b.values.size() - 1);
    vpm::compute_vorn_batch_s(short_params, static_cast<std::int32_t>(kShapes.size()), b.stride, {}, kGrid, kRho,
                              236.0, false, out, kMsg, status, msg);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(std::string(msg.begin(), msg.end()), stored("params or n_params shorter than n_shapes vectors", 64));
    EXPECT_EQ(a.grid_status, std::vector<int>(kShapes.size(), 0));
    vpm::compute_vorn_batch_s(b.values, static_cast<std::int32_t>(kShapes.size()), b.stride,
                              std::span<const std::int32_t>(b.lengths.data(), b.lengths.size()), kGrid, kRho, 236.0,
                              false, out, kMsg, status, msg);
    EXPECT_EQ(status, 0);
    expect_single_entries(a, kShapes, false);
}

}  // namespace
