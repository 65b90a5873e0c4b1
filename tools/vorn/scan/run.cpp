#include "scan/run.hpp"

#include "scan/memory.hpp"
#include "scan/point.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace vorn_tool {

namespace {

using clock_type = std::chrono::steady_clock;

// Points per chunk: enough chunks per thread to balance shapes of unequal
// cost, few enough that handing them out costs nothing.
constexpr std::int64_t chunks_per_thread = 32;
constexpr std::int64_t max_chunk_points = 64;

// How often the progress line is redrawn.
constexpr auto progress_interval = std::chrono::milliseconds(250);
constexpr int progress_bar_width = 28;

std::string clock_text(double seconds)
{
    const long long s = std::llround(seconds);
    char buffer[32];
    if (s >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    }
    return buffer;
}

// One line on standard error, redrawn in place: shapes done, rate, time left.
class progress_t {
public:
    progress_t(const run_settings_t &settings) : settings_(settings) {}

    void update(std::int64_t computed, bool force = false)
    {
        if (!settings_.progress) {
            return;
        }
        const auto now = clock_type::now();
        if (!force && now - last_ < progress_interval) {
            return;
        }
        last_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const std::int64_t done = settings_.already + computed;
        const double fraction = settings_.total > 0 ? static_cast<double>(done) / static_cast<double>(settings_.total) : 1.0;
        const double rate = elapsed > 0 ? static_cast<double>(computed) / elapsed : 0.0;
        const int filled = static_cast<int>(fraction * progress_bar_width);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(progress_bar_width, '.');
        const std::int64_t left = settings_.total - done;
        const std::string eta = rate > 0 ? clock_text(static_cast<double>(left) / rate) + " left" : "";
        std::fprintf(stderr, "\r[%s] %5.1f%%  %lld/%lld shapes  %.0f shapes/s  %s\x1b[K", bar.c_str(), 100.0 * fraction,
                     static_cast<long long>(done), static_cast<long long>(settings_.total), rate, eta.c_str());
        std::fflush(stderr);
    }

    void finish(std::int64_t computed)
    {
        if (!settings_.progress) {
            return;
        }
        update(computed, true);
        const double elapsed = std::chrono::duration<double>(clock_type::now() - start_).count();
        std::fprintf(stderr, "\r%lld shapes computed in %s (%.0f shapes/s), %lld of %lld done\x1b[K\n",
                     static_cast<long long>(computed), clock_text(elapsed).c_str(),
                     elapsed > 0 ? static_cast<double>(computed) / elapsed : 0.0,
                     static_cast<long long>(settings_.already) + static_cast<long long>(computed), static_cast<long long>(settings_.total));
        std::fflush(stderr);
    }

private:
    const run_settings_t &settings_;
    clock_type::time_point start_ = clock_type::now();
    clock_type::time_point last_{};
};

}  // namespace

work_t::work_t(const std::vector<index_range_t> &todo) : todo_(todo)
{
    for (const auto &range : todo_) {
        starts_.push_back(size_);
        size_ += range.size();
    }
}

std::int64_t work_t::point(std::int64_t position) const
{
    const auto run = std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin() - 1;
    return todo_[static_cast<std::size_t>(run)].begin + (position - starts_[static_cast<std::size_t>(run)]);
}

std::int64_t chunk_points_for(std::int64_t work_size, std::int64_t threads, std::int64_t point_bytes)
{
    const std::int64_t fitting = std::max<std::int64_t>(1, chunk_budget / std::max<std::int64_t>(point_bytes, 1));
    return std::clamp<std::int64_t>(work_size / (std::max<std::int64_t>(threads, 1) * chunks_per_thread), 1,
                                    std::min(max_chunk_points, fitting));
}

chunk_t compute_chunk(const scan_definition_t &def, const work_t &work, std::int64_t first, std::int64_t last)
{
    last = std::min(last, work.size());
    chunk_t chunk;
    chunk.results.reserve(static_cast<std::size_t>(std::max<std::int64_t>(last - first, 0)));
    for (std::int64_t position = first; position < last; ++position) {
        chunk.results.push_back(evaluate_point(def, work.point(position)));
    }
    return chunk;
}

void run_scan_points(const scan_definition_t &def, const std::vector<index_range_t> &todo, scan_sink_t &sink,
                     const run_settings_t &settings, const std::function<void(const chunk_t &)> &observe)
{
    const work_t work(todo);
    const auto threads = static_cast<std::int64_t>(std::max(settings.threads, 1));
    const std::int64_t bytes = point_bytes(def);
    const std::int64_t chunk_points = chunk_points_for(work.size(), threads, bytes);
    const std::int64_t n_chunks = (work.size() + chunk_points - 1) / chunk_points;
    const std::int64_t n_slots = held_chunks(threads, chunk_points * bytes);

    std::mutex mutex;
    std::condition_variable chunk_ready;  // a worker stored a chunk, or stopped
    std::condition_variable slot_free;    // the writer took a chunk, or stopped
    std::vector<std::optional<chunk_t>> slots(static_cast<std::size_t>(n_slots));
    std::int64_t next_chunk = 0;
    std::int64_t written = 0;
    bool stop = false;
    std::exception_ptr failure;

    auto fail = [&](std::exception_ptr error) {
        const std::lock_guard lock(mutex);
        if (!failure) {
            failure = error;
        }
        stop = true;
        chunk_ready.notify_all();
        slot_free.notify_all();
    };

    auto worker = [&] {
        for (;;) {
            std::int64_t c = 0;
            {
                std::unique_lock lock(mutex);
                slot_free.wait(lock, [&] { return stop || next_chunk >= n_chunks || next_chunk < written + n_slots; });
                if (stop || next_chunk >= n_chunks) {
                    return;
                }
                c = next_chunk++;
            }
            try {
                chunk_t chunk = compute_chunk(def, work, c * chunk_points, (c + 1) * chunk_points);
                sink.render(chunk);
                const std::lock_guard lock(mutex);
                slots[static_cast<std::size_t>(c % n_slots)] = std::move(chunk);
                chunk_ready.notify_all();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    for (std::int64_t t = 0; t < threads; ++t) {
        pool.emplace_back(worker);
    }

    progress_t progress(settings);
    std::int64_t computed = 0;
    for (std::int64_t c = 0; c < n_chunks; ++c) {
        chunk_t chunk;
        {
            std::unique_lock lock(mutex);
            auto &slot = slots[static_cast<std::size_t>(c % n_slots)];
            while (!stop && !slot) {
                if (!chunk_ready.wait_for(lock, progress_interval, [&] { return stop || slot.has_value(); })) {
                    lock.unlock();
                    progress.update(computed);
                    lock.lock();
                }
            }
            if (stop) {
                break;
            }
            chunk = std::move(*slot);
            slot.reset();
            written = c + 1;
            slot_free.notify_all();
        }
        try {
            sink.write(chunk);
            if (observe) {
                observe(chunk);
            }
        } catch (...) {
            fail(std::current_exception());
            break;
        }
        computed += static_cast<std::int64_t>(chunk.results.size());
        progress.update(computed);
    }
    for (auto &thread : pool) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    progress.finish(computed);
}

}  // namespace vorn_tool
