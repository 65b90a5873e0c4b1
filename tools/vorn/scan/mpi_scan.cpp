// The MPI job of `vorn scan` (see mpi_scan.hpp).  Only the main thread of a
// rank talks MPI; its worker threads compute chunks, as in a single process.
//
// Messages, all on a communicator of the scan's own:
//   request  a rank to 0: how many more chunks it can take
//   reply    0 to the rank: the chunks [first, last), or first == last when
//            there are no more; a rank has at most one request outstanding
//   result   a rank to 0: one computed chunk (mpi_codec.hpp)
//   bye      a rank to 0: told there are no more chunks, it has sent all
// Rank 0 hands out chunks at most a window ahead of the writer, so that the
// chunks waiting to be written stay bounded in memory while a slow one is
// computed (window_chunks).
#include "scan/mpi_scan.hpp"

#include "common/support.hpp"
#include "scan/memory.hpp"
#include "scan/mpi_codec.hpp"
#include "scan/run.hpp"
#include "scan/scan.hpp"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vorn_tool {

namespace {

constexpr int tag_request = 1;
constexpr int tag_reply = 2;
constexpr int tag_result = 3;
constexpr int tag_bye = 4;

// Chunks a rank holds (queued or being computed): one for each thread and
// as many again plus two ready, so that no thread waits while a request
// and its answer wait for the two main threads to look (poll_interval each).
constexpr std::int64_t held_per_thread = 2;
constexpr std::int64_t held_extra = 2;
// How long a main thread sleeps when no message and no chunk came (a chunk
// computed wakes it at once).  Each look for messages runs MPI's progress
// engine, which costs tens of microseconds: looking every 0.5 ms took a
// fifth of a core from every rank.  A rank asks for chunks while it still
// holds one per thread, so the wait for an answer costs no computing.
constexpr auto poll_interval = std::chrono::milliseconds(4);

void check_mpi(int code, const char *what)
{
    if (code != MPI_SUCCESS) {
        throw io_error(std::string("MPI: ") + what + " failed");
    }
}

// MPI for the length of one scan: initialised for threads of which only the
// main one calls MPI, finalised on every way out.
class mpi_session_t {
public:
    mpi_session_t()
    {
        int provided = 0;
        check_mpi(MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided), "MPI_Init_thread");
        // A communicator of our own: nothing else matches our messages.
        MPI_Comm_dup(MPI_COMM_WORLD, &comm);
        MPI_Comm_set_errhandler(comm, MPI_ERRORS_RETURN);
        MPI_Comm_rank(comm, &rank);
        MPI_Comm_size(comm, &size);
        if (provided < MPI_THREAD_FUNNELED) {
            abort(exit_io, "this MPI library does not allow threads next to MPI (MPI_THREAD_FUNNELED)");
        }
    }
    ~mpi_session_t()
    {
        MPI_Comm_free(&comm);
        MPI_Finalize();
    }
    mpi_session_t(const mpi_session_t &) = delete;
    mpi_session_t &operator=(const mpi_session_t &) = delete;

    // Ends the whole job from one rank: what a rank cannot recover from.
    [[noreturn]] void abort(int code, const std::string &message) const
    {
        std::fprintf(stderr, "vorn: rank %d: %s\n", rank, one_line(message).c_str());
        std::fflush(stderr);
        MPI_Abort(comm, code);
        std::_Exit(code);
    }

    void send(const void *data, std::size_t bytes, int to, int tag) const
    {
        check_mpi(MPI_Send(data, static_cast<int>(bytes), MPI_BYTE, to, tag, comm), "MPI_Send");
    }
    // Starts sending `bytes`, which must stay in place until finished() says so.
    [[nodiscard]] MPI_Request post(const std::string &bytes, int to, int tag) const
    {
        MPI_Request request = MPI_REQUEST_NULL;
        check_mpi(MPI_Isend(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag, comm, &request),
                  "MPI_Isend");
        return request;
    }
    [[nodiscard]] bool finished(MPI_Request &request) const
    {
        int flag = 0;
        check_mpi(MPI_Test(&request, &flag, MPI_STATUS_IGNORE), "MPI_Test");
        return flag != 0;
    }
    void send_range(int to, std::int64_t first, std::int64_t last) const
    {
        const std::int64_t range[2] = {first, last};
        send(range, sizeof range, to, tag_reply);
    }

    // A message that has arrived, taken out of MPI's matching so that only
    // its receive can take it.
    struct arrival_t {
        MPI_Message message = MPI_MESSAGE_NULL;
        MPI_Status status{};
        [[nodiscard]] std::size_t bytes() const
        {
            int count = 0;
            MPI_Get_count(&status, MPI_BYTE, &count);
            return static_cast<std::size_t>(std::max(count, 0));
        }
    };

    // The next message (from `from`, with `tag`) if one has arrived.
    [[nodiscard]] std::optional<arrival_t> arrived(int from, int tag) const
    {
        int flag = 0;
        arrival_t arrival;
        check_mpi(MPI_Improbe(from, tag, comm, &flag, &arrival.message, &arrival.status), "MPI_Improbe");
        return flag != 0 ? std::optional<arrival_t>(arrival) : std::nullopt;
    }
    // Its bytes, waiting for them: for short messages.
    [[nodiscard]] static std::string receive(arrival_t &arrival)
    {
        std::string data(arrival.bytes(), '\0');
        check_mpi(MPI_Mrecv(data.data(), static_cast<int>(data.size()), MPI_BYTE, &arrival.message, MPI_STATUS_IGNORE),
                  "MPI_Mrecv");
        return data;
    }
    // Starts receiving its bytes into `data`, which must stay in place until
    // finished() says so.  A long message moves only while its sender is in
    // MPI too; waiting for it here would hold rank 0 up for every chunk.
    [[nodiscard]] static MPI_Request start_receive(arrival_t &arrival, std::string &data)
    {
        data.assign(arrival.bytes(), '\0');
        MPI_Request request = MPI_REQUEST_NULL;
        check_mpi(MPI_Imrecv(data.data(), static_cast<int>(data.size()), MPI_BYTE, &arrival.message, &request),
                  "MPI_Imrecv");
        return request;
    }

    // `bytes` of rank 0 on every rank.
    void broadcast(std::string &bytes) const
    {
        auto n = static_cast<std::uint64_t>(bytes.size());
        check_mpi(MPI_Bcast(&n, 1, MPI_UINT64_T, 0, comm), "MPI_Bcast");
        bytes.resize(n);
        check_mpi(MPI_Bcast(bytes.data(), static_cast<int>(n), MPI_BYTE, 0, comm), "MPI_Bcast");
    }

    // The highest of every rank's `code`, and the lowest rank with it.
    [[nodiscard]] std::pair<int, int> agree(int code) const
    {
        struct {
            int code;
            int rank;
        } own{code, rank}, worst{0, 0};
        check_mpi(MPI_Allreduce(&own, &worst, 1, MPI_2INT, MPI_MAXLOC, comm), "MPI_Allreduce");
        return {worst.code, worst.rank};
    }

    MPI_Comm comm = MPI_COMM_NULL;
    int rank = 0;
    int size = 1;
};

// Rank 0 heard nothing from a rank holding work for longer than
// --rank-timeout: the job cannot finish, and MPI cannot end it in order
// (MPI_Finalize would wait for that rank), so rank 0 closes its output and
// aborts the job.
class rank_silent_error : public io_error {
public:
    using io_error::io_error;
};

// Before anything is written, every rank builds the scan from its own
// command line and files and they must all build rank 0's: a rank reading
// another file (another node's copy of --input, another command line) is
// refused while nothing is computed, every rank ending in order, so that
// rank 0 leaves no lock.  Returns on every rank whether the job goes on;
// rank 0 throws the reason when it does not.
bool same_scan_on_every_rank(const mpi_session_t &mpi, const std::string &description, int own_code,
                             const std::exception_ptr &rank0_refusal)
{
    std::string expected = description;  // rank 0's; empty when rank 0 refuses the request
    mpi.broadcast(expected);
    if (mpi.rank != 0 && own_code == exit_ok && !expected.empty() && description != expected) {
        own_code = exit_usage;
    }
    const auto [worst, rank] = mpi.agree(own_code);
    if (mpi.rank != 0) {
        return !expected.empty() && worst == exit_ok;
    }
    if (rank0_refusal) {
        std::rethrow_exception(rank0_refusal);
    }
    if (worst == exit_usage) {
        throw usage_error("rank " + std::to_string(rank) +
                          " reads another scan than rank 0 (is --input the same file on every node, the command "
                          "line the same?)");
    }
    if (worst != exit_ok) {
        throw io_error("rank " + std::to_string(rank) + " cannot read the scan rank 0 runs");
    }
    return true;
}

// What rank 0 tells every rank before the work starts: whether the scan
// runs (otherwise the exit code; rank 0 has said why), the definition every
// rank must have built, the points still to compute and how they are cut.
struct job_t {
    std::int32_t exit_code = exit_ok;
    std::string description;
    std::vector<index_range_t> todo;
    std::int64_t chunk_points = 1;
    bool with_results = false;

    [[nodiscard]] std::string encode() const
    {
        std::string bytes;
        auto put = [&](const auto &value) { bytes.append(reinterpret_cast<const char *>(&value), sizeof value); };
        put(exit_code);
        put(chunk_points);
        put(static_cast<std::uint8_t>(with_results));
        put(static_cast<std::uint64_t>(todo.size()));
        for (const auto &range : todo) {
            put(range.begin);
            put(range.end);
        }
        return bytes + description;
    }

    static job_t decode(const std::string &bytes)
    {
        job_t job;
        std::size_t at = 0;
        auto get = [&](auto &value) {
            if (at + sizeof value > bytes.size()) {
                throw io_error("MPI: a damaged job description arrived from rank 0");
            }
            std::memcpy(&value, bytes.data() + at, sizeof value);
            at += sizeof value;
        };
        std::uint8_t with_results = 0;
        std::uint64_t n_ranges = 0;
        get(job.exit_code);
        get(job.chunk_points);
        get(with_results);
        get(n_ranges);
        job.with_results = with_results != 0;
        for (std::uint64_t i = 0; i < n_ranges; ++i) {
            index_range_t range;
            get(range.begin);
            get(range.end);
            job.todo.push_back(range);
        }
        job.description = bytes.substr(at);
        return job;
    }
};

// The threads of one rank: they compute the chunks given to the rank, in the
// order given, and leave them for the main thread.
class chunk_pool_t {
public:
    using render_t = std::function<void(chunk_t &)>;

    chunk_pool_t(const scan_definition_t &def, const work_t &work, std::int64_t chunk_points, int threads,
                 render_t render)
        : def_(def), work_(work), chunk_points_(chunk_points), capacity_(held_per_thread * threads + held_extra),
          render_(std::move(render))
    {
        for (int t = 0; t < threads; ++t) {
            threads_.emplace_back([this] { compute(); });
        }
    }
    ~chunk_pool_t()
    {
        stop();
        for (auto &thread : threads_) {
            thread.join();
        }
    }
    chunk_pool_t(const chunk_pool_t &) = delete;
    chunk_pool_t &operator=(const chunk_pool_t &) = delete;

    // How many more chunks the rank should hold now.
    [[nodiscard]] std::int64_t wanted()
    {
        const std::lock_guard lock(mutex_);
        return closed_ ? 0 : std::max<std::int64_t>(capacity_ - held_, 0);
    }
    void give(std::int64_t first, std::int64_t last)
    {
        const std::lock_guard lock(mutex_);
        for (std::int64_t c = first; c < last; ++c) {
            queue_.push_back(c);
        }
        held_ += last - first;
        work_ready_.notify_all();
    }
    // No more chunks come: the threads end once the queue is empty.
    void close()
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        work_ready_.notify_all();
    }
    // The threads end after the chunk they compute; queued chunks are dropped.
    void stop()
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        stopped_ = true;
        held_ -= static_cast<std::int64_t>(queue_.size());
        queue_.clear();
        work_ready_.notify_all();
    }
    // The chunks computed since the last call; rethrows a thread's failure.
    std::vector<std::pair<std::int64_t, chunk_t>> take_done()
    {
        const std::lock_guard lock(mutex_);
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
        held_ -= static_cast<std::int64_t>(done_.size());
        return std::exchange(done_, {});
    }
    // Whether every chunk given has been computed and taken.
    [[nodiscard]] bool drained()
    {
        const std::lock_guard lock(mutex_);
        return held_ == 0 && done_.empty();
    }
    // Waits a little, or less when a chunk is done.
    void wait()
    {
        std::unique_lock lock(mutex_);
        chunk_done_.wait_for(lock, poll_interval, [&] { return !done_.empty() || failure_; });
    }

private:
    void compute()
    {
        for (;;) {
            std::int64_t c = 0;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return stopped_ || closed_ || !queue_.empty(); });
                if (stopped_ || queue_.empty()) {
                    return;
                }
                c = queue_.front();
                queue_.pop_front();
            }
            try {
                chunk_t chunk = compute_chunk(def_, work_, c * chunk_points_, (c + 1) * chunk_points_);
                render_(chunk);
                const std::lock_guard lock(mutex_);
                done_.emplace_back(c, std::move(chunk));
                chunk_done_.notify_all();
            } catch (...) {
                const std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                --held_;  // the chunk that failed
                stopped_ = true;
                chunk_done_.notify_all();
                work_ready_.notify_all();
                return;
            }
        }
    }

    const scan_definition_t &def_;
    const work_t &work_;
    std::int64_t chunk_points_;
    std::int64_t capacity_;
    render_t render_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable chunk_done_;
    std::deque<std::int64_t> queue_;
    std::vector<std::pair<std::int64_t, chunk_t>> done_;
    std::int64_t held_ = 0;  // given and not yet taken back
    bool closed_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// Rank 0's share of the chunks: on demand, in order, never more than
// `window` chunks ahead of the writer.
class dispenser_t {
public:
    dispenser_t(std::int64_t n_chunks, std::int64_t window) : n_chunks_(n_chunks), window_(window) {}

    [[nodiscard]] bool exhausted() const { return next_ >= n_chunks_; }
    [[nodiscard]] bool can_give() const { return !exhausted() && next_ < written_ + window_; }
    [[nodiscard]] bool all_written() const { return written_ >= n_chunks_; }
    [[nodiscard]] std::int64_t next_to_write() const { return written_; }
    void wrote_one() { ++written_; }

    // Up to `want` chunks [first, last), possibly none.
    std::pair<std::int64_t, std::int64_t> take(std::int64_t want)
    {
        const std::int64_t first = next_;
        next_ = std::min({n_chunks_, written_ + window_, first + std::max<std::int64_t>(want, 0)});
        next_ = std::max(next_, first);
        return {first, next_};
    }

private:
    std::int64_t n_chunks_;
    std::int64_t window_;
    std::int64_t next_ = 0;
    std::int64_t written_ = 0;
};

// Chunks rank 0 hands out ahead of the writer.  Every rank holds up to
// twice its threads, so the window must be several times the job's threads:
// were it no larger than what the ranks hold, the writer waiting for the one
// chunk queued last on a busy rank would leave every other rank idle.  The
// results waiting at rank 0 stay within the single process's memory budget.
std::int64_t window_chunks(std::int64_t threads, std::int64_t chunk_bytes)
{
    constexpr std::int64_t per_thread = 16;
    return std::max(held_chunks(threads, chunk_bytes),
                    std::min(per_thread * threads, in_flight_budget / std::max<std::int64_t>(chunk_bytes, 1)));
}

std::int64_t chunk_count(const work_t &work, std::int64_t chunk_points)
{
    return (work.size() + chunk_points - 1) / chunk_points;
}

// Rank 0: prepares the scan, tells the others, then computes with its own
// threads, hands out chunks, writes in order and waits for every rank's bye.
class writer_rank_t {
public:
    writer_rank_t(const mpi_session_t &mpi, const scan_options_t &options) : mpi_(mpi), options_(options) {}

    int run()
    {
        // Rank 0 prepares first; the collectives then run in the same order
        // on every rank, also when the request is refused.
        std::exception_ptr refused;
        std::string description;
        try {
            if (options_.input == "-") {
                throw usage_error("--input -: under MPI only rank 0 reads standard input; give the file's name");
            }
            description = build_scan_definition(options_).description();
        } catch (const std::exception &) {
            refused = std::current_exception();
        }
        same_scan_on_every_rank(mpi_, description, exit_ok, refused);
        int code = exit_ok;
        try {
            prepare_scan(options_, scan_);
            rank_timeout_ = std::chrono::duration<double>(scan_.rank_timeout);
        } catch (const usage_error &) {
            refused = std::current_exception();
            code = exit_usage;
        } catch (const io_error &) {
            refused = std::current_exception();
            code = exit_io;
        }
        const std::int64_t own_threads = refused ? 1 : scan_.threads;
        std::int64_t threads = 0;
        check_mpi(MPI_Reduce(&own_threads, &threads, 1, MPI_INT64_T, MPI_SUM, 0, mpi_.comm), "MPI_Reduce");
        job_t job;
        if (refused) {
            tell(job, code);
            std::rethrow_exception(refused);
        }
        job.todo = scan_.plan.todo;
        const work_t work(job.todo);
        job.description = scan_.def.description();
        job.chunk_points = chunk_points_for(work.size(), threads, point_bytes(scan_.def));
        job.with_results = scan_.format == scan_format_t::hdf5 || scan_.map.has_value();
        tell(job, exit_ok);

        dispenser_t dispenser(chunk_count(work, job.chunk_points),
                              window_chunks(threads, job.chunk_points * point_bytes(scan_.def)));
        {
            chunk_pool_t pool(scan_.def, work, job.chunk_points, static_cast<int>(own_threads),
                              [this](chunk_t &chunk) { scan_.plan.sink->render(chunk); });
            serve(pool, dispenser);
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        finish_scan(scan_);
        return exit_ok;
    }

private:
    void tell(job_t &job, int code)
    {
        job.exit_code = code;
        std::string bytes = job.encode();
        mpi_.broadcast(bytes);
    }

    // The main loop: messages, the own threads' chunks, writing, handing out.
    void serve(chunk_pool_t &pool, dispenser_t &dispenser)
    {
        const int others = mpi_.size - 1;
        heard_.assign(static_cast<std::size_t>(mpi_.size), std::chrono::steady_clock::now());
        said_bye_.assign(static_cast<std::size_t>(mpi_.size), false);
        while (!(dispenser.all_written() || failure_) || byes_ < others || !pool.drained() || !receiving_.empty()) {
            check_silence();
            try {
                receive_messages();
                for (auto &[c, chunk] : pool.take_done()) {
                    keep(c, std::move(chunk));
                }
                write_ready(dispenser);
            } catch (...) {
                fail(pool);
            }
            hand_out(pool, dispenser);
            pool.wait();
        }
    }

    // Throws rank_silent_error when a rank that owes rank 0 a message (it
    // holds chunks, or has not yet said bye) has sent none for longer than
    // the timeout.  A rank waiting for an answer owes nothing.
    void check_silence() const
    {
        const auto now = std::chrono::steady_clock::now();
        for (int rank = 1; rank < mpi_.size; ++rank) {
            const auto r = static_cast<std::size_t>(rank);
            const bool waiting = std::any_of(requests_.begin(), requests_.end(),
                                             [&](const auto &request) { return request.first == rank; });
            if (said_bye_[r] || waiting || now - heard_[r] <= rank_timeout_) {
                continue;
            }
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - heard_[r]).count();
            throw rank_silent_error("rank " + std::to_string(rank) + " has sent nothing for " + std::to_string(seconds) +
                                    " s (--rank-timeout): stopped, or its node lost; the output holds the points "
                                    "written so far, finish it with vorn scan --resume");
        }
    }

    void fail(chunk_pool_t &pool)
    {
        if (!failure_) {
            failure_ = std::current_exception();
        }
        pool.stop();
        ready_.clear();
    }

    void keep(std::int64_t c, chunk_t chunk)
    {
        if (!failure_) {
            ready_.emplace(c, std::move(chunk));
        }
    }

    void receive_messages()
    {
        while (auto arrival = mpi_.arrived(MPI_ANY_SOURCE, MPI_ANY_TAG)) {
            const int tag = arrival->status.MPI_TAG;
            const auto from = static_cast<std::size_t>(arrival->status.MPI_SOURCE);
            if (from < heard_.size()) {
                heard_[from] = std::chrono::steady_clock::now();
            }
            if (tag == tag_result) {
                auto &incoming = receiving_.emplace_back();
                incoming.second = mpi_session_t::start_receive(*arrival, incoming.first);
                continue;
            }
            const std::string bytes = mpi_session_t::receive(*arrival);
            if (tag == tag_request) {
                std::int64_t want = 0;
                std::memcpy(&want, bytes.data(), std::min(bytes.size(), sizeof want));
                requests_.emplace_back(arrival->status.MPI_SOURCE, want);
            } else if (tag == tag_bye) {
                ++byes_;
                if (from < said_bye_.size()) {
                    said_bye_[from] = true;
                }
            }
        }
        receiving_.remove_if([&](auto &incoming) {
            if (!mpi_.finished(incoming.second)) {
                return false;
            }
            chunk_t chunk;
            const std::int64_t c = decode_chunk(incoming.first, chunk);
            keep(c, std::move(chunk));
            return true;
        });
    }

    void write_ready(dispenser_t &dispenser)
    {
        for (auto next = ready_.begin(); next != ready_.end() && next->first == dispenser.next_to_write();
             next = ready_.begin()) {
            scan_.plan.sink->write(next->second);
            if (scan_.map) {
                scan_.map->add(next->second.results);
            }
            ready_.erase(next);
            dispenser.wrote_one();
        }
    }

    // The own threads first, then the waiting ranks in the order they asked.
    void hand_out(chunk_pool_t &pool, dispenser_t &dispenser)
    {
        if (failure_ || dispenser.exhausted()) {
            pool.close();
        } else if (const std::int64_t want = pool.wanted(); want > 0 && dispenser.can_give()) {
            const auto [first, last] = dispenser.take(want);
            pool.give(first, last);
        }
        while (!requests_.empty()) {
            const auto [rank, want] = requests_.front();
            if (failure_ || dispenser.exhausted()) {
                mpi_.send_range(rank, 0, 0);
            } else if (dispenser.can_give()) {
                const auto [first, last] = dispenser.take(want);
                mpi_.send_range(rank, first, last);
            } else {
                break;  // the window is full: the rank waits for the writer
            }
            requests_.pop_front();
        }
    }

    const mpi_session_t &mpi_;
    const scan_options_t &options_;
    prepared_scan_t scan_;
    std::map<std::int64_t, chunk_t> ready_;  // computed, waiting for their turn
    std::deque<std::pair<int, std::int64_t>> requests_;
    std::list<std::pair<std::string, MPI_Request>> receiving_;  // chunks arriving
    int byes_ = 0;
    std::vector<std::chrono::steady_clock::time_point> heard_;  // by rank: its last message
    std::vector<bool> said_bye_;
    std::chrono::duration<double> rank_timeout_{default_rank_timeout};
    std::exception_ptr failure_;
};

// Every other rank: builds the same definition, then asks for chunks,
// computes them with its threads and sends them to rank 0.
class compute_rank_t {
public:
    compute_rank_t(const mpi_session_t &mpi, const scan_options_t &options) : mpi_(mpi), options_(options) {}

    int run()
    {
        scan_definition_t def;
        int code = exit_ok;
        try {
            def = build_scan_definition(options_);
        } catch (const usage_error &) {
            code = exit_usage;  // rank 0 says which rank (its own request may be refused as well)
        } catch (const std::exception &e) {
            std::fprintf(stderr, "vorn: rank %d: %s\n", mpi_.rank, one_line(e.what()).c_str());
            code = exit_io;
        }
        if (!same_scan_on_every_rank(mpi_, code == exit_ok ? def.description() : "", code, nullptr)) {
            return exit_ok;  // rank 0 says why and exits with the code
        }
        std::int64_t threads = 1;
        try {
            threads = parse_threads(options_.threads);
        } catch (const usage_error &) {
            // rank 0 reports it and ends the job
        }
        check_mpi(MPI_Reduce(&threads, nullptr, 1, MPI_INT64_T, MPI_SUM, 0, mpi_.comm), "MPI_Reduce");
        std::string bytes;
        mpi_.broadcast(bytes);
        const job_t job = job_t::decode(bytes);
        if (job.exit_code != exit_ok) {
            // Rank 0 says why and exits with the code.  A rank ending with
            // it first would have mpirun end the job before rank 0 has said it.
            return exit_ok;
        }
        if (def.description() != job.description) {
            mpi_.abort(exit_usage, "this rank reads another scan than rank 0 (is --input the same file on every node?)");
        }
        const scan_format_t format = scan_format_of(options_.format);
        const work_t work(job.todo);
        try {
            threads = fit_threads_to_memory(def, static_cast<int>(threads), false, available_memory());
            chunk_pool_t pool(def, work, job.chunk_points, static_cast<int>(threads),
                              [&](chunk_t &chunk) { render_chunk(def, format, chunk); });
            serve(pool, job.with_results);
        } catch (const std::exception &e) {
            mpi_.abort(exit_io, e.what());
        }
        mpi_.send(nullptr, 0, 0, tag_bye);
        return exit_ok;
    }

private:
    void serve(chunk_pool_t &pool, bool with_results)
    {
        bool asked = false;
        bool no_more = false;
        while (!no_more || !pool.drained()) {
            // Sent without waiting: a large chunk is only copied once rank 0
            // receives it, and a blocked send would spin on the core the
            // threads compute on.
            for (auto &[c, chunk] : pool.take_done()) {
                auto &sending = sending_.emplace_back(encode_chunk(c, chunk, with_results), MPI_REQUEST_NULL);
                sending.second = mpi_.post(sending.first, 0, tag_result);
            }
            sending_.remove_if([&](auto &sending) { return mpi_.finished(sending.second); });
            if (!asked && !no_more) {
                if (const std::int64_t want = pool.wanted(); want > 0) {
                    mpi_.send(&want, sizeof want, 0, tag_request);
                    asked = true;
                }
            }
            if (asked) {
                if (auto arrival = mpi_.arrived(0, tag_reply)) {
                    const std::string reply = mpi_session_t::receive(*arrival);
                    std::int64_t range[2] = {0, 0};
                    std::memcpy(range, reply.data(), std::min(reply.size(), sizeof range));
                    asked = false;
                    if (range[0] >= range[1]) {
                        no_more = true;
                        pool.close();
                    } else {
                        pool.give(range[0], range[1]);
                        continue;  // ask again at once if the pool has room
                    }
                }
            }
            pool.wait();
        }
        while (!sending_.empty()) {
            sending_.remove_if([&](auto &sending) { return mpi_.finished(sending.second); });
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    const mpi_session_t &mpi_;
    const scan_options_t &options_;
    std::list<std::pair<std::string, MPI_Request>> sending_;  // chunks on their way to rank 0
};

}  // namespace

bool mpi_available()
{
    return true;
}

std::optional<int> run_scan_as_mpi_rank(const scan_options_t &options)
{
    if (launcher_ranks() == 0) {
        return std::nullopt;
    }
    const mpi_session_t mpi;
    if (mpi.rank == 0) {
        try {
            return writer_rank_t(mpi, options).run();
        } catch (const rank_silent_error &e) {
            // The output is closed and its lock gone by now.
            mpi.abort(exit_io, e.what());
        }
    }
    return compute_rank_t(mpi, options).run();
}

}  // namespace vorn_tool
