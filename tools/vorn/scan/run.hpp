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

// The work as one sequence of positions 0 .. size-1 over the runs of `todo`
// (which must outlive it): position p is the p-th point still to compute.
class work_t {
public:
    explicit work_t(const std::vector<index_range_t> &todo);
    [[nodiscard]] std::int64_t size() const { return size_; }
    [[nodiscard]] std::int64_t point(std::int64_t position) const;

private:
    const std::vector<index_range_t> &todo_;
    std::vector<std::int64_t> starts_;
    std::int64_t size_ = 0;
};

// Points per chunk when `threads` threads share `work_size` points of
// `point_bytes` each (point_bytes in memory.hpp): enough chunks per thread
// to balance shapes of unequal cost, few enough that handing them out costs
// nothing, and no more points than fit the chunk budget (large radius grids
// go one point per chunk).
std::int64_t chunk_points_for(std::int64_t work_size, std::int64_t threads, std::int64_t point_bytes);

// The results of positions [first, min(last, work.size())), not yet rendered.
chunk_t compute_chunk(const scan_definition_t &def, const work_t &work, std::int64_t first, std::int64_t last);

// Computes the points of `todo` in order, hands every chunk to sink.write and
// then to `observe` (both on the calling thread).  A failure of any thread
// stops the others and is rethrown here.
void run_scan_points(const scan_definition_t &def, const std::vector<index_range_t> &todo, scan_sink_t &sink,
                     const run_settings_t &settings, const std::function<void(const chunk_t &)> &observe);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_RUN_HPP
