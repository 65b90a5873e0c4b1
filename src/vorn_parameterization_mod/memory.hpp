// The library's single allocation routine.  Heap exhaustion throws
// out_of_memory_t, whose text names the request site and the byte count; the
// C entries catch it and return VORN_STATUS_NO_MEMORY, so the host survives.
#ifndef VORN_PARAMETERIZATION_MEMORY_HPP
#define VORN_PARAMETERIZATION_MEMORY_HPP

#include <vorn_parameterization.hpp>

#include <cstddef>

namespace vorn_parameterization_mod::detail {

// Returns storage for `count` doubles (nullptr when count is 0); throws
// out_of_memory_t when the request cannot be met.
[[nodiscard]] double *allocate_doubles(std::size_t count, request_site_t where);

void release_doubles(double *storage) noexcept;

}  // namespace vorn_parameterization_mod::detail

#endif
