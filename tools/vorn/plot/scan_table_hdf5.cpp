// The HDF5 layout `vorn scan` writes (scan/hdf5.cpp), read back as points: a
// grid file has one dataset per quantity shaped like the grid and one
// dataset per axis; a file of shapes from --input has the single axis "row"
// and the vectors in "params".  Points the "done" mask does not mark are left
// without values, so that a scan still running or killed draws what it has.
#include "plot/scan_table.hpp"

#include "common/support.hpp"

#include <hdf5.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace vorn_tool {

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// An HDF5 identifier closed when it goes out of scope.
class hdf5_id_t {
public:
    hdf5_id_t(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~hdf5_id_t()
    {
        if (id_ >= 0) {
            close_(id_);
        }
    }
    hdf5_id_t(const hdf5_id_t &) = delete;
    hdf5_id_t &operator=(const hdf5_id_t &) = delete;
    [[nodiscard]] hid_t get() const { return id_; }
    [[nodiscard]] bool ok() const { return id_ >= 0; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

// The strings of a (fixed- or variable-length) string attribute, or nothing.
std::optional<std::vector<std::string>> read_strings(hid_t object, const char *name)
{
    if (H5Aexists(object, name) <= 0) {
        return std::nullopt;
    }
    const hdf5_id_t attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    const hdf5_id_t type(H5Aget_type(attribute.get()), H5Tclose);
    const hdf5_id_t space(H5Aget_space(attribute.get()), H5Sclose);
    if (!attribute.ok() || !type.ok() || !space.ok() || H5Tget_class(type.get()) != H5T_STRING) {
        return std::nullopt;
    }
    const hssize_t count = H5Sget_simple_extent_npoints(space.get());
    if (count < 0) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    if (H5Tis_variable_str(type.get()) > 0) {
        std::vector<char *> texts(static_cast<std::size_t>(count), nullptr);
        const hdf5_id_t memory(H5Tcopy(H5T_C_S1), H5Tclose);
        H5Tset_size(memory.get(), H5T_VARIABLE);
        if (H5Aread(attribute.get(), memory.get(), texts.data()) < 0) {
            return std::nullopt;
        }
        for (char *t : texts) {
            out.emplace_back(t != nullptr ? t : "");
        }
        H5Dvlen_reclaim(memory.get(), space.get(), H5P_DEFAULT, texts.data());
        return out;
    }
    const std::size_t size = H5Tget_size(type.get());
    std::string packed(size * static_cast<std::size_t>(count), '\0');
    if (size == 0 || H5Aread(attribute.get(), type.get(), packed.data()) < 0) {
        return std::nullopt;
    }
    for (hssize_t i = 0; i < count; ++i) {
        const std::string field = packed.substr(static_cast<std::size_t>(i) * size, size);
        out.push_back(field.substr(0, field.find('\0')));
    }
    return out;
}

std::string read_string(hid_t object, const char *name)
{
    const auto strings = read_strings(object, name);
    return strings && !strings->empty() ? strings->front() : std::string();
}

std::optional<double> read_number(hid_t object, const char *name)
{
    if (H5Aexists(object, name) <= 0) {
        return std::nullopt;
    }
    const hdf5_id_t attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    const hdf5_id_t type(H5Aget_type(attribute.get()), H5Tclose);
    const hdf5_id_t space(H5Aget_space(attribute.get()), H5Sclose);
    const H5T_class_t kind = H5Tget_class(type.get());
    if ((kind != H5T_FLOAT && kind != H5T_INTEGER) || H5Sget_simple_extent_npoints(space.get()) != 1) {
        return std::nullopt;
    }
    double value = 0.0;
    if (H5Aread(attribute.get(), H5T_NATIVE_DOUBLE, &value) < 0) {
        return std::nullopt;
    }
    return value;
}

// Values read per slab of a dataset: its conversion to doubles then needs
// buffers of this size, whatever the grid's.
constexpr hsize_t slab_values = hsize_t{1} << 16;

// The dataset as doubles into `values`, in slabs of whole rows along its
// first dimension.
bool read_in_slabs(hid_t dataset, hid_t file_space, const std::vector<hsize_t> &dims, std::vector<double> &values)
{
    if (dims.empty()) {
        return H5Dread(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0;
    }
    hsize_t row = 1;  // values per index of the first dimension
    for (std::size_t k = 1; k < dims.size(); ++k) {
        row *= dims[k];
    }
    const hsize_t rows_per_slab = std::max<hsize_t>(1, slab_values / std::max<hsize_t>(row, 1));
    for (hsize_t first = 0; first < dims[0]; first += rows_per_slab) {
        std::vector<hsize_t> start(dims.size(), 0);
        std::vector<hsize_t> count = dims;
        start[0] = first;
        count[0] = std::min(rows_per_slab, dims[0] - first);
        const hdf5_id_t memory(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr), H5Sclose);
        if (H5Sselect_hyperslab(file_space, H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr) < 0 ||
            H5Dread(dataset, H5T_NATIVE_DOUBLE, memory.get(), file_space, H5P_DEFAULT,
                    values.data() + first * row) < 0) {
            return false;
        }
    }
    return true;
}

struct dataset_values_t {
    std::vector<hsize_t> dims;
    std::vector<double> values;
    std::string units;
    std::string long_name;
};

// A numeric dataset as doubles, or nothing (strings, compound types).
std::optional<dataset_values_t> read_dataset(hid_t file, const std::string &name)
{
    const hdf5_id_t dataset(H5Dopen2(file, name.c_str(), H5P_DEFAULT), H5Dclose);
    if (!dataset.ok()) {
        return std::nullopt;
    }
    const hdf5_id_t type(H5Dget_type(dataset.get()), H5Tclose);
    const H5T_class_t kind = H5Tget_class(type.get());
    if (kind != H5T_FLOAT && kind != H5T_INTEGER) {
        return std::nullopt;
    }
    const hdf5_id_t space(H5Dget_space(dataset.get()), H5Sclose);
    const int rank = H5Sget_simple_extent_ndims(space.get());
    if (rank < 0) {
        return std::nullopt;
    }
    dataset_values_t out;
    out.dims.resize(static_cast<std::size_t>(rank));
    H5Sget_simple_extent_dims(space.get(), out.dims.data(), nullptr);
    const hssize_t count = H5Sget_simple_extent_npoints(space.get());
    out.values.assign(static_cast<std::size_t>(std::max<hssize_t>(count, 0)), no_value);
    if (count > 0 && !read_in_slabs(dataset.get(), space.get(), out.dims, out.values)) {
        throw io_error("cannot read the dataset " + name);
    }
    out.units = read_string(dataset.get(), "units");
    out.long_name = read_string(dataset.get(), "long_name");
    return out;
}

herr_t collect_name(hid_t /*group*/, const char *name, const H5L_info_t * /*info*/, void *names)
{
    static_cast<std::vector<std::string> *>(names)->emplace_back(name);
    return 0;
}

std::vector<std::string> dataset_names(hid_t file)
{
    std::vector<std::string> names;
    H5Literate(file, H5_INDEX_NAME, H5_ITER_INC, nullptr, collect_name, &names);
    return names;
}

}  // namespace

scan_table_t read_hdf5_scan_table(const std::string &path, const std::vector<std::string> &wanted)
{
    // Failures come back as statuses; HDF5's own trace would only repeat them.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hdf5_id_t file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (!file.ok()) {
        throw io_error("cannot open " + path + " as HDF5");
    }
    const auto axes = read_strings(file.get(), "axes");
    if (!axes || axes->empty()) {
        throw usage_error(path + " holds no vorn scan (no \"axes\" attribute)");
    }
    const bool rows = axes->size() == 1 && axes->front() == "row";

    // The grid: the length of every axis, from its dataset.
    std::vector<hsize_t> grid;
    std::vector<std::vector<double>> axis_values;
    for (const auto &axis : *axes) {
        auto values = read_dataset(file.get(), axis);
        if (!values || values->dims.size() != 1) {
            throw usage_error(path + ": the axis " + axis + " has no one-dimensional dataset");
        }
        grid.push_back(values->dims[0]);
        axis_values.push_back(std::move(values->values));
    }
    std::size_t points = 1;
    for (const hsize_t n : grid) {
        points *= static_cast<std::size_t>(n);
    }

    scan_table_t table;
    table.rows = points;
    table.source = path;
    table.definition = read_string(file.get(), "scan");
    // Grid axes and fixed parameters as columns of every point; the first
    // axis varies slowest.
    if (!rows) {
        std::size_t stride = points;
        for (std::size_t a = 0; a < axes->size(); ++a) {
            stride /= static_cast<std::size_t>(grid[a]);
            table_column_t column{(*axes)[a], std::vector<double>(points), {}, {}};
            for (std::size_t p = 0; p < points; ++p) {
                column.values[p] = axis_values[a][(p / stride) % grid[a]];
            }
            table.columns.push_back(std::move(column));
        }
        for (const auto &name : read_strings(file.get(), "parameters").value_or(std::vector<std::string>{})) {
            if (table.find(name) == nullptr) {
                if (const auto value = read_number(file.get(), name.c_str())) {
                    table.columns.push_back({name, std::vector<double>(points, *value), {}, {}});
                }
            }
        }
    }

    std::vector<double> done(points, 1.0);
    if (auto mask = read_dataset(file.get(), "done"); mask && mask->values.size() == points) {
        done = std::move(mask->values);
    }
    for (const auto &name : dataset_names(file.get())) {
        if (table.find(name) != nullptr || name == "done" || name == "theta" || name == "r") {
            continue;
        }
        if (!wanted.empty() && name != "params" && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
            continue;
        }
        auto values = read_dataset(file.get(), name);
        if (!values) {
            continue;
        }
        if (rows && name == "params" && values->dims.size() == 2 && values->dims[0] == grid[0]) {
            // The vectors of a file scan, one column per parameter.
            const auto names = read_strings(file.get(), "parameters").value_or(std::vector<std::string>{});
            const auto width = static_cast<std::size_t>(values->dims[1]);
            for (std::size_t k = 0; k < width && k < names.size(); ++k) {
                table_column_t column{names[k], std::vector<double>(points), {}, {}};
                for (std::size_t p = 0; p < points; ++p) {
                    column.values[p] = values->values[p * width + k];
                }
                table.columns.push_back(std::move(column));
            }
            continue;
        }
        if (values->dims != grid) {
            continue;
        }
        for (std::size_t p = 0; p < points; ++p) {
            if (done[p] == 0.0) {
                values->values[p] = no_value;
            }
        }
        table.columns.push_back({name, std::move(values->values), std::move(values->units),
                                 std::move(values->long_name)});
    }
    if (points == 0 || table.columns.empty()) {
        throw usage_error(path + " holds no scan points");
    }
    return table;
}

}  // namespace vorn_tool
