// HDF5 output of a scan, laid out as potential-energy-surface tools read it:
// one dataset per output quantity with the shape of the grid
// (n_axis1, n_axis2, ...), one dataset per axis holding its values and
// attached as the HDF5 dimension scale of that axis, and an "axes" attribute
// naming the axes of every dataset.  A scan read from a file has the single
// axis "row" and its vectors in the dataset "params".  The file of a shard
// holds the block of the grid around the shard's points (see shard_block),
// with the root attributes "grid_shape" and "offset" placing it in the whole.
//
// Resuming.  Every dataset is contiguous and allocated when the file is
// created (its values are not written then: the file is sparse until the
// points are computed), so that afterwards the file's metadata never
// changes: computing points only writes raw data in place.  The
// points are written in blocks; after a block's values are flushed to the
// file, the block is marked in the "done" dataset and flushed again.  A scan
// killed at any moment thus leaves a readable file whose done mask marks
// exactly points whose values are complete, and --resume computes the rest.
#include "scan/lock.hpp"
#include "scan/memory.hpp"
#include "scan/output.hpp"

#include "shape/commands.hpp"
#include "common/params.hpp"
#include "common/report.hpp"
#include "common/support.hpp"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

namespace vorn_tool {

namespace {

// Values of a block are written when this many bytes are pending or this
// much time has passed since the last write, whichever comes first: large
// enough that HDF5 writes efficiently, small enough that an interruption
// loses little.
constexpr std::size_t block_bytes = 8u << 20;
constexpr auto block_interval = std::chrono::seconds(2);

// Points of the done mask read at once on resume.
constexpr std::int64_t done_read_points = 1 << 24;

// Fill values: what a point not yet computed reads as.
constexpr double real_fill = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t status_fill = -1;
constexpr std::uint8_t flag_fill = 0;

// The system's reason for the failure HDF5 just reported ("No space left on
// device"), found in the description of an entry of its error stack; empty
// when the failure has none.
std::string system_reason()
{
    std::string reason;
    const auto visit = [](unsigned, const H5E_error2_t *entry, void *data) -> herr_t {
        const std::string_view desc = entry->desc != nullptr ? entry->desc : "";
        constexpr std::string_view key = "error message = '";
        const auto at = desc.find(key);
        if (at != std::string_view::npos) {
            const auto end = desc.find('\'', at + key.size());
            *static_cast<std::string *>(data) = std::string(desc.substr(at + key.size(), end - at - key.size()));
        }
        return 0;
    };
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, visit, &reason);
    return reason;
}

// The message of a failed HDF5 call, with the system's reason when known.
[[noreturn]] void fail(const std::string &what)
{
    const std::string reason = system_reason();
    throw io_error(reason.empty() ? what : what + ": " + reason);
}

class handle_t {
public:
    using closer_t = herr_t (*)(hid_t);
    handle_t() = default;
    handle_t(hid_t id, closer_t close, const std::string &what) : id_(id), close_(close)
    {
        if (id < 0) {
            fail(what);
        }
    }
    ~handle_t()
    {
        if (id_ >= 0) {
            close_(id_);
        }
    }
    handle_t(handle_t &&other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
    handle_t &operator=(handle_t &&other) noexcept
    {
        std::swap(id_, other.id_);
        std::swap(close_, other.close_);
        return *this;
    }
    handle_t(const handle_t &) = delete;
    handle_t &operator=(const handle_t &) = delete;

    [[nodiscard]] hid_t get() const { return id_; }
    void close(const std::string &what)
    {
        const hid_t id = id_;
        id_ = -1;
        if (id >= 0 && close_(id) < 0) {
            fail(what);
        }
    }

private:
    hid_t id_ = -1;
    closer_t close_ = nullptr;
};

void check(herr_t status, const std::string &what)
{
    if (status < 0) {
        fail(what);
    }
}

handle_t simple_space(const std::vector<hsize_t> &dims)
{
    return {H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), H5Sclose, "HDF5: cannot create a dataspace"};
}

handle_t string_type(std::size_t length)
{
    handle_t type(H5Tcopy(H5T_C_S1), H5Tclose, "HDF5: cannot create a string type");
    check(H5Tset_size(type.get(), length + 1), "HDF5: cannot size a string type");
    check(H5Tset_strpad(type.get(), H5T_STR_NULLTERM), "HDF5: cannot terminate a string type");
    // UTF-8, so that readers (h5py, xarray) give text rather than bytes.
    check(H5Tset_cset(type.get(), H5T_CSET_UTF8), "HDF5: cannot set a string encoding");
    return type;
}

void write_string_attribute(hid_t object, const char *name, const std::string &value)
{
    const handle_t type = string_type(value.size());
    const handle_t space(H5Screate(H5S_SCALAR), H5Sclose, "HDF5: cannot create a dataspace");
    const handle_t attribute(H5Acreate2(object, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
                             std::string("HDF5: cannot create attribute ") + name);
    check(H5Awrite(attribute.get(), type.get(), value.c_str()), std::string("HDF5: cannot write attribute ") + name);
}

void write_strings_attribute(hid_t object, const char *name, const std::vector<std::string> &values)
{
    std::size_t length = 0;
    for (const auto &v : values) {
        length = std::max(length, v.size());
    }
    const std::size_t stride = length + 1;
    std::string packed(stride * values.size(), '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::memcpy(packed.data() + i * stride, values[i].data(), values[i].size());
    }
    const handle_t type = string_type(length);
    const handle_t space = simple_space({values.size()});
    const handle_t attribute(H5Acreate2(object, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
                             std::string("HDF5: cannot create attribute ") + name);
    check(H5Awrite(attribute.get(), type.get(), packed.data()), std::string("HDF5: cannot write attribute ") + name);
}

template <class T>
void write_number_attribute(hid_t object, const char *name, hid_t file_type, hid_t memory_type, T value)
{
    const handle_t space(H5Screate(H5S_SCALAR), H5Sclose, "HDF5: cannot create a dataspace");
    const handle_t attribute(H5Acreate2(object, name, file_type, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
                             std::string("HDF5: cannot create attribute ") + name);
    check(H5Awrite(attribute.get(), memory_type, &value), std::string("HDF5: cannot write attribute ") + name);
}

void write_numbers_attribute(hid_t object, const char *name, const std::vector<hsize_t> &values)
{
    std::vector<std::int64_t> numbers(values.begin(), values.end());
    const handle_t space = simple_space({numbers.size()});
    const handle_t attribute(H5Acreate2(object, name, H5T_STD_I64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
                             std::string("HDF5: cannot create attribute ") + name);
    check(H5Awrite(attribute.get(), H5T_NATIVE_INT64, numbers.data()), std::string("HDF5: cannot write attribute ") + name);
}

// The text of a string attribute, or nothing when there is none.
std::optional<std::string> read_string_attribute(hid_t object, const char *name)
{
    if (H5Aexists(object, name) <= 0) {
        return std::nullopt;
    }
    const handle_t attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose, std::string("HDF5: cannot open attribute ") + name);
    const handle_t type(H5Aget_type(attribute.get()), H5Tclose, "HDF5: cannot read an attribute type");
    if (H5Tget_class(type.get()) != H5T_STRING || H5Tis_variable_str(type.get()) != 0) {
        return std::nullopt;
    }
    std::string value(H5Tget_size(type.get()), '\0');
    check(H5Aread(attribute.get(), type.get(), value.data()), std::string("HDF5: cannot read attribute ") + name);
    value.resize(std::strlen(value.c_str()));
    return value;
}

// Selects the elements [begin, end) in the C order of a dataspace of the
// given dims.  Such a run is a union of at most two hyperslabs per
// dimension: at each step the largest block aligned at the current position,
// whole in every faster dimension.  HDF5 visits a selection in C order, so a
// one-dimensional memory buffer of end - begin values matches it.
void select_run(hid_t space, const std::vector<hsize_t> &dims, hsize_t begin, hsize_t end)
{
    const std::size_t n = dims.size();
    std::vector<hsize_t> inner(n, 1);  // elements per step of each dimension
    for (std::size_t j = n - 1; j-- > 0;) {
        inner[j] = inner[j + 1] * dims[j + 1];
    }
    bool first = true;
    for (hsize_t pos = begin; pos < end;) {
        std::size_t j = 0;
        while (pos % inner[j] != 0 || end - pos < inner[j]) {
            ++j;
        }
        std::vector<hsize_t> start(n, 0);
        std::vector<hsize_t> count(n, 1);
        for (std::size_t k = 0; k <= j; ++k) {
            start[k] = (pos / inner[k]) % dims[k];
        }
        count[j] = std::min(dims[j] - start[j], (end - pos) / inner[j]);
        for (std::size_t k = j + 1; k < n; ++k) {
            count[k] = dims[k];
        }
        check(H5Sselect_hyperslab(space, first ? H5S_SELECT_SET : H5S_SELECT_OR, start.data(), nullptr, count.data(),
                                  nullptr),
              "HDF5: cannot select a hyperslab");
        first = false;
        pos += count[j] * inner[j];
    }
}

// The part of the grid that the file of a shard holds: the smallest block
// of the form (fixed outer coordinates, a range on one axis, every inner axis
// whole) around the shard's points.  Such a block is a grid of its own and,
// in C order, a contiguous run of the scan's points, so that a shard's file
// stays small and merging shards means placing their blocks at their offsets.
struct block_t {
    std::int64_t begin = 0;       // scan index of the block's first point
    std::vector<hsize_t> dims;    // the block's shape
    std::vector<hsize_t> offset;  // its first point's coordinates in the whole grid
};

block_t shard_block(const std::vector<hsize_t> &grid, index_range_t points)
{
    const std::size_t n = grid.size();
    block_t block;
    block.begin = points.begin;
    block.dims = grid;
    block.offset.assign(n, 0);
    if (points.size() <= 0) {
        block.dims[0] = 0;
        return block;
    }
    std::vector<hsize_t> inner(n, 1);
    for (std::size_t j = n - 1; j-- > 0;) {
        inner[j] = inner[j + 1] * grid[j + 1];
    }
    auto coordinate = [&](std::int64_t index, std::size_t j) {
        return (static_cast<hsize_t>(index) / inner[j]) % grid[j];
    };
    std::size_t j = 0;  // the first axis on which the first and the last point differ
    while (j + 1 < n && coordinate(points.begin, j) == coordinate(points.end - 1, j)) {
        ++j;
    }
    hsize_t begin = 0;
    for (std::size_t k = 0; k <= j; ++k) {
        block.offset[k] = coordinate(points.begin, k);
        begin += block.offset[k] * inner[k];
        if (k < j) {
            block.dims[k] = 1;
        }
    }
    block.dims[j] = coordinate(points.end - 1, j) - block.offset[j] + 1;
    block.begin = static_cast<std::int64_t>(begin);
    return block;
}

// What an axis holds, for readers that label plots with long names.
std::string parameter_long_name(std::size_t param)
{
    return param == 0 ? "elongation c" : "shape coefficient " + param_name(param);
}

// The conventions the file follows, for netCDF readers.
constexpr const char *cf_conventions = "CF-1.8";

// A quantity's units as udunits2 (and so every netCDF tool) reads them.  The
// tool's own spelling (point.hpp) stays in the text and the long names:
// lengths in R0, the radius of the sphere of equal volume, are ratios, units
// "1" with the unit they are a ratio to in `reference_unit`; counts of
// nucleons and protons are numbers; b^(3/2) is 1000 fm^3.
struct cf_units_t {
    std::string units;
    std::string reference_unit;  // "R0", "R0^3", ...; empty for physical units
};

cf_units_t cf_units(std::string_view units)
{
    if (units.starts_with("R0")) {
        return {"1", std::string(units)};
    }
    if (units == "nucleons" || units == "protons") {
        return {"1", ""};
    }
    if (units == "b^(3/2)") {
        return {"1000 fm^3", ""};
    }
    return {std::string(units), ""};
}

// The values a coded column takes and what each means (CF flag_values and
// flag_meanings), -1 being a point not computed.
struct flag_table_t {
    std::vector<std::int32_t> values;
    std::string meanings;
};

std::optional<flag_table_t> flags_of(std::string_view name)
{
    if (name == "status" || name == "observables_status" || name == "energy_status") {
        return flag_table_t{{-1, VORN_STATUS_OK, VORN_STATUS_INVALID_GRID, VORN_STATUS_NOT_STAR_CONVEX,
                             VORN_STATUS_INVALID_PARAMS, VORN_STATUS_BEAK, VORN_STATUS_BAD_COUNT,
                             VORN_STATUS_NO_MEMORY},
                            "not_computed valid rho_not_positive not_star_convex invalid_parameters beak "
                            "count_below_minimum out_of_memory"};
    }
    if (name == "heavy_side") {
        return flag_table_t{{-1, 0, 1}, "heavy_at_minus_z no_neck heavy_at_plus_z"};
    }
    if (name == "neck_found") {
        return flag_table_t{{0, 1}, "no_neck neck"};
    }
    if (name == "done") {
        return flag_table_t{{0, 1}, "not_written written"};
    }
    return std::nullopt;
}

struct dataset_t {
    std::string name;
    handle_t id;
    hid_t memory_type = -1;
    std::size_t value_size = 0;
    std::size_t per_point = 1;              // values per point: n_grid for r, else 1
    const scalar_column_t *column = nullptr;  // the scalar it holds; nullptr for r, done and the inertia
    std::optional<std::size_t> inertia_entry;  // the inertia column: its entry of the tensor
    std::vector<hsize_t> dims;
    std::vector<unsigned char> pending;
};

class hdf5_sink_t final : public scan_sink_t {
public:
    hdf5_sink_t(const scan_definition_t &def, const output_request_t &request) : def_(def), path_(request.path)
    {
        // HDF5 closes what is left open when the process exits; after a
        // failed write (a full disk) that close crashes inside HDF5.  This
        // sink closes everything itself, on every path, so the exit handler
        // is not wanted: a failed run then ends with its message, exit 1.
        H5dont_atexit();
        // Failures come back as statuses and become one-line errors here;
        // HDF5's own trace on standard error would only repeat them.
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        std::vector<hsize_t> grid;
        if (def.is_grid()) {
            for (const auto &axis : def.axes) {
                grid.push_back(axis.values.size());
                axis_names_.push_back(param_name(axis.param));
            }
        } else {
            grid.push_back(static_cast<hsize_t>(def.n_points));
            axis_names_.emplace_back("row");
        }
        grid_dims_ = grid;
        block_ = shard_block(grid, request.shard.points);
        columns_ = scalar_columns(def);
    }

    ~hdf5_sink_t() override
    {
        if (!creating_.empty()) {
            // Created but never complete: the partial file is no output.
            datasets_.clear();
            file_ = handle_t();
            std::remove(creating_.c_str());
        }
    }

    hdf5_sink_t(const hdf5_sink_t &) = delete;
    hdf5_sink_t &operator=(const hdf5_sink_t &) = delete;
    hdf5_sink_t(hdf5_sink_t &&) = delete;
    hdf5_sink_t &operator=(hdf5_sink_t &&) = delete;

    // The name a new file is built under, beside the output: renamed into
    // place once its layout is complete, so that a run killed while creating
    // leaves no output (and the next run starts afresh) rather than one that
    // cannot be opened.
    static std::string creating_path(const std::string &path) { return path + ".creating"; }

    // Bytes the file takes once every point of it is written: its values,
    // axes and shapes, and an allowance for HDF5's metadata.
    [[nodiscard]] std::uint64_t estimated_bytes() const
    {
        // HDF5's superblock and heaps, and each dataset's header with its
        // attributes and dimension-scale references: a few kilobytes.
        constexpr double metadata_allowance = 64 << 10;
        constexpr double dataset_allowance = 8 << 10;
        double points = 1;
        for (const hsize_t n : block_.dims) {
            points *= static_cast<double>(n);
        }
        double per_point = 1;  // the done mask
        for (const auto *column : columns_) {
            per_point += column->kind == column_kind_t::real ? 8 : column->kind == column_kind_t::integer ? 4 : 1;
        }
        per_point += def_.outputs.radius_grid ? 8.0 * def_.n_grid : 0.0;
        double fixed = metadata_allowance + dataset_allowance * static_cast<double>(columns_.size() + 8);
        if (def_.is_grid()) {
            for (const hsize_t n : block_.dims) {
                fixed += 8.0 * static_cast<double>(n);
            }
        } else {
            per_point += 8.0 * static_cast<double>(def_.n_params + 1 + def_.extra_columns.size());
        }
        return vorn_tool::estimated_bytes(fixed + points * per_point);
    }

    // A new file of the whole scan, every point unwritten.
    void create(const shard_t &shard)
    {
        creating_ = creating_path(path_);
        file_ = handle_t(H5Fcreate(creating_.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
                         "cannot create " + creating_);
        build_layout(shard);
        // From here on only raw data changes: the file is complete on disk
        // before it takes the output's name.
        check(H5Fflush(file_.get(), H5F_SCOPE_GLOBAL), "cannot write " + path_);
        sync_to_disk();
        keep_mode_of_replaced_file();
        if (std::rename(creating_.c_str(), path_.c_str()) != 0) {
            throw io_error("cannot rename " + creating_ + " to " + path_ + ": " + std::strerror(errno));
        }
        creating_.clear();
    }

    // The values every point shares as CF scalar coordinates: the fixed
    // entries of the parameter vector (also root attributes, as before) and
    // the nucleus of the energy and units.  Returns their names for the
    // `coordinates` attribute of the quantities.
    std::string add_scalar_coordinates()
    {
        std::vector<std::pair<std::string, double>> values;
        std::vector<std::pair<std::string_view, std::string_view>> described;  // units, long name
        for (std::size_t i = 0; i < def_.base.size() && def_.is_grid(); ++i) {
            if (std::none_of(def_.axes.begin(), def_.axes.end(), [&](const axis_t &a) { return a.param == i; })) {
                values.emplace_back(param_name(i), def_.base[i]);
                described.emplace_back("1", "");
            }
        }
        if (def_.outputs.observables) {
            values.emplace_back("mass_number", def_.mass_number);
            described.emplace_back("1", "mass number A of the fragment split");
        }
        if (def_.outputs.nucleus()) {
            values.emplace_back("protons", def_.nucleus.protons);
            described.emplace_back("1", "proton number Z of the nucleus");
            values.emplace_back("neutrons", def_.nucleus.neutrons);
            described.emplace_back("1", "neutron number N of the nucleus");
            values.emplace_back("r0", def_.nucleus.r0);
            described.emplace_back("fm", "radius constant r0, R0 = r0 A^(1/3)");
        }
        std::string names;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto &[name, value] = values[i];
            const handle_t space(H5Screate(H5S_SCALAR), H5Sclose, "HDF5: cannot create a dataspace");
            const handle_t dataset(H5Dcreate2(file_.get(), name.c_str(), H5T_IEEE_F64LE, space.get(), H5P_DEFAULT,
                                              creation_list(nullptr, H5T_NATIVE_DOUBLE).get(), H5P_DEFAULT),
                                   H5Dclose, "HDF5: cannot create dataset " + name);
            check(H5Dwrite(dataset.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value),
                  "HDF5: cannot write dataset " + name);
            const std::string long_name =
                described[i].second.empty() ? parameter_long_name(*param_index(name)) : std::string(described[i].second);
            write_units(dataset.get(), described[i].first, long_name);
            names += (names.empty() ? "" : " ") + name;
        }
        return names;
    }

    // A file that replaces another keeps its mode (a private 0600 output
    // stays private); a new one gets what HDF5 gives it, as any file.
    void keep_mode_of_replaced_file() const
    {
        struct stat info {};
        if (::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::chmod(creating_.c_str(), info.st_mode & 07777) != 0) {
            throw io_error("cannot set the mode of " + creating_ + ": " + std::strerror(errno));
        }
    }

    // The new file's layout: attributes, axes and datasets at their fill values.
    void build_layout(const shard_t &shard)
    {
        const hid_t root = file_.get();
        write_string_attribute(root, "Conventions", cf_conventions);
        write_string_attribute(root, "scan", def_.description());
        write_string_attribute(root, "shard", shard.text());
        write_number_attribute<std::int64_t>(root, "shard_begin", H5T_STD_I64LE, H5T_NATIVE_INT64, shard.points.begin);
        write_number_attribute<std::int64_t>(root, "shard_end", H5T_STD_I64LE, H5T_NATIVE_INT64, shard.points.end);
        write_string_attribute(root, "vorn_version", VORN_PARAMETERIZATION_VERSION_STRING);
        write_strings_attribute(root, "axes", axis_names_);
        write_numbers_attribute(root, "grid_shape", grid_dims_);
        write_numbers_attribute(root, "offset", block_.offset);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < def_.n_params; ++i) {
            names.push_back(param_name(i));
        }
        write_strings_attribute(root, "parameters", names);
        write_number_attribute<std::int32_t>(root, "n_rho_grid", H5T_STD_I32LE, H5T_NATIVE_INT32, def_.n_rho_grid);
        if (def_.outputs.radius_grid) {
            write_number_attribute<std::int32_t>(root, "n_grid", H5T_STD_I32LE, H5T_NATIVE_INT32, def_.n_grid);
        }
        if (def_.outputs.observables) {
            write_number_attribute<double>(root, "mass_number", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, def_.mass_number);
        }
        if (def_.outputs.nucleus()) {
            const nucleus_t &nucleus = def_.nucleus;
            write_number_attribute<double>(root, "protons", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, nucleus.protons);
            write_number_attribute<double>(root, "neutrons", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, nucleus.neutrons);
            write_number_attribute<double>(root, "r0", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, nucleus.r0);
            write_string_attribute(root, "r0_units", "fm");
            write_string_attribute(root, "model", model_name(nucleus.model));
        }
        if (def_.outputs.micro) {
            // The settings of the shell and pairing corrections (hbar_omega 0: 41 A^(-1/3) MeV).
            const auto &micro = def_.micro.settings;
            write_number_attribute<std::int32_t>(root, "shells", H5T_STD_I32LE, H5T_NATIVE_INT32, micro.basis.n_max);
            write_number_attribute<double>(root, "hbar_omega", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE,
                                           micro.basis.hbar_omega0_mev);
            write_number_attribute<double>(root, "smoothing", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE,
                                           micro.smoothing.gamma_hbar_omega);
            write_number_attribute<std::int32_t>(root, "order", H5T_STD_I32LE, H5T_NATIVE_INT32, micro.smoothing.order);
            write_number_attribute<double>(root, "smoothing_cut", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE,
                                           micro.smoothing.cut_hbar_omega);
        }

        // The axes, with their values, as dimension scales.
        std::vector<handle_t> scales;
        if (def_.is_grid()) {
            for (std::size_t a = 0; a < def_.axes.size(); ++a) {
                scales.push_back(create_filled(axis_names_[a], {block_.dims[a]}, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE,
                                               def_.axes[a].values.data() + block_.offset[a]));
            }
            // The entries not on an axis are fixed: each is a root attribute.
            for (std::size_t i = 0; i < def_.base.size(); ++i) {
                if (std::none_of(def_.axes.begin(), def_.axes.end(), [&](const axis_t &a) { return a.param == i; })) {
                    write_number_attribute<double>(root, param_name(i).c_str(), H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE,
                                                   def_.base[i]);
                }
            }
        } else {
            std::vector<std::int64_t> rows(block_.dims[0]);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                rows[i] = block_.begin + static_cast<std::int64_t>(i);
            }
            scales.push_back(create_filled("row", {block_.dims[0]}, H5T_STD_I64LE, H5T_NATIVE_INT64, rows.data()));
            handle_t params = create_filled("params", {block_.dims[0], def_.n_params}, H5T_IEEE_F64LE,
                                            H5T_NATIVE_DOUBLE, def_.rows.data() + static_cast<std::size_t>(block_.begin) * def_.n_params);
            write_strings_attribute(params.get(), "axes", {"row", "parameter"});
            write_strings_attribute(params.get(), "columns", names);
            write_units(params.get(), "1", "parameter vector c, a3, a4, ... of the shape");
            check(H5DSattach_scale(params.get(), scales[0].get(), 0), "HDF5: cannot attach the row scale");
            // The entry names as the scale of the second dimension: netCDF
            // readers (xarray) open no dataset with an unnamed dimension.
            handle_t parameter = create_strings("parameter", names);
            check(H5DSset_scale(parameter.get(), "parameter"), "HDF5: cannot make parameter a scale");
            write_units(parameter.get(), "", "name of the entry of the parameter vector");
            check(H5DSattach_scale(params.get(), parameter.get(), 1), "HDF5: cannot attach the parameter scale");
            for (const auto &column : def_.extra_columns) {
                handle_t extra = create_extra_column(column);
                write_strings_attribute(extra.get(), "axes", {"row"});
                write_units(extra.get(), "", "column " + column.name + " of the input file, passed through");
                check(H5DSattach_scale(extra.get(), scales[0].get(), 0), "HDF5: cannot attach the row scale");
            }
        }
        for (std::size_t a = 0; a < scales.size(); ++a) {
            check(H5DSset_scale(scales[a].get(), axis_names_[a].c_str()), "HDF5: cannot make an axis a scale");
            if (def_.is_grid()) {
                write_units(scales[a].get(), "1", parameter_long_name(def_.axes[a].param));
            } else {
                write_units(scales[a].get(), "", "row of the input file, from 0");
            }
        }
        handle_t theta;
        if (def_.outputs.radius_grid) {
            const std::vector<double> angles = radius_grid_angles(def_.n_grid);
            theta = create_filled("theta", {angles.size()}, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, angles.data());
            check(H5DSset_scale(theta.get(), "theta"), "HDF5: cannot make theta a scale");
            write_units(theta.get(), theta_units, theta_long_name);
        }

        const std::string coordinates = add_scalar_coordinates();

        // The quantities, unwritten until computed.
        for (const auto *column : columns_) {
            add_dataset(std::string(column->name), column, 1, true);
        }
        add_inertia_datasets(true);
        if (def_.outputs.radius_grid) {
            add_dataset("r", nullptr, static_cast<std::size_t>(def_.n_grid), true);
        }
        add_dataset("done", nullptr, 1, true);
        for (auto &dataset : datasets_) {
            std::vector<std::string> axes = axis_names_;
            for (std::size_t a = 0; a < scales.size(); ++a) {
                check(H5DSattach_scale(dataset.id.get(), scales[a].get(), static_cast<unsigned>(a)),
                      "HDF5: cannot attach an axis to " + dataset.name);
            }
            if (dataset.per_point > 1) {
                check(H5DSattach_scale(dataset.id.get(), theta.get(), static_cast<unsigned>(scales.size())),
                      "HDF5: cannot attach theta to r");
                axes.emplace_back("theta");
            }
            write_strings_attribute(dataset.id.get(), "axes", axes);
            write_description(dataset);
            if (!coordinates.empty()) {
                write_string_attribute(dataset.id.get(), "coordinates", coordinates);
            }
            if (dataset.name != "done") {
                // Which points hold values: CF's pointer to a quality variable.
                write_string_attribute(dataset.id.get(), "ancillary_variables", "done");
            }
        }
    }

    // The file's bytes on the disk, not only in the page cache: a crash of
    // the machine after the rename must not leave a named file without its
    // layout.
    void sync_to_disk() const
    {
        void *handle = nullptr;
        if (H5Fget_vfd_handle(file_.get(), H5P_DEFAULT, &handle) >= 0 && handle != nullptr &&
            ::fsync(*static_cast<int *>(handle)) != 0) {
            throw io_error("cannot write " + path_ + ": " + std::strerror(errno));
        }
    }

    // Throws unless the file holds this scan and shard.  Read-only, so that a
    // refused file is not even opened for writing (which marks HDF5's newer
    // superblocks and changes the modification time).
    void check_identity(const shard_t &shard) const
    {
        const handle_t file(H5Fopen(path_.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose, "cannot open " + path_);
        const auto scan = read_string_attribute(file.get(), "scan");
        const auto shard_text = read_string_attribute(file.get(), "shard");
        if (!scan) {
            throw usage_error("--resume: " + path_ + " holds no vorn scan");
        }
        if (*scan != def_.description()) {
            throw usage_error("--resume: " + path_ + " holds another scan: " +
                              describe_difference(*scan, def_.description()));
        }
        if (!shard_text || *shard_text != shard.text()) {
            throw usage_error("--resume: " + path_ + " holds shard " + shard_text.value_or("?") +
                              " of this scan, not " + shard.text());
        }
    }

    // An existing file of this scan and shard; returns the points its done
    // mask does not mark.
    std::vector<index_range_t> reopen(const shard_t &shard)
    {
        if (H5Fis_hdf5(path_.c_str()) <= 0) {
            throw usage_error("--resume: " + path_ + " is not an HDF5 file");
        }
        check_identity(shard);
        file_ = handle_t(H5Fopen(path_.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose, "cannot open " + path_);
        for (const auto *column : columns_) {
            add_dataset(std::string(column->name), column, 1, false);
        }
        add_inertia_datasets(false);
        if (def_.outputs.radius_grid) {
            add_dataset("r", nullptr, static_cast<std::size_t>(def_.n_grid), false);
        }
        add_dataset("done", nullptr, 1, false);

        // The points not marked done, as runs.
        std::vector<index_range_t> todo;
        const dataset_t &done = datasets_.back();
        std::vector<std::uint8_t> mask;
        for (std::int64_t from = shard.points.begin; from < shard.points.end; from += done_read_points) {
            const std::int64_t to = std::min(shard.points.end, from + done_read_points);
            mask.assign(static_cast<std::size_t>(to - from), 0);
            const handle_t file_space(H5Dget_space(done.id.get()), H5Sclose, "HDF5: cannot read the done mask");
            select_run(file_space.get(), done.dims, static_cast<hsize_t>(from - block_.begin),
                       static_cast<hsize_t>(to - block_.begin));
            const handle_t memory_space = simple_space({mask.size()});
            check(H5Dread(done.id.get(), H5T_NATIVE_UINT8, memory_space.get(), file_space.get(), H5P_DEFAULT,
                          mask.data()),
                  "cannot read the done mask of " + path_);
            for (std::int64_t i = from; i < to; ++i) {
                if (mask[static_cast<std::size_t>(i - from)] != 0) {
                    continue;
                }
                if (!todo.empty() && todo.back().end == i) {
                    ++todo.back().end;
                } else {
                    todo.push_back({i, i + 1});
                }
            }
        }
        verify_done_points(shard, todo);
        return todo;
    }

    // Throws unless the stored values of a sample of the done points (the
    // first, the last and others spread evenly) are, bit for bit, what this
    // scan computes for them: the definition has proved the file this scan's,
    // these catch one damaged since, or written by another build of the
    // library, as the text outputs' check does.
    void verify_done_points(const shard_t &shard, const std::vector<index_range_t> &todo)
    {
        constexpr std::int64_t sampled_points = 16;
        std::vector<std::int64_t> sample;
        std::int64_t from = shard.points.begin;
        std::vector<index_range_t> done_runs;  // the runs between those still to do
        for (const auto &run : todo) {
            if (run.begin > from) {
                done_runs.push_back({from, run.begin});
            }
            from = run.end;
        }
        if (shard.points.end > from) {
            done_runs.push_back({from, shard.points.end});
        }
        std::int64_t n_done = 0;
        for (const auto &run : done_runs) {
            n_done += run.size();
        }
        const std::int64_t count = std::min(n_done, sampled_points);
        for (std::int64_t k = 0; k < count; ++k) {
            std::int64_t position = count == 1 ? 0 : k * (n_done - 1) / (count - 1);
            for (const auto &run : done_runs) {
                if (position < run.size()) {
                    sample.push_back(run.begin + position);
                    break;
                }
                position -= run.size();
            }
        }
        for (const std::int64_t index : sample) {
            const point_result_t point = evaluate_point(def_, index);
            for (std::size_t i = 0; i + 1 < datasets_.size(); ++i) {
                dataset_t &dataset = datasets_[i];
                append(dataset, point);
                std::vector<unsigned char> stored(dataset.pending.size());
                const auto first = static_cast<hsize_t>(index - block_.begin) * dataset.per_point;
                const handle_t file_space(H5Dget_space(dataset.id.get()), H5Sclose, "HDF5: cannot get a dataspace");
                select_run(file_space.get(), dataset.dims, first, first + dataset.per_point);
                const handle_t memory_space = simple_space({dataset.per_point});
                check(H5Dread(dataset.id.get(), dataset.memory_type, memory_space.get(), file_space.get(), H5P_DEFAULT,
                              stored.data()),
                      "cannot read " + dataset.name + " of " + path_);
                const bool same = stored == dataset.pending;
                dataset.pending.clear();
                if (!same) {
                    throw io_error("--resume: " + dataset.name + " of point " + std::to_string(index) + " in " + path_ +
                                   " is not what this scan computes: the file is damaged or was written by another "
                                   "build of the library");
                }
            }
        }
    }

    void render(chunk_t &) const override {}

    void write(const chunk_t &chunk) override
    {
        for (const auto &point : chunk.results) {
            if (pending_count_ > 0 && point.index != pending_begin_ + pending_count_) {
                flush_block();
            }
            if (pending_count_ == 0) {
                pending_begin_ = point.index;
            }
            for (auto &dataset : datasets_) {
                append(dataset, point);
            }
            ++pending_count_;
            pending_bytes_ += bytes_per_point_;
        }
        if (pending_bytes_ >= block_bytes || std::chrono::steady_clock::now() - last_write_ >= block_interval) {
            flush_block();
        }
    }

    void finish() override
    {
        flush_block();
        datasets_.clear();
        file_.close("cannot close " + path_);
    }

private:
    // The `units` (when there are any) and `long_name` attributes that
    // netCDF readers show with the values.
    static void write_units(hid_t object, std::string_view units, std::string_view long_name)
    {
        const cf_units_t cf = cf_units(units);
        if (!cf.units.empty()) {
            write_string_attribute(object, "units", cf.units);
        }
        if (!cf.reference_unit.empty()) {
            write_string_attribute(object, "reference_length", "R0");
            write_string_attribute(object, "reference_unit", cf.reference_unit);
        }
        write_string_attribute(object, "long_name", std::string(long_name));
    }

    // flag_values (of the dataset's own type) and flag_meanings.
    static void write_flags(const dataset_t &dataset)
    {
        const auto flags = flags_of(dataset.name);
        if (!flags) {
            return;
        }
        const handle_t space = simple_space({flags->values.size()});
        const bool bytes = dataset.value_size == 1;
        const handle_t attribute(H5Acreate2(dataset.id.get(), "flag_values", bytes ? H5T_STD_U8LE : H5T_STD_I32LE,
                                            space.get(), H5P_DEFAULT, H5P_DEFAULT),
                                 H5Aclose, "HDF5: cannot create attribute flag_values");
        check(H5Awrite(attribute.get(), H5T_NATIVE_INT32, flags->values.data()),
              "HDF5: cannot write attribute flag_values");
        write_string_attribute(dataset.id.get(), "flag_meanings", flags->meanings);
    }

    static void write_description(const dataset_t &dataset)
    {
        if (dataset.column != nullptr) {
            write_units(dataset.id.get(), dataset.column->units, dataset.column->long_name);
        } else if (dataset.inertia_entry) {
            write_units(dataset.id.get(), inertia_units, inertia_long_name);
        } else if (dataset.per_point > 1) {
            write_units(dataset.id.get(), radius_units, radius_long_name);
        } else {
            write_units(dataset.id.get(), "", "1 where the point's values are written");
        }
        write_flags(dataset);
    }

    // A one-dimensional dataset of UTF-8 strings, of variable length: the
    // form h5py and xarray read as text (fixed-length ones come back as bytes).
    handle_t create_strings(const std::string &name, const std::vector<std::string> &values)
    {
        handle_t type(H5Tcopy(H5T_C_S1), H5Tclose, "HDF5: cannot create a string type");
        check(H5Tset_size(type.get(), H5T_VARIABLE), "HDF5: cannot size a string type");
        check(H5Tset_cset(type.get(), H5T_CSET_UTF8), "HDF5: cannot set a string encoding");
        std::vector<const char *> pointers;
        pointers.reserve(values.size());
        for (const auto &v : values) {
            pointers.push_back(v.c_str());
        }
        return create_filled(name, {values.size()}, type.get(), type.get(), pointers.data());
    }

    // A passed-through column of the input file, over this file's rows:
    // float64 when every value is a number (NaN for an empty field), else
    // strings as they were given.
    handle_t create_extra_column(const extra_column_t &column)
    {
        const auto first = static_cast<std::size_t>(block_.begin);
        const auto count = static_cast<std::size_t>(block_.dims[0]);
        if (column.numeric) {
            return create_filled(column.name, {count}, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, column.values.data() + first);
        }
        const auto texts = std::vector<std::string>(column.texts.begin() + static_cast<std::ptrdiff_t>(first),
                                                    column.texts.begin() + static_cast<std::ptrdiff_t>(first + count));
        return create_strings(column.name, texts);
    }

    handle_t create_filled(const std::string &name, const std::vector<hsize_t> &dims, hid_t file_type, hid_t memory_type,
                           const void *values)
    {
        const handle_t space = simple_space(dims);
        handle_t dataset(H5Dcreate2(file_.get(), name.c_str(), file_type, space.get(), H5P_DEFAULT, creation_list(nullptr, file_type).get(),
                                    H5P_DEFAULT),
                         H5Dclose, "HDF5: cannot create dataset " + name);
        check(H5Dwrite(dataset.get(), memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values),
              "HDF5: cannot write dataset " + name);
        return dataset;
    }

    // Contiguous, allocated and filled at creation, without time stamps: the
    // file's metadata is final once created, and equal scans give equal files.
    static handle_t creation_list(const void *fill, hid_t memory_type)
    {
        handle_t list(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "HDF5: cannot create a property list");
        check(H5Pset_layout(list.get(), H5D_CONTIGUOUS), "HDF5: cannot set a layout");
        check(H5Pset_alloc_time(list.get(), H5D_ALLOC_TIME_EARLY), "HDF5: cannot set the allocation time");
        check(H5Pset_obj_track_times(list.get(), false), "HDF5: cannot turn off time stamps");
        if (fill != nullptr) {
            // The fill value is what readers are told an unwritten point
            // holds; it is never written, since the scan writes every point
            // itself: a new file takes no disk space for the values to come
            // (a sparse file where the file system has them), and the done
            // mask, not the bytes, says which points hold values.
            check(H5Pset_fill_value(list.get(), memory_type, fill), "HDF5: cannot set a fill value");
            check(H5Pset_fill_time(list.get(), H5D_FILL_TIME_NEVER), "HDF5: cannot set the fill time");
        }
        return list;
    }

    // The inertia's columns, one real dataset each, as the scalars.
    void add_inertia_datasets(bool create)
    {
        for (const auto &column : inertia_columns(def_)) {
            add_dataset(column.name, nullptr, 1, create);
            datasets_.back().inertia_entry = column.entry;
        }
    }

    void add_dataset(const std::string &name, const scalar_column_t *column, std::size_t per_point, bool create)
    {
        dataset_t dataset;
        dataset.name = name;
        dataset.column = column;
        dataset.per_point = per_point;
        dataset.dims = block_.dims;
        if (per_point > 1) {
            dataset.dims.push_back(per_point);
        }
        hid_t file_type = H5T_IEEE_F64LE;
        const void *fill = &real_fill;
        dataset.memory_type = H5T_NATIVE_DOUBLE;
        dataset.value_size = sizeof(double);
        // The done mask and the flag columns are bytes; status is an int32.
        const bool is_done_mask = column == nullptr && name == "done";
        const bool is_flag = column != nullptr && column->kind == column_kind_t::flag;
        if (is_done_mask || is_flag) {
            file_type = H5T_STD_U8LE;
            dataset.memory_type = H5T_NATIVE_UINT8;
            dataset.value_size = 1;
            fill = &flag_fill;
        } else if (column != nullptr && column->kind == column_kind_t::integer) {
            file_type = H5T_STD_I32LE;
            dataset.memory_type = H5T_NATIVE_INT32;
            dataset.value_size = sizeof(std::int32_t);
            fill = &status_fill;
        }
        if (create) {
            const handle_t space = simple_space(dataset.dims);
            dataset.id = handle_t(H5Dcreate2(file_.get(), name.c_str(), file_type, space.get(), H5P_DEFAULT,
                                             creation_list(fill, dataset.memory_type).get(), H5P_DEFAULT),
                                  H5Dclose, "HDF5: cannot create dataset " + name + " in " + path_);
        } else {
            dataset.id = handle_t(H5Dopen2(file_.get(), name.c_str(), H5P_DEFAULT), H5Dclose,
                                  "--resume: " + path_ + " has no dataset " + name);
        }
        bytes_per_point_ += dataset.value_size * per_point;
        datasets_.push_back(std::move(dataset));
    }

    static void append(dataset_t &dataset, const point_result_t &point)
    {
        auto push = [&](const void *value) {
            const auto *bytes = static_cast<const unsigned char *>(value);
            dataset.pending.insert(dataset.pending.end(), bytes, bytes + dataset.value_size);
        };
        if (dataset.inertia_entry) {
            const double v = inertia_value(point, *dataset.inertia_entry);
            push(&v);
            return;
        }
        if (dataset.column == nullptr) {
            if (dataset.per_point > 1) {
                for (std::size_t i = 0; i < dataset.per_point; ++i) {
                    const double v = i < point.r.size() && radii_valid(point) ? point.r[i] : real_fill;
                    push(&v);
                }
            } else {
                const std::uint8_t done = 1;
                push(&done);
            }
            return;
        }
        const double value = dataset.column->value(point);
        switch (dataset.column->kind) {
        case column_kind_t::integer: {
            const auto v = static_cast<std::int32_t>(value);
            push(&v);
            break;
        }
        case column_kind_t::flag: {
            const std::uint8_t v = value != 0.0 ? 1 : 0;
            push(&v);
            break;
        }
        case column_kind_t::real: push(&value); break;
        }
    }

    void write_pending(dataset_t &dataset)
    {
        const auto first = static_cast<hsize_t>(pending_begin_ - block_.begin);
        const auto begin = first * dataset.per_point;
        const auto end = (first + static_cast<hsize_t>(pending_count_)) * dataset.per_point;
        const handle_t file_space(H5Dget_space(dataset.id.get()), H5Sclose, "HDF5: cannot get a dataspace");
        select_run(file_space.get(), dataset.dims, begin, end);
        const handle_t memory_space = simple_space({end - begin});
        check(H5Dwrite(dataset.id.get(), dataset.memory_type, memory_space.get(), file_space.get(), H5P_DEFAULT,
                       dataset.pending.data()),
              "cannot write " + dataset.name + " to " + path_);
        dataset.pending.clear();
    }

    // The values first, then the done mark: the mask never runs ahead of the data.
    void flush_block()
    {
        last_write_ = std::chrono::steady_clock::now();
        if (pending_count_ == 0) {
            return;
        }
        for (std::size_t i = 0; i + 1 < datasets_.size(); ++i) {
            write_pending(datasets_[i]);
        }
        check(H5Fflush(file_.get(), H5F_SCOPE_GLOBAL), "cannot write " + path_);
        write_pending(datasets_.back());
        check(H5Fflush(file_.get(), H5F_SCOPE_GLOBAL), "cannot write " + path_);
        pending_count_ = 0;
        pending_bytes_ = 0;
    }

    const scan_definition_t &def_;
    std::string path_;
    std::string creating_;  // the file being created, until it is renamed to path_
    std::vector<hsize_t> grid_dims_;  // the whole grid
    block_t block_;                   // the part of it in this file
    std::vector<std::string> axis_names_;
    std::vector<const scalar_column_t *> columns_;
    handle_t file_;
    std::vector<dataset_t> datasets_;  // "done" last
    std::size_t bytes_per_point_ = 0;
    std::int64_t pending_begin_ = 0;
    std::int64_t pending_count_ = 0;
    std::size_t pending_bytes_ = 0;
    std::chrono::steady_clock::time_point last_write_ = std::chrono::steady_clock::now();
};

}  // namespace

bool hdf5_available()
{
    return true;
}

output_plan_t open_hdf5_output(const scan_definition_t &def, const output_request_t &given)
{
    output_request_t request = given;
    request.path = replaceable_output("--format hdf5", given.path);
    auto sink = std::make_unique<hdf5_sink_t>(def, request);
    output_plan_t plan;
    std::error_code ec;
    const std::uint64_t need = sink->estimated_bytes();
    if (request.resume && std::filesystem::exists(request.path, ec)) {
        plan.todo = sink->reopen(request.shard);
        constexpr std::uint64_t stat_block_bytes = 512;  // the unit of st_blocks
        struct stat info {};
        const std::uint64_t held =
            ::stat(request.path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_blocks) * stat_block_bytes : 0;
        check_disk_space(request.path, need > held ? need - held : 0);
    } else {
        check_disk_space(request.path, need, request.shown);
        sink->create(request.shard);
        plan.todo.push_back(request.shard.points);
    }
    plan.sink = std::move(sink);
    return plan;
}

}  // namespace vorn_tool
