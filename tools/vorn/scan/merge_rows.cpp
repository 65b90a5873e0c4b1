/*
 * Checks the text of merged CSV and JSON Lines rows by demanding the exact spelling the tool would
 * write, so a value that merely parses is not enough. The constructor lays out the expected fields
 * in row order, and check() walks a line along that list in its format, passing the fields to
 * problem() or radii_problem(). For a scan of listed shapes the same pass also gathers parameters
 * and passed-through strings from the rows, so rows have to be checked once and in order. sample()
 * sets some lines aside as rows go by, and verify_samples() later recomputes their points and
 * compares whole lines.
 */
#include "scan/merge_rows.hpp"

#include "common/csv.hpp"
#include "common/numbers.hpp"
#include "common/report.hpp"
#include "common/support.hpp"
#include "scan/point.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vorn_tool {

namespace {

using field_kind_t = row_checker_t::field_kind_t;
using field_t = row_checker_t::field_t;

// Characters of a damaged field quoted in a message, at most.
constexpr std::size_t shown_length = 40;

// `text` as a message can show it on one line: printable ASCII as it is,
// every other byte as \xNN, cut after shown_length characters.
std::string shown(std::string_view text)
{
    std::string out = "'";
    // The limit counts bytes of the input, not of the output: 40 unprintable bytes become 160
    // characters between the quotes.
    for (std::size_t i = 0; i < text.size() && i < shown_length; ++i) {
        // Without the unsigned cast, a byte from 0x80 up could be negative where char is signed,
        // and would print as FFFFFFxx.
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x20 && u < 0x7F) {
            out += text[i];
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        }
    }
    out += text.size() > shown_length ? "...'" : "'";
    return out;
}

// Returns the complaint, or an empty string for good text. NUL needs a test of its own because it
// is valid UTF-8.
std::string text_problem(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) {
        return shown(text) + " holds a NUL byte";
    }
    if (!is_utf8(text)) {
        return shown(text) + " is not UTF-8 text";
    }
    return "";
}

// A real as the format writes it: CSV any double (nan, inf), JSON a finite
// one or null.
std::string real_text(double value, scan_format_t format)
{
    return format == scan_format_t::csv ? format_roundtrip(value) : json_number(value);
}

// Parses the number, writes it again and compares, so a second spelling of the same value is
// refused. The null of JSON is accepted before parsing, since it is how a value that is not finite
// is written.
bool is_real_text(std::string_view text, scan_format_t format)
{
    if (format == scan_format_t::jsonl && text == "null") {
        return true;
    }
    const auto value = parse_double(text);
    return value && real_text(*value, format) == text;
}

// The end of the JSON string that starts at line[at] (its opening quote),
// or npos when it is not closed.
std::size_t json_string_end(std::string_view line, std::size_t at)
{
    // A backslash skips the character after it, so an escaped quote does not end the string. For
    // "a\"b" starting at 0, the quote at 3 is passed over, the one at 5 closes, and 6 is returned.
    for (std::size_t i = at + 1; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The text of a JSON string as this tool writes them, or nullopt for any
// other spelling.
std::optional<std::string> json_string_text(std::string_view raw)
{
    // `raw` includes both quotes; the loop leaves out the first and the last character.
    std::string text;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        if (raw[i] != '\\') {
            text += raw[i];
            continue;
        }
        const char escape = i + 1 < raw.size() ? raw[++i] : '\0';
        switch (escape) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case 'u': {
            // Only control characters are written as \u00XX.
            unsigned value = 0;
            const std::string hex(raw.substr(i + 1, 4));
            if (hex.size() != 4 || hex.find_first_not_of("0123456789abcdef") != std::string::npos ||
                std::sscanf(hex.c_str(), "%4x", &value) != 1) {
                return std::nullopt;
            }
            text += static_cast<char>(value);
            i += 4;
            break;
        }
        default: return std::nullopt;
        }
    }
    std::string again;
    append_json_string(again, text);
    if (again != raw) {
        return std::nullopt;
    }
    return text;
}

// The end of a JSON value other than a string or an array starting at `at`.
std::size_t token_end(std::string_view line, std::size_t at)
{
    // With no delimiter left the token runs to the end of the line. A row cut off there is then
    // reported by the next key check or by the final test for the closing brace.
    const std::size_t end = line.find_first_of(",}]", at);
    return end == std::string_view::npos ? line.size() : end;
}

}  // namespace

// The order of the pushes is the order of the fields in a row, and both walkers match by position,
// so it must follow the writer's. The slot of a param or extra field is its place within its own
// group, not within the row.
row_checker_t::row_checker_t(const scan_definition_t &def, scan_format_t format) : def_(def), format_(format)
{
    fields_.push_back({"index", field_kind_t::index});
    for (std::size_t i = 0; i < def.n_params; ++i) {
        fields_.push_back({param_name(i), field_kind_t::param, i});
    }
    for (std::size_t j = 0; j < def.extra_columns.size(); ++j) {
        fields_.push_back({def.extra_columns[j].name, field_kind_t::extra, j});
    }
    extra_texts_.resize(def.extra_columns.size());
    fields_.push_back({"status", field_kind_t::status});
    fields_.push_back({"message", field_kind_t::message});
    for (const auto *column : scalar_columns(def)) {
        // Status and message are already in the list at their own place, so the status group is
        // not added a second time.
        if (column->group == output_group_t::status) {
            continue;
        }
        const field_kind_t kind = column->kind == column_kind_t::integer ? field_kind_t::integer
                                  : column->kind == column_kind_t::flag  ? field_kind_t::flag
                                                                         : field_kind_t::real;
        fields_.push_back({std::string(column->name), kind});
    }
    for (const auto &column : inertia_columns(def)) {
        fields_.push_back({column.name, field_kind_t::real});
    }
    if (def.outputs.radius_grid) {
        // CSV has one field per radius, so n_grid = 3 gives r_0, r_1 and r_2, while JSON Lines has
        // a single array under one key.
        if (format == scan_format_t::csv) {
            for (std::int32_t i = 0; i < def.n_grid; ++i) {
                fields_.push_back({"r_" + std::to_string(i), field_kind_t::real});
            }
        } else {
            fields_.push_back({"r", field_kind_t::radii});
        }
    }
}

void row_checker_t::check(std::string_view line, std::int64_t index, const std::string &where)
{
    // problem() compares grid parameters with params_, so these have to be computed for this point
    // before any field is looked at.
    if (def_.is_grid()) {
        def_.params_of(index, params_);
    }
    if (format_ == scan_format_t::csv) {
        check_csv(line, index, where);
    } else {
        check_jsonl(line, index, where);
    }
}

// Returns an empty string when the field is as expected, else the complaint without the field's
// name, which the callers add. It is not a pure test: parameters of listed shapes are appended to
// rows_ and passed-through strings to extra_texts_, so calling it twice for a field would shift
// everything after it.
std::string row_checker_t::problem(const field_t &field, std::string_view text, std::int64_t index)
{
    const bool csv = format_ == scan_format_t::csv;
    switch (field.kind) {
    case field_kind_t::index:
        return text == std::to_string(index) ? "" : shown(text) + " where the row of point " + std::to_string(index) + " is due";
    case field_kind_t::param: {
        if (!def_.is_grid()) {
            // Listed shapes have no values to compare with at this point, so only the spelling is
            // checked. The values go into rows_ one row after another: with 3 parameters, the
            // third row checked starts at rows_[6].
            const auto value = parse_double(text);
            if (!value || real_text(*value, format_) != text) {
                return shown(text) + " is not a number as the tool writes it";
            }
            rows_.push_back(*value);
            return "";
        }
        const std::string wanted = real_text(params_[field.slot], format_);
        return text == wanted ? "" : shown(text) + " is not " + wanted + ", the value of point " + std::to_string(index) +
                                         " in the scan's definition (the column was edited)";
    }
    case field_kind_t::extra: {
        std::string problem = text_problem(text);
        if (!problem.empty()) {
            return problem;
        }
        if (csv) {
            extra_texts_[field.slot].emplace_back(text);
        } else if (text.starts_with('"')) {
            const auto decoded = json_string_text(text);
            if (!decoded) {
                return shown(text) + " is not a string as the tool writes it";
            }
            extra_texts_[field.slot].push_back(*decoded);
        } else if (!is_real_text(text, format_)) {
            return shown(text) + " is neither a string nor a number";
        }
        return "";
    }
    case field_kind_t::status:
    case field_kind_t::integer: {
        const auto value = parse_integer(text);
        // The value must fit 32 bits, and comparing with to_string also refuses spellings such as
        // +5, 007 or -0.
        const bool fits = value && *value >= std::numeric_limits<std::int32_t>::min() &&
                          *value <= std::numeric_limits<std::int32_t>::max();
        return fits && std::to_string(*value) == text ? "" : shown(text) + " is not an integer as the tool writes it";
    }
    case field_kind_t::message: {
        if (csv) {
            return text_problem(text);
        }
        const auto decoded = text.starts_with('"') ? json_string_text(text) : std::nullopt;
        return !decoded ? shown(text) + " is not a string as the tool writes it" : text_problem(*decoded);
    }
    case field_kind_t::flag:
        return text == (csv ? "0" : "false") || text == (csv ? "1" : "true")
                   ? ""
                   : shown(text) + " is not " + (csv ? "0 or 1" : "false or true");
    case field_kind_t::real:
        return is_real_text(text, format_) ? "" : shown(text) + " is not a number as the tool writes it";
    // Arrays of radii do not come here: check_jsonl() sends them to radii_problem().
    case field_kind_t::radii: break;
    }
    return "";
}

// Expects the rows of a shard in ascending order from 0. Row 0 starts a new list of rows to keep,
// and next_sample_ moves on only when its row comes by, so leaving one out would lose the later
// samples of that shard. samples_ keeps growing across shards.
void row_checker_t::sample(std::string_view line, std::int64_t index, std::int64_t row_in_shard,
                           std::int64_t shard_rows, const std::string &where)
{
    if (row_in_shard == 0) {
        sample_rows_ = verified_rows(shard_rows);
        next_sample_ = 0;
    }
    if (next_sample_ < sample_rows_.size() && sample_rows_[next_sample_] == row_in_shard) {
        samples_.push_back({index, std::string(line), where});
        ++next_sample_;
    }
}

// Finds values that are spelled correctly but are wrong, which check() cannot see in computed
// columns. It computes with the definition passed in, not with def_, and renders in the checker's
// own format.
void row_checker_t::verify_samples(const scan_definition_t &def) const
{
    for (const auto &row : samples_) {
        chunk_t probe;
        probe.results.push_back(evaluate_point(def, row.index));
        render_chunk(def, format_, probe);
        probe.text.pop_back();  // the newline
        if (probe.text != row.line) {
            throw usage_error(row.where + ", field " + first_difference(row.line, probe.text) +
                              ": not what this scan computes for point " + std::to_string(row.index) +
                              " (the file is damaged or was written by another build of the library)");
        }
    }
}

// Names the field where two unequal lines part. For CSV 7,0.5,1 against 7,0.25,1 the difference is
// at position 4; the text before it, 7,0. splits into two fields, so the answer is the second
// name.
std::string row_checker_t::first_difference(std::string_view line, const std::string &wanted) const
{
    const auto mismatch = std::mismatch(line.begin(), line.end(), wanted.begin(), wanted.end());
    const auto at = static_cast<std::size_t>(mismatch.first - line.begin());
    if (format_ == scan_format_t::csv) {
        // Fields before the difference are equal in both, so their commas are.
        const std::vector<std::string> before = split_csv_line(line.substr(0, at), "");
        return fields_[std::min(before.size(), fields_.size()) - 1].name;
    }
    // The key of the member the difference is in: the last `"key": ` before it.
    const std::size_t colon = line.substr(0, at).rfind("\": ");
    // `colon` is the position of the key's closing quote, so the search before it finds the
    // opening one.
    const std::size_t quote = colon == std::string_view::npos ? colon : line.substr(0, colon).rfind('"');
    return quote == std::string_view::npos ? "index" : std::string(line.substr(quote + 1, colon - quote - 1));
}

std::string row_checker_t::radii_problem(std::string_view value) const
{
    const std::string not_the_grid = "is not an array of the scan's " + std::to_string(def_.n_grid) + " radii";
    if (!value.starts_with('[') || !value.ends_with(']')) {
        return not_the_grid;
    }
    std::string wanted = "[";
    // Each step jumps two characters past a radius, over what should be a comma and a space,
    // without looking at them. The comparison with the rebuilt array covers that, and also surplus
    // values: with n_grid = 2, [1, 2, 3] rebuilds as [1, 2] and is refused. With too few, as in
    // [1], `from` becomes 4, past the end.
    for (std::size_t k = 0, from = 1; k < static_cast<std::size_t>(def_.n_grid); ++k) {
        if (from >= value.size()) {
            return not_the_grid;
        }
        const std::size_t to = std::min(value.size() - 1, value.find_first_of(",]", from));
        const std::string_view radius = value.substr(from, to - from);
        if (!is_real_text(radius, format_)) {
            return "value " + std::to_string(k) + " " + shown(radius) + " is not a number as the tool writes it";
        }
        wanted += k == 0 ? "" : ", ";
        wanted += radius;
        from = to + 2;
    }
    wanted += "]";
    return value == wanted ? "" : not_the_grid;
}

void row_checker_t::check_csv(std::string_view line, std::int64_t index, const std::string &where)
{
    const std::vector<std::string> fields = split_csv_line(line, where);
    // The counts must agree first, because the loop below indexes both lists with the same i.
    if (fields.size() != fields_.size()) {
        throw usage_error(where + " has " + std::to_string(fields.size()) + " fields where the rows of its scan have " +
                          std::to_string(fields_.size()) + ": the file is damaged");
    }
    // Splitting drops the quotes, so a needlessly quoted "7" passes as 7 in problem(). Only
    // joining the fields again and comparing with the line shows it.
    std::string again;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (const std::string problem = this->problem(fields_[i], fields[i], index); !problem.empty()) {
            throw usage_error(where + ", field " + fields_[i].name + ": " + problem);
        }
        again += i == 0 ? "" : ",";
        again += csv_field(fields[i]);
    }
    if (again != line) {
        throw usage_error(where + ": its fields are not quoted as the tool quotes them: the file is damaged");
    }
}

void row_checker_t::check_jsonl(std::string_view line, std::int64_t index, const std::string &where)
{
    std::size_t at = 0;
    const auto fail = [&](const field_t &field, const std::string &problem) {
        throw usage_error(where + ", field " + field.name + ": " + problem);
    };
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const field_t &field = fields_[i];
        // The expected key carries the punctuation before it, an opening brace for the first field
        // and a comma with a space for the others, so changed order or spacing fails here too.
        std::string key = i == 0 ? "{" : ", ";
        append_json_string(key, field.name);
        key += ": ";
        if (line.substr(at, key.size()) != key) {
            fail(field, "missing or renamed (the row has " + shown(line.substr(at, key.size())) + " where " + shown(key) +
                            " is due)");
        }
        at += key.size();
        std::size_t end = 0;
        // Any value that opens with a quote is cut as a string, whatever the field's kind, so
        // commas and braces inside do not end it. A string in a numeric field is then refused by
        // problem().
        if (at < line.size() && line[at] == '"') {
            end = json_string_end(line, at);
        } else if (field.kind == field_kind_t::radii) {
            end = line.find(']', at);
            end = end == std::string_view::npos ? end : end + 1;
        } else {
            end = token_end(line, at);
        }
        if (end == std::string_view::npos) {
            fail(field, "its value is not closed");
        }
        const std::string_view value = line.substr(at, end - at);
        const std::string problem =
            field.kind == field_kind_t::radii ? radii_problem(value) : this->problem(field, value, index);
        if (!problem.empty()) {
            fail(field, problem);
        }
        at = end;
    }
    // This also catches a row cut off after its last value, where the rest is empty.
    if (line.substr(at) != "}") {
        throw usage_error(where + ": " + shown(line.substr(at)) + " follows the last field of the row: the file is damaged");
    }
}

}  // namespace vorn_tool
