// What a scan needs in memory, checked before it starts.  A large radius
// grid (--n-grid 1000000) costs tens of megabytes per point in flight: the
// radii, their text and the library's work arrays.  Without a bound, a
// machine with many cores was asked for tens of gigabytes and the kernel's
// out-of-memory killer ended the run; now the tool lowers the thread count,
// saying so, or refuses a request that does not fit on one thread.
#ifndef VORN_TOOL_SCAN_MEMORY_HPP
#define VORN_TOOL_SCAN_MEMORY_HPP

#include "scan/definition.hpp"
#include "scan/output.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vorn_tool {

// Bytes one computed point holds until it is written: its results and, for
// text outputs, its line (bounded from above).
std::int64_t point_bytes(const scan_definition_t &def);

// Bytes of results a chunk may hold, and all chunks waiting for the writer.
inline constexpr std::int64_t chunk_budget = 4 << 20;
inline constexpr std::int64_t in_flight_budget = 256 << 20;

// Chunks held at once by `threads` threads (computed ahead of the writer):
// four per thread, fewer when their points are large, never fewer than one
// per thread and one more.
std::int64_t held_chunks(std::int64_t threads, std::int64_t chunk_bytes);

// The estimated peak memory of the scan on `threads` threads, in bytes.
std::int64_t scan_memory(const scan_definition_t &def, std::int64_t threads, bool plot);

// The memory this process may still take: MemAvailable of /proc/meminfo,
// lowered to what the memory cgroup's limit leaves; nothing when unknown.
std::optional<std::int64_t> available_memory();

// The thread count to run with: `threads`, or fewer (with a note on standard
// error) when their need exceeds `available`; throws usage_error when not
// even one thread fits.
int fit_threads_to_memory(const scan_definition_t &def, int threads, bool plot, std::optional<std::int64_t> available);

// Disk space, checked as memory is: an output that would fill its file
// system is refused before it is created (usage_error), rather than failing
// hours later on a full disk.  `need` is the bytes the output will still
// take on the disk; the room is what its file system leaves to this user
// (statvfs f_bavail).  Nothing is checked where the room is unknown.  The
// refusal names `shown` when given (the file a merge builds under another name).
void check_disk_space(const std::string &output, std::uint64_t need, const std::string &shown = "");

// An estimate of bytes made in floating point (products of sizes that may
// exceed 64 bits), as the bytes check_disk_space takes, saturated far below
// the top of the range.
std::uint64_t estimated_bytes(double bytes);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_MEMORY_HPP
