// The check vorn merge makes of every data line of a text shard: it must be,
// character for character, a row this tool writes for its point of its scan
// (the index, the parameter vector of the definition, every field of its
// type in the tool's own spelling), or the merge is refused naming the file,
// the line and the field.  The values of a point are not recomputed (that is
// the scan's cost again); --resume does that for a sample.
#ifndef VORN_TOOL_SCAN_MERGE_ROWS_HPP
#define VORN_TOOL_SCAN_MERGE_ROWS_HPP

#include "scan/definition.hpp"
#include "scan/output.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_tool {

class row_checker_t {
public:
    row_checker_t(const scan_definition_t &def, scan_format_t format);

    // Throws usage_error "WHERE, field NAME: what is wrong" unless `line`
    // (without its newline) is a row of point `index`.  WHERE names the
    // file and line.
    void check(std::string_view line, std::int64_t index, const std::string &where);

    // Keeps `line` (without its newline) of point `index` when it is one of
    // the rows of the shard verify_samples recomputes.
    void sample(std::string_view line, std::int64_t index, std::int64_t row_in_shard, std::int64_t shard_rows,
                const std::string &where);

    // Throws usage_error naming the file, line and first differing field
    // unless every sampled row is what `def` computes for its point, as
    // --resume checks a file: `def` is the scan, its listed shapes filled in.
    void verify_samples(const scan_definition_t &def) const;

    // A scan of listed shapes: the parameter vectors and passed-through
    // texts of the rows checked so far, in scan order.
    [[nodiscard]] const std::vector<double> &listed_rows() const { return rows_; }
    [[nodiscard]] const std::vector<std::vector<std::string>> &extra_texts() const { return extra_texts_; }

    // What a row holds, field by field.
    enum class field_kind_t { index, param, extra, status, message, integer, flag, real, radii };
    struct field_t {
        std::string name;
        field_kind_t kind;
        std::size_t slot = 0;  // the parameter's, the passed-through column's index
    };

private:
    void check_csv(std::string_view line, std::int64_t index, const std::string &where);
    void check_jsonl(std::string_view line, std::int64_t index, const std::string &where);
    // What is wrong with `text` as field `field` of point `index`, or "".
    std::string problem(const field_t &field, std::string_view text, std::int64_t index);
    // What is wrong with `value` as the JSON array of the radius grid, or "".
    [[nodiscard]] std::string radii_problem(std::string_view value) const;

    const scan_definition_t &def_;
    scan_format_t format_;
    std::vector<field_t> fields_;
    std::vector<double> params_;  // of the point being checked, on a grid
    // The name of the field where `line` and `wanted` first differ.
    [[nodiscard]] std::string first_difference(std::string_view line, const std::string &wanted) const;

    struct sampled_row_t {
        std::int64_t index;
        std::string line;
        std::string where;
    };
    std::vector<sampled_row_t> samples_;
    std::vector<std::int64_t> sample_rows_;  // of the shard being read
    std::size_t next_sample_ = 0;
    std::vector<double> rows_;
    std::vector<std::vector<std::string>> extra_texts_;
};

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_MERGE_ROWS_HPP
