// `vorn merge`: the outputs of the shards of one scan (`vorn scan --shard
// K/N`, CSV, JSON Lines or HDF5) as the one file the unsharded scan writes,
// byte for byte.  The shards must come from one scan definition and cover
// every point exactly once; otherwise merge refuses in one line and writes
// nothing (the merged file is written under a temporary name and renamed
// into place when complete).
#ifndef VORN_TOOL_SCAN_MERGE_HPP
#define VORN_TOOL_SCAN_MERGE_HPP

#include "scan/definition.hpp"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn_tool {

struct merge_options_t {
    std::vector<std::string> inputs;  // shard outputs, in any order
    std::string output;
};

// Returns the exit code; throws usage_error (a bad set of shards) or
// io_error (a file that cannot be read or written).
int run_merge(const merge_options_t &options);

// One input of a merge, once its definition is read.
struct shard_file_t {
    std::string path;
    std::string description;  // the scan's, as scan_definition_t::description
    std::string shard;        // "K/N"
    index_range_t points;     // the points it must hold
};

// The number of points of the scan a description defines.
std::int64_t points_of_description(const std::string &description);

// Puts the files in scan order; throws usage_error unless they come from one
// scan and cover its points exactly once.
void check_cover(std::vector<shard_file_t> &files);

// The merged file until it is complete, then renamed onto `path`; the
// caller holds the output's lock.  Text is written to an unnamed file in the
// target's directory (O_TMPFILE), which no signal, not even SIGKILL, can
// leave behind; it is linked as PATH.merge-partial only to be renamed at
// once, with the catchable signals held off in between.  HDF5 needs a name
// to write through, so its merged file is built as PATH.merge-partial (and
// HDF5's PATH.merge-partial.creating), which SIGTERM, SIGINT and SIGHUP
// remove before the process ends and the next merge to PATH removes after
// a SIGKILL.  The file keeps the mode of the file it replaces.
class temporary_output_t {
public:
    enum class kind_t { unnamed, named };
    temporary_output_t(const std::string &path, kind_t kind);
    ~temporary_output_t();
    temporary_output_t(const temporary_output_t &) = delete;
    temporary_output_t &operator=(const temporary_output_t &) = delete;

    // The file's name while it is written: only for kind_t::named.
    [[nodiscard]] const std::string &name() const { return partial_; }
    void write(const std::string &bytes);
    // Flushes to disk and renames onto the path.
    void commit();

    // The fixed name of a merge's partial file.
    static std::string partial_path(const std::string &path) { return path + ".merge-partial"; }

private:
    std::string path_;
    std::string partial_;
    int fd_ = -1;          // the text's file
    bool named_ = false;   // partial_ exists under its name
    mode_t mode_ = 0;      // of the file it replaces, or what a new file gets
};

// The scan a description defines.  For a scan of listed shapes the vectors
// and the passed-through columns' texts are left to be read from the shards
// (n_points and the columns' names are set).  Throws usage_error when this
// vorn cannot build it.
scan_definition_t rebuild_definition(const std::string &description);

// Throws usage_error unless `def` describes itself as `description`.
void check_rebuilt(const scan_definition_t &def, const std::string &description);

// The HDF5 part; in builds without HDF5 it refuses.
void merge_hdf5(std::vector<shard_file_t> files, const std::string &output);

// The description, shard and points of an HDF5 shard output.
shard_file_t read_hdf5_shard(const std::string &path);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_MERGE_HPP
