// Uses both headers of the installed package: the C entries and the C++ core.
#include <vorn_parameterization.h>
#include <vorn_parameterization.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main()
{
    check(std::strcmp(VORN_PARAMETERIZATION_VERSION_STRING, VORN_EXPECTED_VERSION) == 0,
          "header version matches the build");
    check(std::strcmp(VORN_PACKAGE_VERSION, VORN_EXPECTED_VERSION) == 0,
          "package version matches the build");

    // C++ core: a2 of (1.5, 0, 0.75) is 0.75/3.
    const std::vector<double> params = {1.5, 0.0, 0.75};
    check(vorn_parameterization_mod::compute_vorn_a2_f(params) == 0.25, "core a2");

    // C entry: the unit sphere has R = 1 at every angle, both tips exactly.
    const double sphere[] = {1.0};
    std::array<double, 5> r{};
    double z_shift = -1.0;
    char msg[VORN_MESSAGE_CAPACITY + 1] = "x";
    const int status = vorn_compute_radius_grid(sphere, 1, 5, r.data(), &z_shift, sizeof msg, msg);
    check(status == VORN_STATUS_OK, "radius grid status");
    check(msg[0] == '\0', "empty message on success");
    check(z_shift == 0.0 && r[0] == 1.0 && r[4] == 1.0, "tips of the unit sphere");
    check(std::abs(r[2] - 1.0) < 1e-12, "equator of the unit sphere");

    if (failures == 0) {
        std::printf("ok (vorn_parameterization %s)\n", VORN_PACKAGE_VERSION);
    }
    return failures == 0 ? 0 : 1;
}
