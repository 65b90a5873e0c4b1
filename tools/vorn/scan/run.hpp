// Computing the points of a scan on a pool of threads.  The library is
// stateless and reentrant, so the tool parallelises over shapes: workers take
// chunks of consecutive points, compute and render them, and one thread
// writes the chunks in scan order.  A point's values depend on nothing but
// the point, so the output is the same for any number of threads.
#ifndef VORN_TOOL_SCAN_RUN_HPP
#define VORN_TOOL_SCAN_RUN_HPP

#include "scan/definition.hpp"
#include "scan/output.hpp"

#include <functional>
#include <vector>

namespace vorn_tool {

struct run_settings_t {
    int threads = 1;
    bool progress = false;     // a progress line on standard error
    std::int64_t total = 0;    // points of the shard, for the progress line
    std::int64_t already = 0;  // of them already in the output
};

// Computes the points of `todo` in order, hands every chunk to sink.write and
// then to `observe` (both on the calling thread).  A failure of any thread
// stops the others and is rethrown here.
void run_scan_points(const scan_definition_t &def, const std::vector<index_range_t> &todo, scan_sink_t &sink,
                     const run_settings_t &settings, const std::function<void(const chunk_t &)> &observe);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_RUN_HPP
