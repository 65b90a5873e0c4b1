// Merging HDF5 shard files.  The merged file is created by the scan's own
// HDF5 writer, for the scan definition the shards carry rebuilt and checked
// against their "scan" attribute, so its layout and metadata are those of the
// unsharded run.  Every dataset is contiguous and allocated at creation and
// computing only ever writes raw values in place, so the unsharded file is
// that layout plus its values: merging copies each shard's values, bytes as
// stored, from its block (a contiguous run of the scan's points in C order)
// to the same points of the merged file.
#include "scan/merge.hpp"

#include "common/numbers.hpp"
#include "common/report.hpp"
#include "common/support.hpp"
#include "scan/cli.hpp"
#include "scan/output.hpp"

#include <fcntl.h>
#include <hdf5.h>
#include <hdf5_hl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vorn_tool {

namespace {

// An HDF5 identifier closed with its own function.
using hid_holder_t = std::unique_ptr<void, std::function<void(void *)>>;

hid_t id_of(const hid_holder_t &holder)
{
    return static_cast<hid_t>(reinterpret_cast<std::intptr_t>(holder.get()));
}

hid_holder_t hold(hid_t id, herr_t (*close)(hid_t), const std::string &what)
{
    if (id < 0) {
        throw io_error(what);
    }
    return {reinterpret_cast<void *>(static_cast<std::intptr_t>(id)),
            [close](void *p) { close(static_cast<hid_t>(reinterpret_cast<std::intptr_t>(p))); }};
}

hid_holder_t open_file(const std::string &path)
{
    // Before HDF5's first call, which registers the exit handler: after a
    // failed write of the merged file (a full disk) that handler crashed
    // closing it again.  Every handle here closes itself.
    static_cast<void>(H5dont_atexit());
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    return hold(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose, "cannot open " + path + " as HDF5");
}

std::string string_attribute(hid_t file, const char *name, const std::string &path)
{
    if (H5Aexists(file, name) <= 0) {
        throw usage_error(path + " is no HDF5 output of vorn scan (no attribute " + name + ")");
    }
    const auto attribute = hold(H5Aopen(file, name, H5P_DEFAULT), H5Aclose, "cannot read " + path);
    const auto type = hold(H5Aget_type(id_of(attribute)), H5Tclose, "cannot read " + path);
    if (H5Tget_class(id_of(type)) != H5T_STRING || H5Tis_variable_str(id_of(type)) != 0) {
        throw usage_error(path + ": attribute " + name + " is no fixed-length string");
    }
    std::string value(H5Tget_size(id_of(type)), '\0');
    if (H5Aread(id_of(attribute), id_of(type), value.data()) < 0) {
        throw io_error("cannot read attribute " + std::string(name) + " of " + path);
    }
    value.resize(std::strlen(value.c_str()));
    return value;
}

std::vector<std::int64_t> numbers_attribute(hid_t file, const char *name, const std::string &path)
{
    if (H5Aexists(file, name) <= 0) {
        throw usage_error(path + " is no HDF5 output of vorn scan (no attribute " + name + ")");
    }
    const auto attribute = hold(H5Aopen(file, name, H5P_DEFAULT), H5Aclose, "cannot read " + path);
    const auto space = hold(H5Aget_space(id_of(attribute)), H5Sclose, "cannot read " + path);
    std::vector<std::int64_t> values(static_cast<std::size_t>(std::max<hssize_t>(H5Sget_simple_extent_npoints(id_of(space)), 0)));
    if (H5Aread(id_of(attribute), H5T_NATIVE_INT64, values.data()) < 0) {
        throw io_error("cannot read attribute " + std::string(name) + " of " + path);
    }
    return values;
}

// Where the values of a dataset lie in its file.
struct raw_dataset_t {
    std::uint64_t offset = 0;  // of the first value
    std::uint64_t bytes = 0;   // of all values
    std::size_t type_size = 0;
    H5T_class_t type_class = H5T_NO_CLASS;
};

// The raw location of every dataset of a file's root that holds values per
// point: not the axes, theta and the shapes of a file scan, which the writer
// fills at creation.
std::map<std::string, raw_dataset_t> point_datasets(hid_t file, const std::string &path)
{
    std::vector<std::string> names;
    const auto collect = [](hid_t, const char *name, const H5L_info_t *, void *data) -> herr_t {
        static_cast<std::vector<std::string> *>(data)->emplace_back(name);
        return 0;
    };
    if (H5Literate(file, H5_INDEX_NAME, H5_ITER_INC, nullptr, collect, &names) < 0) {
        throw io_error("cannot list the datasets of " + path);
    }
    std::map<std::string, raw_dataset_t> datasets;
    for (const auto &name : names) {
        const auto dataset = hold(H5Dopen2(file, name.c_str(), H5P_DEFAULT), H5Dclose, "cannot open " + name + " in " + path);
        const auto space = hold(H5Dget_space(id_of(dataset)), H5Sclose, "cannot read " + path);
        // The vectors, the axes and the scalar coordinates are written whole
        // by the merged file's own layout; the rest hold one value per point.
        if (name == "params" || H5DSis_scale(id_of(dataset)) > 0 || H5Sget_simple_extent_ndims(id_of(space)) == 0) {
            continue;
        }
        const auto type = hold(H5Dget_type(id_of(dataset)), H5Tclose, "cannot read " + path);
        raw_dataset_t raw;
        raw.offset = H5Dget_offset(id_of(dataset));
        raw.bytes = H5Dget_storage_size(id_of(dataset));
        raw.type_size = H5Tget_size(id_of(type));
        raw.type_class = H5Tget_class(id_of(type));
        if (raw.offset == HADDR_UNDEF && raw.bytes > 0) {
            throw usage_error(path + ": dataset " + name + " is not stored as vorn scan stores it");
        }
        datasets.emplace(name, raw);
    }
    return datasets;
}

class raw_file_t {
public:
    raw_file_t(const std::string &path, int flags) : path_(path), fd_(::open(path.c_str(), flags | O_CLOEXEC))
    {
        if (fd_ < 0) {
            throw io_error("cannot open " + path + ": " + std::strerror(errno));
        }
    }
    ~raw_file_t() { ::close(fd_); }
    raw_file_t(const raw_file_t &) = delete;
    raw_file_t &operator=(const raw_file_t &) = delete;

    void read(std::uint64_t offset, std::string &bytes) const
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                throw io_error("cannot read " + path_);
            }
            done += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        }
    }
    void write(std::uint64_t offset, const std::string &bytes) const
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                throw io_error("cannot write " + path_ + ": " + std::strerror(errno));
            }
            done += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
        }
    }

    void sync() const
    {
        if (::fsync(fd_) != 0) {
            throw io_error("cannot write " + path_ + ": " + std::strerror(errno));
        }
    }

private:
    std::string path_;
    int fd_;
};

// Bytes copied at once: a shard's radius grid can be gigabytes.
constexpr std::uint64_t copy_bytes = 64u << 20;

// A shard file's datasets and where its block starts in the scan.
struct shard_layout_t {
    std::map<std::string, raw_dataset_t> datasets;
    std::int64_t block_begin = 0;  // scan index of the block's first point
    std::int64_t block_points = 0;
};

shard_layout_t layout_of(const shard_file_t &file)
{
    const auto h5 = open_file(file.path);
    const auto grid = numbers_attribute(id_of(h5), "grid_shape", file.path);
    const auto offset = numbers_attribute(id_of(h5), "offset", file.path);
    if (grid.empty() || offset.size() != grid.size()) {
        throw usage_error(file.path + ": attributes grid_shape and offset do not fit together");
    }
    shard_layout_t layout;
    std::int64_t inner = 1;
    for (std::size_t k = grid.size(); k-- > 0;) {
        layout.block_begin += offset[k] * inner;
        inner *= grid[k];
    }
    layout.datasets = point_datasets(id_of(h5), file.path);
    const auto done = layout.datasets.find("done");
    if (done == layout.datasets.end() || done->second.type_size != 1) {
        throw usage_error(file.path + " has no done mask: no HDF5 output of vorn scan");
    }
    layout.block_points = static_cast<std::int64_t>(done->second.bytes);
    if (file.points.begin < layout.block_begin || file.points.end > layout.block_begin + layout.block_points) {
        throw usage_error(file.path + ": its block does not hold the points of shard " + file.shard);
    }
    return layout;
}

// Throws unless the done mask marks every point of the shard.
void check_complete(const shard_file_t &file, const shard_layout_t &layout, const raw_file_t &raw)
{
    std::string mask(static_cast<std::size_t>(file.points.size()), '\0');
    raw.read(layout.datasets.at("done").offset + static_cast<std::uint64_t>(file.points.begin - layout.block_begin),
             mask);
    const auto done = static_cast<std::int64_t>(std::count(mask.begin(), mask.end(), '\1'));
    if (done != file.points.size()) {
        throw usage_error(file.path + " holds " + std::to_string(done) + " of the " +
                          std::to_string(file.points.size()) + " points of shard " + file.shard +
                          ": finish it with vorn scan --resume");
    }
}

// The rows of a file scan, from the "params" datasets of the shards.
std::vector<double> shape_rows(const std::vector<shard_file_t> &files, std::size_t n_params)
{
    std::vector<double> rows;
    for (const auto &file : files) {
        const auto h5 = open_file(file.path);
        const auto layout = layout_of(file);
        const auto params = hold(H5Dopen2(id_of(h5), "params", H5P_DEFAULT), H5Dclose,
                                 file.path + " has no dataset params: no output of a scan of listed shapes");
        std::vector<double> block(static_cast<std::size_t>(layout.block_points) * n_params);
        if (H5Dread(id_of(params), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, block.data()) < 0) {
            throw io_error("cannot read the shapes of " + file.path);
        }
        const auto first = static_cast<std::size_t>(file.points.begin - layout.block_begin) * n_params;
        rows.insert(rows.end(), block.begin() + static_cast<std::ptrdiff_t>(first),
                    block.begin() + static_cast<std::ptrdiff_t>(first + static_cast<std::size_t>(file.points.size()) * n_params));
    }
    return rows;
}

// The rows of the shards' points of a passed-through column: float64 values
// or UTF-8 strings, as the scan stored them.
void read_extra_column(const std::vector<shard_file_t> &files, extra_column_t &column)
{
    for (const auto &file : files) {
        const auto h5 = open_file(file.path);
        const auto layout = layout_of(file);
        const auto dataset = hold(H5Dopen2(id_of(h5), column.name.c_str(), H5P_DEFAULT), H5Dclose,
                                  file.path + " has no dataset " + column.name + " of its scan's passed-through columns");
        const auto type = hold(H5Dget_type(id_of(dataset)), H5Tclose, "cannot read " + file.path);
        const auto first = static_cast<std::size_t>(file.points.begin - layout.block_begin);
        const auto count = static_cast<std::size_t>(file.points.size());
        const auto n = static_cast<std::size_t>(layout.block_points);
        if (H5Tget_class(id_of(type)) == H5T_FLOAT) {
            std::vector<double> block(n);
            if (H5Dread(id_of(dataset), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, block.data()) < 0) {
                throw io_error("cannot read " + column.name + " of " + file.path);
            }
            column.values.insert(column.values.end(), block.begin() + static_cast<std::ptrdiff_t>(first),
                                 block.begin() + static_cast<std::ptrdiff_t>(first + count));
            continue;
        }
        const auto memory = hold(H5Tcopy(H5T_C_S1), H5Tclose, "HDF5: cannot create a string type");
        H5Tset_size(id_of(memory), H5T_VARIABLE);
        H5Tset_cset(id_of(memory), H5T_CSET_UTF8);
        std::vector<char *> block(n, nullptr);
        if (H5Dread(id_of(dataset), id_of(memory), H5S_ALL, H5S_ALL, H5P_DEFAULT, block.data()) < 0) {
            throw io_error("cannot read " + column.name + " of " + file.path);
        }
        for (std::size_t i = first; i < first + count; ++i) {
            column.texts.emplace_back(block[i] != nullptr ? block[i] : "");
        }
        const auto space = hold(H5Dget_space(id_of(dataset)), H5Sclose, "cannot read " + file.path);
        H5Dvlen_reclaim(id_of(memory), id_of(space), H5P_DEFAULT, block.data());
    }
    if (column.texts.empty()) {
        // The texts of a numeric column, as a shape file spells numbers in
        // shortest form; the definition's hash of them says whether it did.
        for (const double v : column.values) {
            column.texts.push_back(std::isnan(v) ? std::string() : format_roundtrip(v));
        }
    }
    column.classify();
}

// The scan the shards' description defines, its listed shapes and
// passed-through columns read from the shards; throws unless it describes
// itself exactly as they do.
scan_definition_t shards_definition(const std::vector<shard_file_t> &files)
{
    scan_definition_t def = rebuild_definition(files.front().description);
    if (!def.is_grid()) {
        def.rows = shape_rows(files, def.n_params);
        for (auto &column : def.extra_columns) {
            read_extra_column(files, column);
        }
        if (!def.extra_columns.empty() && def.description() != files.front().description) {
            throw usage_error("the passed-through columns of the shards do not give back the texts of their shape "
                              "file (numbers not in shortest form?): merge the CSV or JSON Lines outputs instead");
        }
    }
    check_rebuilt(def, files.front().description);
    return def;
}

}  // namespace

shard_file_t read_hdf5_shard(const std::string &path)
{
    const auto h5 = open_file(path);
    shard_file_t file;
    file.path = path;
    file.description = string_attribute(id_of(h5), "scan", path);
    file.shard = string_attribute(id_of(h5), "shard", path);
    return file;
}

void merge_hdf5(std::vector<shard_file_t> files, const std::string &output)
{
    // An empty shard holds nothing to copy (and its block is empty).
    std::erase_if(files, [](const shard_file_t &file) { return file.points.size() == 0; });
    std::vector<shard_layout_t> layouts;
    for (const auto &file : files) {
        layouts.push_back(layout_of(file));
        check_complete(file, layouts.back(), raw_file_t(file.path, O_RDONLY));
    }
    const scan_definition_t def = shards_definition(files);

    temporary_output_t out(output, temporary_output_t::kind_t::named);
    {
        const output_plan_t plan =
            open_scan_output(def, {scan_format_t::hdf5, out.name(), parse_shard("", def.n_points), false, output});
        plan.sink->finish();
    }
    std::map<std::string, raw_dataset_t> merged;
    {
        const auto h5 = open_file(out.name());
        merged = point_datasets(id_of(h5), out.name());
    }
    const raw_file_t target(out.name(), O_RDWR);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const raw_file_t source(files[i].path, O_RDONLY);
        for (const auto &[name, to] : merged) {
            // Passed-through columns are written whole with the layout (and
            // strings hold references into the file's own heap).
            const std::string &dataset = name;
            if (std::any_of(def.extra_columns.begin(), def.extra_columns.end(),
                            [&](const extra_column_t &column) { return column.name == dataset; })) {
                continue;
            }
            const auto from = layouts[i].datasets.find(name);
            const std::uint64_t per_point = to.bytes / static_cast<std::uint64_t>(std::max<std::int64_t>(def.n_points, 1));
            if (from == layouts[i].datasets.end() || from->second.type_size != to.type_size ||
                from->second.type_class != to.type_class ||
                from->second.bytes != per_point * static_cast<std::uint64_t>(layouts[i].block_points)) {
                throw usage_error(files[i].path + ": dataset " + name + " is missing or not of its scan's layout");
            }
            const std::uint64_t from_offset =
                from->second.offset + per_point * static_cast<std::uint64_t>(files[i].points.begin - layouts[i].block_begin);
            const std::uint64_t to_offset = to.offset + per_point * static_cast<std::uint64_t>(files[i].points.begin);
            const std::uint64_t total = per_point * static_cast<std::uint64_t>(files[i].points.size());
            std::string values;
            for (std::uint64_t done = 0; done < total; done += values.size()) {
                values.resize(std::min(copy_bytes, total - done));
                source.read(from_offset + done, values);
                target.write(to_offset + done, values);
            }
        }
    }
    target.sync();
    // As --resume checks a file: a sample of the merged points recomputed,
    // bit for bit (the shards' values were copied unread).
    try {
        const output_plan_t check =
            open_scan_output(def, {scan_format_t::hdf5, out.name(), parse_shard("", def.n_points), true, {}});
        check.sink->finish();
    } catch (const io_error &e) {
        std::string detail = e.what();
        constexpr std::string_view resume_prefix = "--resume: ";
        if (detail.starts_with(resume_prefix)) {
            detail.erase(0, resume_prefix.size());
        }
        throw usage_error("a shard's values are damaged: " + detail);
    }
    out.commit();
}

}  // namespace vorn_tool
