// Fatal allocation failure: a failed heap request terminates the
// process with one diagnostic line on stderr that names the place of the
// request and the number of bytes requested; the entry does not return.
//
// Each death test lowers RLIMIT_AS in the child only (threadsafe style: the
// child is a fresh run of this binary), to the child's current address space
// plus kHeadroom, so that a request of many GiB fails at once without any
// memory being touched.  The C entries are called with n_params = INT32_MAX
// over a small buffer: each copies params into an owned array of n_params
// doubles before it reads a single value, so the allocation fails before any
// caller memory beyond the buffer could be read, and the outputs zeroed first
// (none for vorn_a2 and vorn_z_shift, n_z = 2 or n_thetas = 1 values for the
// other two) lie inside the caller's buffers.
//
// Sanitizer builds (VORN_SANITIZE=address or thread) reserve terabytes of
// shadow memory, which no address-space limit leaves room for, and replace
// malloc; the tests are skipped there.
#include "profile_test_support.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
// Terminates the child with exit code 0 (a test failure, as the predicate
// demands abnormal termination) when the limit cannot be set.
void limit_address_space_or_exit() {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const std::uint64_t used = current_address_space();
    const rlimit as{static_cast<rlim_t>(used + kHeadroom), static_cast<rlim_t>(used + kHeadroom)};
    if (used == 0 || setrlimit(RLIMIT_AS, &as) != 0) {
        std::fputs("test setup: could not lower RLIMIT_AS\n", stderr);
        std::_Exit(0);
    }
}

// The process did not end with exit code 0 (abort, a signal, or exit(n != 0)).
bool terminated_abnormally(int wait_status) {
    return !(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
}

// stderr holds exactly one line, which says "out of memory", carries the byte
// count and names the place of the request; `place` lists further fragments
// (a file name, a line, a function) the line must contain.
class diagnostic_matcher : public testing::MatcherInterface<const std::string &> {
public:
    diagnostic_matcher(std::string bytes, std::vector<std::string> place)
        : bytes_(std::move(bytes)), place_(std::move(place)) {}

    bool MatchAndExplain(const std::string &err, testing::MatchResultListener *listener) const override {
        const auto newline = err.find('\n');
        if (newline == std::string::npos || newline + 1 != err.size()) {
            *listener << "stderr is not exactly one line";
            return false;
        }
        const std::string line = err.substr(0, newline);
        if (!std::regex_search(line, std::regex("out of memory", std::regex::icase))) {
            *listener << "the line does not say \"out of memory\"";
            return false;
        }
        if (!std::regex_search(line, std::regex("(^|[^0-9])" + bytes_ + "([^0-9]|$)"))) {
            *listener << "the line does not carry the byte count " << bytes_;
            return false;
        }
        if (!std::regex_search(line, std::regex(R"([A-Za-z0-9_./-]+\.(c|cc|cpp|cxx|h|hpp)\b)"))) {
            *listener << "the line names no source file";
            return false;
        }
        for (const std::string &fragment : place_) {
            if (line.find(fragment) == std::string::npos) {
                *listener << "the line does not contain \"" << fragment << "\"";
                return false;
            }
        }
        return true;
    }
    void DescribeTo(std::ostream *os) const override {
        *os << "one line with \"out of memory\", " << bytes_ << " and a source file name";
        for (const std::string &fragment : place_) *os << ", \"" << fragment << "\"";
    }

private:
    std::string bytes_;
    std::vector<std::string> place_;
};

testing::Matcher<const std::string &> diagnostic(std::string bytes,
                                                 std::vector<std::string> place = {}) {
    return testing::MakeMatcher(new diagnostic_matcher(std::move(bytes), std::move(place)));
}

class AllocationDeathTest : public testing::Test {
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

// The child's side of each death test: lower the limit, make the request,
// and exit 0 should the call ever return.
void child_vorn_a2_huge() {
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    volatile double sink = vorn_a2(params, INT32_MAX);
    (void)sink;
    std::_Exit(0);
}

void child_vorn_z_shift_huge() {
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    volatile double sink = vorn_z_shift(params, INT32_MAX);
    (void)sink;
    std::_Exit(0);
}

// n_z = 2: the two values of each output are zeroed, then params is copied
// (n_params >= 1 passes the check) and the copy fails.
void child_rho_profile_huge() {
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    double z[2], rho[2], drho[2];
    char msg[64];
    volatile int sink = vorn_compute_rho_profile(params, INT32_MAX, 2, z, rho, drho, 64, msg);
    (void)sink;
    std::_Exit(0);
}

// n_thetas = 1: r[0] and dr_dtheta[0] are zeroed, then the copies fail.
void child_radius_at_thetas_huge() {
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    const double thetas[1] = {0.5};
    double r[1], dr[1];
    volatile int sink =
        vorn_compute_radius_and_derivative_at_thetas(params, INT32_MAX, thetas, 1, r, dr, 0.0);
    (void)sink;
    std::_Exit(0);
}

// The C++ owned array with an explicit request site.
void child_owned_array_given_site() {
    limit_address_space_or_exit();
    const vpm::request_site_t site{"probe_site_file.cpp", 4242, "probe_site_function"};
    vpm::double_array_t a(std::size_t{1} << 31, site);
    volatile double sink = a.size() != 0 ? a[0] : 0.0;
    (void)sink;
    std::_Exit(0);
}

// The C++ owned array with its default request site, which captures the
// caller's position: this file.
void child_owned_array_default_site() {
    limit_address_space_or_exit();
    vpm::double_array_t a(std::size_t{3} << 30);
    volatile double sink = a.size() != 0 ? a[0] : 0.0;
    (void)sink;
    std::_Exit(0);
}

// Control: under the same limit the entries run normally, also with a 64 MiB
// copy, so the deaths come from the size of the request.  Exit codes above 0
// tell which step went wrong.
void child_within_limit() {
    std::vector<double> big(std::size_t{8} << 20, 0.0);  // 64 MiB, before the limit
    big[0] = 1.0;
    limit_address_space_or_exit();
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    if (vorn_a2(params, 4) != 0.2 / 3.0) std::_Exit(3);
    volatile double sink = vorn_a2(big.data(), static_cast<int>(big.size()));
    (void)sink;
    double r[1], dr[1];
    const double theta = 0.5;
    if (vorn_compute_radius_and_derivative_at_thetas(params, 4, &theta, 1, r, dr, 0.0) != 0) {
        std::_Exit(4);
    }
    std::_Exit(0);
}

TEST_F(AllocationDeathTest, VornA2HugeCopyIsFatalWithItsByteCount) {
    EXPECT_EXIT(child_vorn_a2_huge(), terminated_abnormally, diagnostic(kHugeCopyBytes));
}

TEST_F(AllocationDeathTest, VornZShiftHugeCopyIsFatalWithItsByteCount) {
    EXPECT_EXIT(child_vorn_z_shift_huge(), terminated_abnormally, diagnostic(kHugeCopyBytes));
}

TEST_F(AllocationDeathTest, VornRhoProfileHugeParameterCopyIsFatal) {
    EXPECT_EXIT(child_rho_profile_huge(), terminated_abnormally, diagnostic(kHugeCopyBytes));
}

TEST_F(AllocationDeathTest, VornRadiusAtThetasHugeParameterCopyIsFatal) {
    EXPECT_EXIT(child_radius_at_thetas_huge(), terminated_abnormally, diagnostic(kHugeCopyBytes));
}

TEST_F(AllocationDeathTest, OwnedArrayNamesTheGivenRequestSite) {
    // File, line and function all reach the diagnostic, with 8 bytes per double.
    EXPECT_EXIT(child_owned_array_given_site(), terminated_abnormally,
                diagnostic("17179869184", {"probe_site_file.cpp", "4242", "probe_site_function"}));
}

TEST_F(AllocationDeathTest, OwnedArrayDefaultSiteIsTheCaller) {
    EXPECT_EXIT(child_owned_array_default_site(), terminated_abnormally,
                diagnostic("25769803776", {"allocation_death_test.cpp"}));
}

TEST_F(AllocationDeathTest, RequestsWithinTheLimitSucceed) {
    EXPECT_EXIT(child_within_limit(), testing::ExitedWithCode(0), "");
}

}  // namespace
