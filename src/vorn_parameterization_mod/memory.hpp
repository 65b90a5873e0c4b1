// The library's single allocation routine.  Heap exhaustion is the one fatal
// path: the request site and byte count go to stderr, then the process ends.
#ifndef VORN_PARAMETERIZATION_MEMORY_HPP
#define VORN_PARAMETERIZATION_MEMORY_HPP

#include <vorn_parameterization.hpp>

#include <cstddef>

namespace vorn_parameterization_mod::detail {

// Returns storage for `count` doubles (nullptr when count is 0); never returns
// on failure.
[[nodiscard]] double *allocate_doubles(std::size_t count, request_site_t where) noexcept;

void release_doubles(double *storage) noexcept;

}  // namespace vorn_parameterization_mod::detail

#endif
