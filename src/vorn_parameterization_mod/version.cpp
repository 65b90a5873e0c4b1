// The version of the library actually loaded, as opposed to the version
// macros a caller was compiled against: a program can compare the two and
// refuse a mismatched major version.  The build passes the project version
// (CMakeLists.txt) in as VORN_BUILD_VERSION_*; the checks below keep it, the
// header macros and the shared object's SONAME from drifting apart.
#include <vorn_parameterization.hpp>

#include <cstdint>

#if !defined(VORN_BUILD_VERSION_MAJOR) || !defined(VORN_BUILD_VERSION_MINOR) || \
    !defined(VORN_BUILD_VERSION_PATCH)
#error "the build must define VORN_BUILD_VERSION_MAJOR, _MINOR and _PATCH (src/CMakeLists.txt)"
#endif

static_assert(VORN_BUILD_VERSION_MAJOR == VORN_PARAMETERIZATION_VERSION_MAJOR &&
                  VORN_BUILD_VERSION_MINOR == VORN_PARAMETERIZATION_VERSION_MINOR &&
                  VORN_BUILD_VERSION_PATCH == VORN_PARAMETERIZATION_VERSION_PATCH,
              "the project version in CMakeLists.txt and the version macros of "
              "vorn_parameterization.h differ: bump both");

namespace vorn_parameterization_mod {

void get_vorn_library_version_s(std::int32_t &major, std::int32_t &minor,
                                std::int32_t &patch) noexcept {
    major = VORN_PARAMETERIZATION_VERSION_MAJOR;
    minor = VORN_PARAMETERIZATION_VERSION_MINOR;
    patch = VORN_PARAMETERIZATION_VERSION_PATCH;
}

}  // namespace vorn_parameterization_mod
