// Heap exhaustion under a real allocation limit: a request the system
// refuses makes the C entries return VORN_STATUS_NO_MEMORY with the
// diagnostic (the byte count and the place of the request) as message and
// every output zero, vorn_a2 and vorn_z_shift return NaN, and the C++ owned
// array throws out_of_memory_t with the same text; the process lives on and
// writes nothing to stderr.
//
// Each test lowers RLIMIT_AS in a child only (threadsafe style: the child is
// a fresh run of this binary), to the child's current address space plus
// kHeadroom, so that a request of many GiB fails at once without any memory
// being touched.  The child checks the outcome itself and exits 0 when it
// holds, or with a line on stderr naming what did not.  The C entries are
// called with n_params = INT32_MAX over a small buffer: each copies params
// into an owned array of n_params doubles before it reads a single value, so
// the allocation fails before any caller memory beyond the buffer could be
// read, and the outputs (n_z = 2 or n_thetas = 1 values) lie inside the
// caller's buffers.  (The interposed allocator of tests/alloc refuses every
// single request of every entry in turn; this test is the system's limit.)
//
// Sanitizer builds (VORN_SANITIZE=address or thread) reserve terabytes of
// shadow memory, which no address-space limit leaves room for, and replace
// malloc; the tests are skipped there.
#include "profile_test_support.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <regex>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VORN_TEST_UNDER_SANITIZER 1
#endif
#endif

namespace {

namespace vpm = vorn_parameterization_mod;

constexpr std::uint64_t kHeadroom = 512ull << 20;  // 512 MiB above current use

// INT32_MAX doubles.
constexpr const char *kHugeCopyBytes = "17179869176";

// Address space of this process now, from /proc/self/statm (pages).
std::uint64_t current_address_space() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// In the child: no core file, and an address space of current use + headroom.
// Terminates the child with exit code 2 when the limit cannot be set.
void limit_address_space_or_exit() {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const std::uint64_t used = current_address_space();
    const rlimit as{static_cast<rlim_t>(used + kHeadroom), static_cast<rlim_t>(used + kHeadroom)};
    if (used == 0 || setrlimit(RLIMIT_AS, &as) != 0) {
        std::fputs("test setup: could not lower RLIMIT_AS\n", stderr);
        std::_Exit(2);
    }
}

// The child's verdict: exit 0 when `holds`, else the reason on stderr and exit 1.
void require(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::_Exit(1);
    }
}

// One line that says "out of memory", carries the byte count and names the
// place of the request (a source file, then each fragment of `place`).
bool is_diagnostic(const std::string &line, const std::string &bytes,
                   const std::vector<std::string> &place = {}) {
    if (line.find('\n') != std::string::npos || line.find("out of memory") == std::string::npos) {
        return false;
    }
    if (!std::regex_search(line, std::regex("(^|[^0-9])" + bytes + " bytes"))) return false;
    if (!std::regex_search(line, std::regex(R"([A-Za-z0-9_./-]+\.(c|cc|cpp|cxx|h|hpp)\b)"))) return false;
    return std::all_of(place.begin(), place.end(),
                       [&](const std::string &fragment) { return line.find(fragment) != std::string::npos; });
}

class AllocationLimitTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef VORN_TEST_UNDER_SANITIZER
        GTEST_SKIP() << "sanitizer runtimes reserve more address space than RLIMIT_AS allows";
#endif
        saved_style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

private:
    std::string saved_style_ = GTEST_FLAG_GET(death_test_style);
};

// The child's side of each test: lower the limit, make the request, check.
void child_vorn_a2_and_z_shift_huge() {
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    require(std::isnan(vorn_a2(params, INT32_MAX)), "vorn_a2 is not NaN");
    require(std::isnan(vorn_z_shift(params, INT32_MAX)), "vorn_z_shift is not NaN");
    std::_Exit(0);
}

// n_z = 2: the two values of each output are zeroed, then params is copied
// (n_params >= 1 passes the check) and the copy fails.
void child_rho_profile_huge() {
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    double z[2] = {1, 1}, rho[2] = {1, 1}, drho[2] = {1, 1};
    char msg[VORN_MESSAGE_CAPACITY + 1];
    const int status = vorn_compute_rho_profile(params, INT32_MAX, 2, z, rho, drho, sizeof msg, msg);
    require(status == VORN_STATUS_NO_MEMORY, "status is not VORN_STATUS_NO_MEMORY");
    require(is_diagnostic(msg, kHugeCopyBytes, {"entries.cpp"}), msg);
    for (const double v : {z[0], z[1], rho[0], rho[1], drho[0], drho[1]}) require(v == 0.0, "an output is not zero");
    std::_Exit(0);
}

// n_thetas = 1: r[0] and dr_dtheta[0] are zeroed, then the copies fail.
void child_radius_at_thetas_huge() {
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    const double thetas[1] = {0.5};
    double r[1] = {1}, dr[1] = {1};
    for (auto entry : {vorn_compute_radius_and_derivative_at_thetas,
                       vorn_fast_compute_radius_and_derivative_at_thetas}) {
        require(entry(params, INT32_MAX, thetas, 1, r, dr, 0.0) == VORN_STATUS_NO_MEMORY,
                "status is not VORN_STATUS_NO_MEMORY");
        require(r[0] == 0.0 && dr[0] == 0.0, "an output is not zero");
    }
    std::_Exit(0);
}

// The C++ owned array with an explicit request site: out_of_memory_t.
void child_owned_array_given_site() {
    limit_address_space_or_exit();
    const vpm::request_site_t site{"probe_site_file.cpp", 4242, "probe_site_function"};
    try {
        vpm::double_array_t a(std::size_t{1} << 31, site);
        require(false, "the request succeeded");
    } catch (const vpm::out_of_memory_t &failure) {
        require(is_diagnostic(failure.what(), "17179869184",
                              {"probe_site_file.cpp:4242", "probe_site_function"}),
                failure.what());
    }
    std::_Exit(0);
}

// The C++ owned array with its default request site, which captures the
// caller's position: this file.
void child_owned_array_default_site() {
    limit_address_space_or_exit();
    try {
        vpm::double_array_t a(std::size_t{3} << 30);
        require(false, "the request succeeded");
    } catch (const std::bad_alloc &failure) {
        require(is_diagnostic(failure.what(), "25769803776", {"allocation_limit_test.cpp"}),
                failure.what());
    }
    std::_Exit(0);
}

// Control: under the same limit the entries run normally, also with a 64 MiB
// copy, so the failures come from the size of the request.
void child_within_limit() {
    std::vector<double> big(std::size_t{8} << 20, 0.0);  // 64 MiB, before the limit
    big[0] = 1.0;
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    require(vorn_a2(params, 4) == 0.2 / 3.0, "vorn_a2 of a small vector");
    require(!std::isnan(vorn_a2(big.data(), static_cast<int>(big.size()))), "vorn_a2 of 64 MiB");
    double r[1], dr[1];
    const double theta = 0.5;
    require(vorn_compute_radius_and_derivative_at_thetas(params, 4, &theta, 1, r, dr, 0.0) == 0,
            "radius at one angle");
    std::_Exit(0);
}

// Every child ends with exit code 0 and leaves stderr empty: nothing aborts,
// nothing is printed.
TEST_F(AllocationLimitTest, ValueEntriesReturnNaN) {
    EXPECT_EXIT(child_vorn_a2_and_z_shift_huge(), testing::ExitedWithCode(0), "^$");
}

TEST_F(AllocationLimitTest, RhoProfileReturnsStatus6WithTheDiagnosticAndZeros) {
    EXPECT_EXIT(child_rho_profile_huge(), testing::ExitedWithCode(0), "^$");
}

TEST_F(AllocationLimitTest, RadiusAtThetasReturnsStatus6WithZeros) {
    EXPECT_EXIT(child_radius_at_thetas_huge(), testing::ExitedWithCode(0), "^$");
}

TEST_F(AllocationLimitTest, OwnedArrayThrowsNamingTheGivenRequestSite) {
    // File, line and function all reach the diagnostic, with 8 bytes per double.
    EXPECT_EXIT(child_owned_array_given_site(), testing::ExitedWithCode(0), "^$");
}

TEST_F(AllocationLimitTest, OwnedArrayDefaultSiteIsTheCaller) {
    EXPECT_EXIT(child_owned_array_default_site(), testing::ExitedWithCode(0), "^$");
}

TEST_F(AllocationLimitTest, RequestsWithinTheLimitSucceed) {
    EXPECT_EXIT(child_within_limit(), testing::ExitedWithCode(0), "^$");
}

// A count too large to express in bytes fails before any system call, so it
// needs no limit: the largest size is reported.
TEST(AllocationLimit, UnrepresentableSizeThrowsWithTheLargestByteCount) {
    try {
        vpm::double_array_t a(std::numeric_limits<std::size_t>::max() / 4);
        FAIL() << "the request succeeded";
    } catch (const vpm::out_of_memory_t &failure) {
        EXPECT_TRUE(is_diagnostic(failure.what(), std::to_string(std::numeric_limits<std::size_t>::max())))
            << failure.what();
    }
}

}  // namespace
