#include "scan/output.hpp"

#include "common/report.hpp"
#include "common/support.hpp"
#include "scan/memory.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

namespace vorn_tool {

namespace {

// `what`, and the system's reason when the failed call left one in errno.
std::string with_reason(const std::string &what)
{
    return errno != 0 ? what + ": " + std::strerror(errno) : what;
}

// Text outputs are lines: the definition line, a header line for CSV, then
// one line per point, each written whole and in order.  A scan that is
// killed leaves complete lines followed by at most one partial line, so
// resuming keeps the complete lines, drops the partial one and continues
// with the next point.
class text_sink_t final : public scan_sink_t {
public:
    text_sink_t(const scan_definition_t &def, scan_format_t format) : def_(def), format_(format) {}

    ~text_sink_t() override
    {
        if (file_ != nullptr && file_ != stdout) {
            std::fclose(file_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    text_sink_t(const text_sink_t &) = delete;
    text_sink_t &operator=(const text_sink_t &) = delete;

    // Opens the output without changing it and, when it is a regular file,
    // locks the file itself: FILE.lock keeps out a second run under the
    // same name, this one under any other (a hard link, another mount of
    // the directory).  Before --resume reads or truncates anything.
    void claim(const std::string &path)
    {
        path_ = path;
        if (path.empty()) {
            return;
        }
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            throw io_error("cannot open " + path + ": " + std::strerror(errno));
        }
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 &&
            errno == EWOULDBLOCK) {
            throw io_error(path + " is being written by another vorn scan (under another name); not touched (one "
                           "writer per output)");
        }
    }

    // Starts writing the claimed output: after what it holds, or afresh.
    void open(bool append)
    {
        if (path_.empty()) {
            file_ = stdout;
            return;
        }
        struct stat info {};
        const bool regular = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
        if (!append && regular && ::ftruncate(fd_, 0) != 0) {
            throw io_error("cannot truncate " + path_ + ": " + std::strerror(errno));
        }
        file_ = ::fdopen(fd_, append ? "ab" : "wb");
        if (file_ == nullptr) {
            throw io_error("cannot open " + path_ + ": " + std::strerror(errno));
        }
        fd_ = -1;  // closed with file_
    }

    void render(chunk_t &chunk) const override { render_chunk(def_, format_, chunk); }

    void write_text(const std::string &text)
    {
        // Flushed at once: what reached the file survives an interruption.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
            throw io_error(with_reason("cannot write " + (path_.empty() ? std::string("to standard output") : path_)));
        }
    }

    void write(const chunk_t &chunk) override { write_text(chunk.text); }

    void finish() override
    {
        if (file_ == stdout) {
            write_text("");
            return;
        }
        errno = 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed) {
            throw io_error(with_reason("cannot write " + path_));
        }
    }

private:
    const scan_definition_t &def_;
    scan_format_t format_;
    std::string path_;
    int fd_ = -1;  // the claimed output until open
    std::FILE *file_ = nullptr;
};


// The first line of every text output: the whole definition of the scan and
// the shard, so that --resume continues only its own scan.  CSV readers skip
// it as a comment (pandas: comment="#"); in JSON Lines it is an object of
// its own, without an "index".
std::string definition_line(const scan_definition_t &def, const output_request_t &request)
{
    return definition_line(def.description(), request.shard.text(), request.format);
}

// Whether a first line is any vorn scan's definition line.
bool is_definition_line(const std::string &line, scan_format_t format)
{
    return line.starts_with(format == scan_format_t::csv ? "# vorn scan;" : "{\"scan\": \"vorn scan;");
}

// What a text output already holds: its complete lines.
struct text_contents_t {
    std::int64_t lines = 0;             // complete lines
    std::uintmax_t complete_bytes = 0;  // length up to the end of the last complete line
    std::string first_line;             // with its newline
    std::string second_line;            // with its newline
};

// Calls take(number, line) for every complete line (numbered from 0, with
// its newline) while take returns true.
template <class Take>
std::uintmax_t for_each_line(const std::string &path, Take take)
{
    // Closed on every path, also when take throws.
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw io_error("cannot open " + path + ": " + std::strerror(errno));
    }
    std::string current;  // the line being read
    constexpr std::size_t block_size = 1 << 20;
    std::vector<char> block(block_size);
    std::uintmax_t offset = 0;
    std::uintmax_t complete = 0;
    std::int64_t number = 0;
    bool more = true;
    while (more) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
        for (std::size_t i = 0; i < n && more;) {
            const void *found = std::memchr(block.data() + i, '\n', n - i);
            const std::size_t end =
                found ? static_cast<std::size_t>(static_cast<const char *>(found) - block.data()) + 1 : n;
            current.append(block.data() + i, end - i);
            if (found) {
                complete = offset + end;
                more = take(number++, current);
                current.clear();
            }
            i = end;
        }
        offset += n;
        more = more && n == block.size();
    }
    if (std::ferror(file.get()) != 0) {
        throw io_error("cannot read " + path);
    }
    return complete;
}

text_contents_t read_text_contents(const std::string &path)
{
    text_contents_t contents;
    contents.complete_bytes = for_each_line(path, [&](std::int64_t number, const std::string &line) {
        if (number == 0) {
            contents.first_line = line;
        } else if (number == 1) {
            contents.second_line = line;
        }
        contents.lines = number + 1;
        return true;
    });
    return contents;
}

// Throws unless the sampled data lines of the file are what this scan
// computes for their points.
void verify_lines(const scan_definition_t &def, const scan_sink_t &sink, const std::string &path,
                  std::int64_t header_lines, std::int64_t done, std::int64_t first_point)
{
    const std::vector<std::int64_t> sample = verified_rows(done);
    std::size_t next = 0;
    for_each_line(path, [&](std::int64_t number, const std::string &line) {
        const std::int64_t data_line = number - header_lines;
        if (data_line == sample[next]) {
            chunk_t probe;
            probe.results.push_back(evaluate_point(def, first_point + data_line));
            sink.render(probe);
            if (probe.text != line) {
                const std::string where = "line " + std::to_string(number + 1) + " of " + path;
                const std::string point = "point " + std::to_string(first_point + data_line);
                if (data_line == done - 1) {
                    throw io_error("--resume: damaged last line (" + where + " is not what this scan computes for " +
                                   point + "); delete that line and resume");
                }
                throw io_error("--resume: " + where + " is not what this scan computes for " + point +
                               ": the file is damaged or was written by another build of the library");
            }
            ++next;
        }
        return next < sample.size();
    });
}

// The number of lines before the data: the definition line and, in CSV,
// the header.  Throws unless those the file holds are this scan's.
std::int64_t check_leading_lines(const scan_definition_t &def, const output_request_t &request,
                                 const text_contents_t &contents)
{
    const std::string wanted = definition_line(def, request);
    if (contents.first_line != wanted) {
        if (!is_definition_line(contents.first_line, request.format)) {
            throw usage_error("--resume: " + request.path +
                              " does not begin with a vorn scan definition: not this tool's " +
                              std::string(request.format == scan_format_t::csv ? "CSV" : "JSON Lines") +
                              " output (or one of an older vorn)");
        }
        throw usage_error("--resume: " + request.path + " holds another scan: " +
                          describe_difference(contents.first_line, wanted));
    }
    if (request.format != scan_format_t::csv) {
        return 1;
    }
    if (contents.lines >= 2 && contents.second_line != csv_header(def)) {
        throw io_error("--resume: line 2 of " + request.path + " is not this scan's CSV header: the file is damaged");
    }
    return 2;
}

// The bytes the rows of points [first, end) will take: the row of the first
// one times their number (rows differ by a few digits, failed shapes are
// shorter), and the leading lines.
std::uint64_t text_bytes_to_come(const scan_definition_t &def, const scan_sink_t &sink, const output_request_t &request,
                                 std::int64_t first, std::int64_t end)
{
    chunk_t probe;
    probe.results.push_back(evaluate_point(def, first));
    sink.render(probe);
    const double rows = static_cast<double>(probe.text.size()) * static_cast<double>(end - first);
    const double leading = static_cast<double>(definition_line(def, request).size() + csv_header(def).size());
    return estimated_bytes(rows + leading);
}

// Opens a text output; with --resume continues after the complete lines the
// file already holds, once its definition line, its header and a sample of
// its lines prove that it is this scan's output, undamaged.
output_plan_t open_text_output(const scan_definition_t &def, const output_request_t &request)
{
    auto sink = std::make_unique<text_sink_t>(def, request.format);
    const index_range_t points = request.shard.points;
    std::int64_t leading = 0;  // definition and header lines the file already holds
    std::int64_t done = 0;

    std::error_code ec;
    const bool resumed = request.resume && std::filesystem::exists(request.path, ec);
    if (resumed && !std::filesystem::is_regular_file(request.path, ec)) {
        throw usage_error("--resume continues a regular file: " + request.path + " is none");
    }
    if (!resumed && !request.path.empty() && points.size() > 0) {
        check_disk_space(request.path, text_bytes_to_come(def, *sink, request, points.begin, points.end));
    }
    sink->claim(request.path);
    if (resumed) {
        const text_contents_t contents = read_text_contents(request.path);
        if (contents.lines > 0) {
            const std::int64_t header_lines = check_leading_lines(def, request, contents);
            leading = std::min(contents.lines, header_lines);
            done = contents.lines - leading;
            if (done > points.size()) {
                throw usage_error("--resume: " + request.path + " holds " + std::to_string(done) +
                                  " points, more than the " + std::to_string(points.size()) + " of this scan" +
                                  (request.shard.count > 1 ? " shard" : ""));
            }
            if (done > 0) {
                verify_lines(def, *sink, request.path, header_lines, done, points.begin);
            }
        }
        // Drops a partial last line, or everything when not even the first line is whole.
        std::filesystem::resize_file(request.path, contents.complete_bytes, ec);
        if (ec) {
            throw io_error("cannot truncate " + request.path + ": " + ec.message());
        }
    }

    if (resumed && done < points.size()) {
        check_disk_space(request.path, text_bytes_to_come(def, *sink, request, points.begin + done, points.end));
    }
    sink->open(leading > 0);
    if (leading == 0) {
        sink->write_text(definition_line(def, request));
    }
    if (request.format == scan_format_t::csv && leading < 2) {
        sink->write_text(csv_header(def));
    }
    output_plan_t plan;
    plan.todo.push_back({points.begin + done, points.end});
    plan.sink = std::move(sink);
    return plan;
}

}  // namespace

std::vector<std::int64_t> verified_rows(std::int64_t rows)
{
    std::vector<std::int64_t> sample;
    for (std::int64_t i = 0; i < verified_lines && rows > 0; ++i) {
        const std::int64_t row = i * (rows - 1) / (verified_lines - 1);
        if (sample.empty() || sample.back() != row) {
            sample.push_back(row);
        }
    }
    return sample;
}

std::string definition_line(const std::string &description, const std::string &shard, scan_format_t format)
{
    if (format == scan_format_t::csv) {
        return "# " + description + "; shard " + shard + "\n";
    }
    std::string line = "{\"scan\": ";
    append_json_string(line, description);
    line += ", \"shard\": ";
    append_json_string(line, shard);
    line += "}\n";
    return line;
}

std::optional<std::pair<std::string, std::string>> parse_definition_line(const std::string &line, scan_format_t format)
{
    const bool csv = format == scan_format_t::csv;
    const std::string_view begin = csv ? "# " : "{\"scan\": \"";
    const std::string_view middle = csv ? "; shard " : "\", \"shard\": \"";
    const std::string_view end = csv ? "\n" : "\"}\n";
    const auto at = line.rfind(middle);
    if (!line.starts_with(begin) || !line.ends_with(end) || at == std::string::npos || at < begin.size()) {
        return std::nullopt;
    }
    std::pair<std::string, std::string> parts{line.substr(begin.size(), at - begin.size()),
                                              line.substr(at + middle.size(), line.size() - end.size() - at - middle.size())};
    // Only what definition_line writes, character for character.
    if (definition_line(parts.first, parts.second, format) != line) {
        return std::nullopt;
    }
    return parts;
}

scan_format_t scan_format_of(const std::string &name)
{
    return name == "jsonl" ? scan_format_t::jsonl : name == "hdf5" ? scan_format_t::hdf5 : scan_format_t::csv;
}

void render_chunk(const scan_definition_t &def, scan_format_t format, chunk_t &chunk)
{
    if (format == scan_format_t::hdf5) {
        return;
    }
    for (const auto &point : chunk.results) {
        if (format == scan_format_t::csv) {
            append_csv_row(chunk.text, def, point);
        } else {
            append_jsonl_row(chunk.text, def, point);
        }
    }
}

output_plan_t open_scan_output(const scan_definition_t &def, const output_request_t &request)
{
    if (request.format == scan_format_t::hdf5) {
        return open_hdf5_output(def, request);
    }
    return open_text_output(def, request);
}

#ifndef VORN_TOOL_WITH_HDF5
bool hdf5_available()
{
    return false;
}

output_plan_t open_hdf5_output(const scan_definition_t &, const output_request_t &)
{
    throw usage_error("--format hdf5: this vorn was built without HDF5 (install libhdf5-dev and rebuild)");
}
#endif

}  // namespace vorn_tool
