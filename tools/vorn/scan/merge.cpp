#include "scan/merge.hpp"

#include "common/support.hpp"
#include "scan/lock.hpp"
#include "scan/memory.hpp"
#include "scan/merge_rows.hpp"
#include "scan/output.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vorn_tool {

namespace {

// What a file begins with, by format.
constexpr std::string_view hdf5_signature = "\x89HDF\r\n\x1a\n";
constexpr std::string_view csv_start = "# vorn scan;";
constexpr std::string_view jsonl_start = "{\"scan\": \"vorn scan;";

const char *format_name(scan_format_t format)
{
    return format == scan_format_t::csv ? "CSV" : format == scan_format_t::jsonl ? "JSON Lines" : "HDF5";
}

scan_format_t format_of_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw io_error("cannot open " + path + ": " + std::strerror(errno));
    }
    std::string start(std::max(hdf5_signature.size(), jsonl_start.size()), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(file.gcount()));
    if (start.starts_with(hdf5_signature)) {
        return scan_format_t::hdf5;
    }
    if (start.starts_with(csv_start)) {
        return scan_format_t::csv;
    }
    if (start.starts_with(jsonl_start)) {
        return scan_format_t::jsonl;
    }
    throw usage_error(path + " is no output of vorn scan (it does not begin with a scan definition)");
}

// Lines of a text file, each with its newline; a last line without one is
// returned as it is, so the caller sees that it is cut.
class line_reader_t {
public:
    explicit line_reader_t(const std::string &path) : path_(path), file_(std::fopen(path.c_str(), "rb"), &std::fclose)
    {
        if (!file_) {
            throw io_error("cannot open " + path + ": " + std::strerror(errno));
        }
    }
    ~line_reader_t() { std::free(buffer_); }
    line_reader_t(const line_reader_t &) = delete;
    line_reader_t &operator=(const line_reader_t &) = delete;

    bool next(std::string &line)
    {
        const ssize_t n = ::getline(&buffer_, &capacity_, file_.get());
        if (n < 0) {
            if (std::ferror(file_.get()) != 0) {
                throw io_error("cannot read " + path_);
            }
            line.clear();
            return false;
        }
        line.assign(buffer_, static_cast<std::size_t>(n));
        return true;
    }

private:
    std::string path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file_;
    char *buffer_ = nullptr;  // getline's, grown as needed
    std::size_t capacity_ = 0;
};

// The point index a data line starts with, or nullopt.
std::optional<std::int64_t> row_index(const std::string &line, scan_format_t format)
{
    const std::string_view prefix = format == scan_format_t::csv ? "" : "{\"index\": ";
    if (!line.starts_with(prefix)) {
        return std::nullopt;
    }
    std::int64_t index = 0;
    const char *first = line.data() + prefix.size();
    const char *last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, index);
    if (error != std::errc() || end == first || end == last || *end != ',') {
        return std::nullopt;
    }
    return index;
}

shard_file_t read_text_shard(const std::string &path, scan_format_t format)
{
    line_reader_t reader(path);
    std::string line;
    reader.next(line);
    const auto parts = parse_definition_line(line, format);
    if (!parts) {
        throw usage_error(path + ": its first line is no scan definition of this vorn");
    }
    shard_file_t file;
    file.path = path;
    file.description = parts->first;
    file.shard = parts->second;
    return file;
}

// Copies the header and the data lines of a text shard, checking that they
// are whole, exactly the shard's points in order, and each a row of its
// scan as this tool writes it.
void copy_text_rows(const shard_file_t &file, scan_format_t format, const std::string &header,
                    row_checker_t &checker, const std::function<void(const std::string &)> &write)
{
    line_reader_t reader(file.path);
    std::string line;
    reader.next(line);  // the definition line, read before
    const std::int64_t leading = format == scan_format_t::csv ? 2 : 1;
    if (format == scan_format_t::csv && (!reader.next(line) || line != header)) {
        throw usage_error(file.path + ": line 2 is not the CSV header of its scan");
    }
    std::string block;
    std::int64_t expected = file.points.begin;
    for (; reader.next(line); ++expected) {
        const std::string where = file.path + " line " + std::to_string(expected - file.points.begin + leading + 1);
        if (!line.ends_with('\n')) {
            throw usage_error(where + " is cut short: finish the shard with vorn scan --resume");
        }
        const auto index = row_index(line, format);
        if (!index || *index != expected || expected >= file.points.end) {
            throw usage_error(where + " is not the row of point " + std::to_string(expected) + " of shard " +
                              file.shard + ": the file is damaged");
        }
        const std::string_view row = std::string_view(line).substr(0, line.size() - 1);
        checker.check(row, expected, where);
        checker.sample(row, expected, expected - file.points.begin, file.points.size(), where);
        block += line;
        if (block.size() >= (1U << 20)) {
            write(block);
            block.clear();
        }
    }
    write(block);
    if (expected != file.points.end) {
        throw usage_error(file.path + " holds " + std::to_string(expected - file.points.begin) + " of the " +
                          std::to_string(file.points.size()) + " points of shard " + file.shard +
                          ": finish it with vorn scan --resume");
    }
}

// The description without its passed-through columns' items: JSON Lines
// stores a numeric column's values, not the texts its hash is of.
std::string without_column_items(const std::string &description)
{
    std::string out;
    for (std::size_t start = 0; start <= description.size();) {
        const std::size_t end = std::min(description.find("; ", start), description.size());
        const std::string_view item(description.data() + start, end - start);
        if (!item.starts_with("column ")) {
            out += (out.empty() ? "" : "; ") + std::string(item);
        }
        start = end + 2;
    }
    return out;
}

// A scan of listed shapes: the vectors (and passed-through texts) of the
// rows must be those its definition was made of.  Fills them into `def`.
void check_listed_shapes(scan_definition_t &def, const row_checker_t &checker, scan_format_t format,
                         const std::vector<shard_file_t> &files)
{
    def.rows = checker.listed_rows();
    for (std::size_t j = 0; j < def.extra_columns.size(); ++j) {
        def.extra_columns[j].texts = checker.extra_texts()[j];
        def.extra_columns[j].classify();
    }
    const std::string &description = files.front().description;
    const bool same = format == scan_format_t::csv
                          ? def.description() == description
                          : without_column_items(def.description()) == without_column_items(description);
    if (!same) {
        throw usage_error("the shapes in " + files.front().path + (files.size() > 1 ? " and the other shards" : "") +
                          " are not those of their scan definition: a parameter column was edited");
    }
}

// Writes all of `bytes` to `fd`; `what` names it in the message of a failure.
void write_all(int fd, const std::string &bytes, const std::string &what)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw io_error("cannot write " + what + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

// Writes the merged rows of the shards through `write` while it checks
// them: every row, the listed shapes, then the rows recomputed.  Throws
// usage_error at the first fault.
void merged_rows(const std::vector<shard_file_t> &files, scan_format_t format,
                 const std::function<void(const std::string &)> &write)
{
    scan_definition_t def = rebuild_definition(files.front().description);
    if (def.is_grid()) {
        check_rebuilt(def, files.front().description);
    }
    const std::string header = format == scan_format_t::csv ? csv_header(def) : "";
    row_checker_t checker(def, format);
    write(definition_line(files.front().description, "1/1", format) + header);
    for (const auto &shard : files) {
        copy_text_rows(shard, format, header, checker, write);
    }
    if (!def.is_grid()) {
        check_listed_shapes(def, checker, format, files);
    }
    // JSON Lines keeps a numeric passed-through column's values, not the
    // texts its rows are rendered from: such rows are checked field by field.
    const bool renderable = format == scan_format_t::csv || def.extra_columns.empty();
    if (renderable) {
        checker.verify_samples(def);
    }
}

// `output` empty: standard output.  A file is written whole or not at all;
// standard output cannot be taken back, so the shards are checked in a
// first pass that writes nothing (reading them twice costs less than
// holding the merged file) and a damaged one writes no row.
void merge_text(const std::vector<shard_file_t> &files, scan_format_t format, const std::string &output)
{
    if (output.empty()) {
        merged_rows(files, format, [](const std::string &) {});
        merged_rows(files, format, [](const std::string &bytes) {
            write_all(STDOUT_FILENO, bytes, "to standard output");
        });
        return;
    }
    std::uint64_t need = 0;
    for (const auto &shard : files) {
        std::error_code ec;
        need += std::filesystem::file_size(shard.path, ec);
    }
    check_disk_space(output, need);
    temporary_output_t file(output, temporary_output_t::kind_t::unnamed);
    merged_rows(files, format, [&file](const std::string &bytes) { file.write(bytes); });
    file.commit();
}

// Items of a description are "; "-separated: "axis NAME COUNT ..." per axis
// of a grid, "shapes COUNT ..." for listed shapes.
std::optional<std::int64_t> item_count(std::string_view item, std::string_view key, int skip)
{
    if (!item.starts_with(key)) {
        return std::nullopt;
    }
    item.remove_prefix(key.size());
    for (int i = 0; i < skip; ++i) {
        item.remove_prefix(std::min(item.size(), item.find(' ') + 1));
    }
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), count);
    if (error != std::errc() || count < 0) {
        return std::nullopt;
    }
    return count;
}

}  // namespace

std::int64_t points_of_description(const std::string &description)
{
    std::int64_t points = 1;
    bool found = false;
    for (std::size_t start = 0; start <= description.size();) {
        const std::size_t end = std::min(description.find("; ", start), description.size());
        const std::string_view item(description.data() + start, end - start);
        if (const auto count = item_count(item, "axis ", 1)) {
            points = found ? points * *count : *count;
            found = true;
        } else if (const auto shapes = item_count(item, "shapes ", 0)) {
            points = *shapes;
            found = true;
        }
        start = end + 2;
    }
    if (!found || points > max_scan_points) {
        throw usage_error("the scan definition names no points: '" + one_line(description) + "'");
    }
    return points;
}

void check_cover(std::vector<shard_file_t> &files)
{
    for (const auto &file : files) {
        if (file.description != files.front().description) {
            throw usage_error(file.path + " holds another scan than " + files.front().path +
                              " (their scan definitions differ)");
        }
    }
    const std::int64_t n_points = points_of_description(files.front().description);
    for (auto &file : files) {
        try {
            file.points = parse_shard(file.shard, n_points).points;
        } catch (const usage_error &) {
            throw usage_error(file.path + ": '" + file.shard + "' is no shard of its scan");
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const shard_file_t &a, const shard_file_t &b) {
        return a.points.begin != b.points.begin ? a.points.begin < b.points.begin : a.points.end < b.points.end;
    });
    std::int64_t covered = 0;  // points 0 .. covered-1 are held by the files so far
    const shard_file_t *holder = nullptr;  // the file holding point covered-1
    for (std::size_t i = 0; i < files.size(); ++i) {
        const shard_file_t &file = files[i];
        for (std::size_t j = 0; j < i; ++j) {
            if (files[j].shard == file.shard) {
                throw usage_error(file.path + " and " + files[j].path + " are both shard " + file.shard);
            }
        }
        if (file.points.size() == 0) {
            continue;
        }
        if (file.points.begin < covered) {
            throw usage_error(file.path + " (shard " + file.shard + ") and " + holder->path + " (shard " +
                              holder->shard + ") both hold point " + std::to_string(file.points.begin) +
                              ": every point must come from one file");
        }
        if (file.points.begin > covered) {
            throw usage_error("no file holds points " + std::to_string(covered) + " to " +
                              std::to_string(file.points.begin - 1) + " of the scan's " + std::to_string(n_points) +
                              ": a shard is missing");
        }
        covered = file.points.end;
        holder = &file;
    }
    if (covered < n_points) {
        throw usage_error("no file holds points " + std::to_string(covered) + " to " + std::to_string(n_points - 1) +
                          " of the scan's " + std::to_string(n_points) + ": a shard is missing");
    }
}

namespace {

// The names a catchable signal removes before it ends the process: the
// partial file of a named merge and HDF5's name while it creates it.  Fixed
// buffers, so that the handler does nothing but async-signal-safe calls.
constexpr std::size_t max_debris = 2;
constexpr std::size_t debris_name_size = PATH_MAX;
char debris[max_debris][debris_name_size];
volatile std::sig_atomic_t debris_count = 0;
constexpr int cleaned_signals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void remove_debris_and_end(int signal)
{
    for (std::sig_atomic_t i = 0; i < debris_count; ++i) {
        ::unlink(debris[i]);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The actions the signals had before note_debris took them over.
struct sigaction previous_actions[std::size(cleaned_signals)];
bool actions_taken = false;

// Has the catchable signals remove `names` (none: gives the signals back
// their former actions).  A signal the process ignores (nohup) stays ignored.
void note_debris(const std::vector<std::string> &names)
{
    debris_count = 0;
    std::size_t count = 0;
    for (const auto &name : names) {
        if (name.size() < debris_name_size && count < max_debris) {
            std::memcpy(debris[count], name.c_str(), name.size() + 1);
            ++count;
        }
    }
    debris_count = static_cast<std::sig_atomic_t>(count);
    if (count == 0) {
        for (std::size_t i = 0; actions_taken && i < std::size(cleaned_signals); ++i) {
            ::sigaction(cleaned_signals[i], &previous_actions[i], nullptr);
        }
        actions_taken = false;
        return;
    }
    if (actions_taken) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = remove_debris_and_end;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(cleaned_signals); ++i) {
        ::sigaction(cleaned_signals[i], nullptr, &previous_actions[i]);
        if (previous_actions[i].sa_handler != SIG_IGN) {
            ::sigaction(cleaned_signals[i], &action, nullptr);
        }
    }
    actions_taken = true;
}

// Holds off the catchable signals while the merged file goes from one name
// to the next.
class signals_held_t {
public:
    signals_held_t()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : cleaned_signals) {
            sigaddset(&held, signal);
        }
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~signals_held_t() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    signals_held_t(const signals_held_t &) = delete;
    signals_held_t &operator=(const signals_held_t &) = delete;

private:
    sigset_t before_{};
};

// The mode the merged file gets: that of the file it replaces, else what any
// file the user creates gets, as the scan's own output does.
mode_t output_mode(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

temporary_output_t::temporary_output_t(const std::string &path, kind_t kind)
    : path_(path), partial_(partial_path(path)), mode_(output_mode(path))
{
    // What a merge killed with SIGKILL left; the lock says no merge runs now.
    ::unlink(partial_.c_str());
    ::unlink((partial_ + ".creating").c_str());
    if (kind == kind_t::unnamed) {
        const std::string directory = std::filesystem::path(path).parent_path().string();
        fd_ = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_);
        if (fd_ >= 0) {
            return;
        }
        // A file system without unnamed files (NFS): a named one, as HDF5's.
        // Any other reason (no such directory, no permission) is the
        // target's own, and is told with its name.
        if (errno != EOPNOTSUPP && errno != EISDIR) {
            throw io_error("cannot create " + path_ + ": " + std::strerror(errno));
        }
    }
    note_debris({partial_, partial_ + ".creating"});
    named_ = true;
    if (kind == kind_t::unnamed) {
        fd_ = ::open(partial_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
        if (fd_ < 0) {
            throw io_error("cannot create " + partial_ + ": " + std::strerror(errno));
        }
    }
}

temporary_output_t::~temporary_output_t()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (named_) {
        ::unlink(partial_.c_str());
        ::unlink((partial_ + ".creating").c_str());
        note_debris({});
    }
}

void temporary_output_t::write(const std::string &bytes)
{
    write_all(fd_, bytes, path_);
}

void temporary_output_t::commit()
{
    if (fd_ >= 0) {
        const bool written = ::fchmod(fd_, mode_) == 0 && ::fsync(fd_) == 0;
        if (!written) {
            throw io_error("cannot write " + path_ + ": " + std::strerror(errno));
        }
    } else if (::chmod(partial_.c_str(), mode_) != 0) {
        throw io_error("cannot set the mode of " + partial_ + ": " + std::strerror(errno));
    }
    const signals_held_t held;
    if (!named_) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, partial_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            throw io_error("cannot link the merged file as " + partial_ + ": " + std::strerror(errno));
        }
        named_ = true;
    }
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) {
        throw io_error("cannot write " + path_ + ": " + std::strerror(errno));
    }
    if (std::rename(partial_.c_str(), path_.c_str()) != 0) {
        throw io_error("cannot rename " + partial_ + " to " + path_ + ": " + std::strerror(errno));
    }
    named_ = false;
    note_debris({});
}

int run_merge(const merge_options_t &options)
{
    if (options.inputs.empty()) {
        throw usage_error("merge: give the shard outputs to merge");
    }
    if (options.output.empty()) {
        throw usage_error("merge: give --output FILE, or --output - for standard output");
    }
    const bool to_stdout = options.output == "-";
    for (const auto &input : options.inputs) {
        if (input == "-") {
            throw usage_error("merge reads the shards as files: standard input (-) holds no shard of a scan");
        }
        std::error_code ec;
        if (!to_stdout && std::filesystem::equivalent(input, options.output, ec)) {
            throw usage_error("--output " + options.output + " is one of the shards to merge");
        }
    }
    const std::string output = to_stdout ? std::string() : replaceable_output("merge", options.output);
    const scan_format_t format = format_of_file(options.inputs.front());
    if (to_stdout && format == scan_format_t::hdf5) {
        throw usage_error("merge writes HDF5 to a file: give --output FILE.h5 (standard output takes CSV and JSON Lines)");
    }
    std::vector<shard_file_t> files;
    for (const auto &input : options.inputs) {
        if (const scan_format_t other = format_of_file(input); other != format) {
            throw usage_error(input + " is " + format_name(other) + ", " + options.inputs.front() + " is " +
                              format_name(format) + ": merge shards of one format");
        }
        files.push_back(format == scan_format_t::hdf5 ? read_hdf5_shard(input) : read_text_shard(input, format));
    }
    check_cover(files);
    // A scan writing the output at the same time would be overwritten.
    std::optional<output_lock_t> lock;
    if (!to_stdout) {
        lock.emplace(output);
    }
    if (format == scan_format_t::hdf5) {
        merge_hdf5(std::move(files), output);
    } else {
        merge_text(files, format, output);
    }
    return exit_ok;
}

#ifndef VORN_TOOL_WITH_HDF5
shard_file_t read_hdf5_shard(const std::string &)
{
    throw usage_error("merge: this vorn was built without HDF5 (install libhdf5-dev and rebuild)");
}

void merge_hdf5(std::vector<shard_file_t>, const std::string &)
{
    throw usage_error("merge: this vorn was built without HDF5 (install libhdf5-dev and rebuild)");
}
#endif

}  // namespace vorn_tool
