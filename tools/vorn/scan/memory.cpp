#include "scan/memory.hpp"
#include "scan/point.hpp"

#include "common/numbers.hpp"
#include "common/support.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <iostream>
#include <sstream>
#include <string>

namespace vorn_tool {

namespace {

// Upper bounds per value: a double as text with its separator
// ("-1.2345678901234567e-100, "), and the library's work arrays per angle or
// z point of one call (measured: about 11 bytes per sample at 300 000
// angles, each with its z point; twice that for a margin).
constexpr std::int64_t text_bytes_per_value = 28;
constexpr std::int64_t work_bytes_per_sample = 24;
// Everything of a point besides its radius grid: the scalar columns, the
// message, the parameter vector, its line.
constexpr std::int64_t point_overhead_bytes = 8 << 10;
// The library's fixed work per call (the neck's 1001-point grid, tables)
// and the process itself.
constexpr std::int64_t thread_overhead_bytes = 2 << 20;
constexpr std::int64_t process_overhead_bytes = 64 << 20;
// A cell of the colour map: its value, and its share of the SVG.
constexpr std::int64_t plot_bytes_per_point = 8 + 64;
// HDF5's pending block (hdf5.cpp writes every 8 MiB).
constexpr std::int64_t hdf5_block_bytes = 8 << 20;

std::int64_t megabytes(std::int64_t bytes)
{
    return (bytes + (1 << 20) - 1) >> 20;
}

// The first number of a file, or nothing ("max" for no limit, no file).
std::optional<std::int64_t> read_number(const std::string &path)
{
    std::ifstream in(path);
    std::string text;
    if (!(in >> text)) {
        return std::nullopt;
    }
    const auto value = parse_integer(text);
    return value && *value >= 0 ? value : std::nullopt;
}

// MemAvailable in bytes.
std::optional<std::int64_t> meminfo_available()
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("MemAvailable:")) {
            std::istringstream fields(line.substr(13));
            std::int64_t kib = 0;
            if (fields >> kib) {
                return kib * 1024;
            }
        }
    }
    return std::nullopt;
}

// The room a cgroup directory and its ancestors leave: the least of limit
// minus usage over the hierarchy (a parent's limit binds its children).
std::optional<std::int64_t> hierarchy_room(const std::string &root, std::string path, const char *limit_file,
                                           const char *usage_file)
{
    std::optional<std::int64_t> room;
    for (;;) {
        const std::string directory = root + path;
        const auto limit = read_number(directory + "/" + limit_file);
        const auto usage = read_number(directory + "/" + usage_file);
        if (limit && usage) {
            const std::int64_t left = std::max<std::int64_t>(*limit - *usage, 0);
            room = room ? std::min(*room, left) : left;
        }
        if (path.empty() || path == "/") {
            return room;
        }
        path.erase(path.find_last_of('/'));
    }
}

// What the memory cgroup of this process still allows, for cgroup v2
// (memory.max, memory.current) and v1 (memory.limit_in_bytes,
// memory.usage_in_bytes).
std::optional<std::int64_t> cgroup_available()
{
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    std::optional<std::int64_t> room;
    while (std::getline(in, line)) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        std::optional<std::int64_t> left;
        if (controllers.empty()) {
            left = hierarchy_room("/sys/fs/cgroup", path, "memory.max", "memory.current");
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            left = hierarchy_room("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes", "memory.usage_in_bytes");
        }
        if (left) {
            room = room ? std::min(*room, *left) : *left;
        }
    }
    return room;
}

}  // namespace

std::int64_t point_bytes(const scan_definition_t &def)
{
    const std::int64_t radii = def.outputs.radius_grid ? def.n_grid : 0;
    const auto coordinates = static_cast<std::int64_t>(def.outputs.inertia ? inertia_coordinates(def).size() : 0);
    const std::int64_t values = radii + coordinates * coordinates;  // the inertia keeps its whole tensor
    return point_overhead_bytes + values * (static_cast<std::int64_t>(sizeof(double)) + text_bytes_per_value);
}

std::int64_t held_chunks(std::int64_t threads, std::int64_t chunk_bytes)
{
    constexpr std::int64_t per_thread = 4;
    const std::int64_t fitting = in_flight_budget / std::max<std::int64_t>(chunk_bytes, 1);
    return std::max(threads + 1, std::min(per_thread * threads, fitting));
}

std::int64_t scan_memory(const scan_definition_t &def, std::int64_t threads, bool plot)
{
    const std::int64_t per_point = point_bytes(def);
    const std::int64_t chunk = std::max(per_point, std::min<std::int64_t>(chunk_budget, 64 * per_point));
    const std::int64_t samples = (def.outputs.radius_grid ? def.n_grid : 0) + def.n_rho_grid;
    const std::int64_t work = thread_overhead_bytes + samples * work_bytes_per_sample;
    // Each thread computes one chunk while the finished ones wait; the writer
    // holds one more, and HDF5 its pending block.
    std::int64_t total = process_overhead_bytes + threads * (work + chunk) + (held_chunks(threads, chunk) + 1) * chunk +
                         hdf5_block_bytes;
    if (plot) {
        total += def.n_points * plot_bytes_per_point;
    }
    return total;
}

std::optional<std::int64_t> available_memory()
{
    auto available = meminfo_available();
    if (const auto room = cgroup_available()) {
        available = available ? std::min(*available, *room) : *room;
    }
    return available;
}

int fit_threads_to_memory(const scan_definition_t &def, int threads, bool plot, std::optional<std::int64_t> available)
{
    if (!available) {
        return threads;
    }
    int fitting = threads;
    while (fitting > 0 && scan_memory(def, fitting, plot) > *available) {
        --fitting;
    }
    if (fitting == threads) {
        return threads;
    }
    const std::string need = std::to_string(megabytes(scan_memory(def, 1, plot))) + " MiB on one thread";
    const std::string room = std::to_string(megabytes(*available)) + " MiB available";
    if (fitting == 0) {
        throw usage_error("this scan needs about " + need + ", more than the " + room +
                          " (lower --n-grid or --n-rho-grid" + std::string(plot ? ", or draw fewer points with --plot)" : ")"));
    }
    std::cerr << "vorn: " << threads << " threads would need about "
              << megabytes(scan_memory(def, threads, plot)) << " MiB, more than the " << room << "; running "
              << fitting << " threads\n";
    return fitting;
}

std::uint64_t estimated_bytes(double bytes)
{
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max() >> 1;
    return bytes >= static_cast<double>(most) ? most : static_cast<std::uint64_t>(std::max(bytes, 0.0));
}

void check_disk_space(const std::string &output, std::uint64_t need, const std::string &shown)
{
    const std::string directory = std::filesystem::path(output).parent_path().string();
    struct statvfs info {};
    if (::statvfs(directory.empty() ? "." : directory.c_str(), &info) != 0) {
        return;
    }
    const auto room = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    if (need > room) {
        const auto mib = [](std::uint64_t bytes) { return std::to_string((bytes + (1U << 20) - 1) >> 20) + " MiB"; };
        throw usage_error((shown.empty() ? output : shown) + " would take about " + mib(need) + ", more than the " + mib(room) +
                          " free on its file system (write it elsewhere, or split the scan with --shard)");
    }
}

}  // namespace vorn_tool
