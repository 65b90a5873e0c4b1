#include "memory.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vorn_parameterization_mod::detail {

namespace {

[[noreturn]] void report_exhaustion(std::size_t count, request_site_t where) noexcept {
    // A request too large to express in bytes is reported as the largest size.
    const std::size_t bytes = count > std::numeric_limits<std::size_t>::max() / sizeof(double)
                                  ? std::numeric_limits<std::size_t>::max()
                                  : count * sizeof(double);
    std::fprintf(stderr,
                 "vorn_parameterization: out of memory: %zu bytes requested at %s:%u in %s\n",
                 bytes, where.file, where.line,
                 where.function);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

double *allocate_doubles(std::size_t count, request_site_t where) noexcept {
    if (count == 0) {
        return nullptr;
    }
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(double)) {
        report_exhaustion(count, where);
    }
    void *storage = std::malloc(count * sizeof(double));
    if (storage == nullptr) {
        report_exhaustion(count, where);
    }
    return static_cast<double *>(storage);
}

void release_doubles(double *storage) noexcept { std::free(storage); }

}  // namespace vorn_parameterization_mod::detail
