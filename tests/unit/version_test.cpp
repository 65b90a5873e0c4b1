// The version the library reports at run time: the C entry and the core
// procedure agree with each other and with the header the tests were built
// against (the tests are built in the same tree as the library).
#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

namespace vpm = vorn_parameterization_mod;

TEST(LibraryVersion, CoreAndCEntryReportTheHeaderVersion) {
    std::int32_t major = -1;
    std::int32_t minor = -1;
    std::int32_t patch = -1;
    vpm::get_vorn_library_version_s(major, minor, patch);
    EXPECT_EQ(major, VORN_PARAMETERIZATION_VERSION_MAJOR);
    EXPECT_EQ(minor, VORN_PARAMETERIZATION_VERSION_MINOR);
    EXPECT_EQ(patch, VORN_PARAMETERIZATION_VERSION_PATCH);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              VORN_PARAMETERIZATION_VERSION_STRING);

    int c_parts[3] = {-1, -1, -1};
    EXPECT_EQ(vorn_library_version(&c_parts[0], &c_parts[1], &c_parts[2]), VORN_STATUS_OK);
    EXPECT_EQ(c_parts[0], major);
    EXPECT_EQ(c_parts[1], minor);
    EXPECT_EQ(c_parts[2], patch);
}

TEST(LibraryVersion, CEntryWritesOnlyTheRequestedParts) {
    int patch = -1;
    EXPECT_EQ(vorn_library_version(nullptr, nullptr, &patch), VORN_STATUS_OK);
    EXPECT_EQ(patch, VORN_PARAMETERIZATION_VERSION_PATCH);
    EXPECT_EQ(vorn_library_version(nullptr, nullptr, nullptr), VORN_STATUS_OK);
}

}  // namespace
