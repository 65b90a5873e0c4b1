#include "memory.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vorn_parameterization_mod {

out_of_memory_t::out_of_memory_t(std::size_t bytes, request_site_t where) noexcept {
    std::snprintf(text_.data(), text_.size(),
                  "vorn_parameterization: out of memory: %zu bytes requested at %s:%u in %s",
                  bytes, where.file, where.line, where.function);
}

const char *out_of_memory_t::what() const noexcept { return text_.data(); }

namespace detail {

namespace {

[[noreturn]] void report_exhaustion(std::size_t count, request_site_t where) {
    // A request too large to express in bytes is reported as the largest size.
    const std::size_t bytes = count > std::numeric_limits<std::size_t>::max() / sizeof(double)
                                  ? std::numeric_limits<std::size_t>::max()
                                  : count * sizeof(double);
    throw out_of_memory_t(bytes, where);
}

}  // namespace

double *allocate_doubles(std::size_t count, request_site_t where) {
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

}  // namespace detail

}  // namespace vorn_parameterization_mod
