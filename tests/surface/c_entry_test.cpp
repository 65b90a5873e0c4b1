// vorn_analyse_surface: the C entry gives the C++ core's JSON, answers a size
// query, refuses a short buffer and bad inputs with the library's statuses
// and zeroed outputs.
#include "surface_test_support.hpp"

#include <vorn_surface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace surface_test;

// Keeps one sampled grid in two forms, the C++ core's surface and the flat arrays the C entry
// takes, so both analyse the same numbers. double_well fills the two from a single sampling, and
// analyse hands the flat arrays to the C entry. The tests compare the two JSON texts, then check
// status, size and message when a call is refused.
struct c_surface_t {
    std::vector<int> sizes;
    std::vector<double> values;
    std::vector<double> energy;
    vorn_surface_mod::surface_t core;
};

c_surface_t double_well()
{
    c_surface_t c;
    // The 0.1 x tilt makes the wells unequal: at y = 0 the energy is -0.1 at x = -1 and +0.1 at x
    // = 1.
    c.core = sample({{"x", -2, 2, 41}, {"y", -1, 1, 21}}, [](const std::vector<double> &p) {
        return (p[0] * p[0] - 1) * (p[0] * p[0] - 1) + 0.1 * p[0] + p[1] * p[1];
    });
    // Axis values lie end to end in axis order, 41 for x then 21 for y; sizes tells where each
    // axis ends.
    for (const auto &axis : c.core.axis_values) {
        c.sizes.push_back(static_cast<int>(axis.size()));
        c.values.insert(c.values.end(), axis.begin(), axis.end());
    }
    c.energy = c.core.energy;
    return c;
}

// `msg` must have room for the 257 characters passed below.
int analyse(const c_surface_t &c, char *json, long long len, long long *size, char *msg)
{
    return vorn_analyse_surface(2, c.sizes.data(), c.values.data(), "x,y", c.energy.data(), nullptr, nullptr, nullptr,
                                nullptr, nullptr, json, len, size, 257, msg);
}

TEST(SurfaceCEntry, SizeQueryThenTheCoreJson)
{
    const c_surface_t c = double_well();
    long long size = -1;
    char msg[257];
    ASSERT_EQ(analyse(c, nullptr, 0, &size, msg), 0) << msg;
    ASSERT_GT(size, 1);
    std::string json(static_cast<std::size_t>(size), 'x');
    ASSERT_EQ(analyse(c, json.data(), size, &size, msg), 0) << msg;
    // The reported size counts one byte beyond the text, dropped here before comparing.
    json.resize(static_cast<std::size_t>(size - 1));
    EXPECT_EQ(json, vorn_surface_mod::analysis_json(c.core, vorn_surface_mod::analyse_surface(c.core, {})));
    EXPECT_NE(json.find("\"minima\": ["), std::string::npos);
    EXPECT_NE(json.find("\"coords\": {\"x\": "), std::string::npos);
}

TEST(SurfaceCEntry, ShortBufferIsStatus5WithTheSizeNeeded)
{
    const c_surface_t c = double_well();
    long long size = 0;
    char msg[257];
    std::string json(16, 'x');
    EXPECT_EQ(analyse(c, json.data(), 16, &size, msg), 5);
    EXPECT_GT(size, 16);
    // The whole buffer is zeroed, with no truncated JSON left in it.
    EXPECT_EQ(json, std::string(16, '\0'));
    EXPECT_NE(std::string(msg).find("json_len 16"), std::string::npos);
}

TEST(SurfaceCEntry, BadInputsAreStatus3)
{
    c_surface_t c = double_well();
    // Starts nonzero so that the zero expected below proves the entry wrote it.
    long long size = 7;
    char msg[257];
    // Names for three axes on a two-axis grid.
    EXPECT_EQ(vorn_analyse_surface(2, c.sizes.data(), c.values.data(), "x,y,z", c.energy.data(), nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, 0, &size, 257, msg),
              3);
    EXPECT_EQ(size, 0);
    EXPECT_NE(std::string(msg).find("3 axes"), std::string::npos);
    EXPECT_EQ(vorn_analyse_surface(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, &size, 257, msg),
              3);
    // The grid is still valid here, so the refusal comes from the options.
    vorn_surface_options_t o{7, 0.3, 0, 0.0, 0.0};
    EXPECT_EQ(vorn_analyse_surface(2, c.sizes.data(), c.values.data(), "x,y", c.energy.data(), nullptr, nullptr,
                                   nullptr, nullptr, &o, nullptr, 0, &size, 257, msg),
              3);
    // This spoils the grid for any later call, so it comes last.
    c.values[1] = c.values[0];  // an axis not increasing
    EXPECT_EQ(analyse(c, nullptr, 0, &size, msg), 3);
}

}  // namespace
