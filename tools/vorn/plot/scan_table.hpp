// A scan file read back for drawing: every numeric column of a CSV, JSON
// Lines or HDF5 output of `vorn scan` (or of any file laid out like one), one
// value per point.  Text outputs are read line by line; an HDF5 grid file is
// spread out into points, its axes and fixed parameters becoming columns, so
// that every format reaches the picture in one shape.
#ifndef VORN_TOOL_PLOT_SCAN_TABLE_HPP
#define VORN_TOOL_PLOT_SCAN_TABLE_HPP

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vorn_tool {

struct table_column_t {
    std::string name;
    std::vector<double> values;  // NaN where a point has no value
    std::string units;           // from the file (HDF5 "units"), else empty
    std::string long_name;       // from the file (HDF5 "long_name"), else empty
};

struct scan_table_t {
    std::vector<table_column_t> columns;
    std::size_t rows = 0;
    std::string definition;  // the scan's definition text when the file carries one
    std::string source;      // the file's name, "standard input" for "-"
    std::vector<std::int64_t> lines;  // the file line of each point (text files); empty for HDF5
    // Columns left out because a field is not a number, each with where the
    // first such field stands ("line 7: 'n/a'").
    std::map<std::string, std::string> unreadable;
    // Where point `row` stands in the file, for messages: "FILE: line N" or "FILE: point N".
    [[nodiscard]] std::string place_of(std::size_t row) const;
    [[nodiscard]] const table_column_t *find(const std::string &name) const;
    [[nodiscard]] std::string names() const;  // for messages
};

// Reads the file, its format told by its content (the HDF5 signature, a
// first data line that opens a JSON object, else CSV).  Lines starting with
// '#' are comments.  "-" reads CSV or JSON Lines from standard input (HDF5
// needs a file).  Throws io_error when the file cannot be read and
// usage_error when it holds no scan.
scan_table_t read_scan_table(const std::string &path);

// The same, of an HDF5 file only the grid axes and the quantities named in
// `wanted` (those it has), each read in slabs along its first axis: a large
// grid costs the memory of the columns asked for.  Text files are read whole.
scan_table_t read_scan_table(const std::string &path, const std::vector<std::string> &wanted);

// HDF5 files; defined only in builds with HDF5.  An empty `wanted` reads
// every quantity.
scan_table_t read_hdf5_scan_table(const std::string &path, const std::vector<std::string> &wanted = {});

}  // namespace vorn_tool

#endif  // VORN_TOOL_PLOT_SCAN_TABLE_HPP
