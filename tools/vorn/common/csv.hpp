// The one CSV reader of the tool: the shape files of `vorn scan --input`, the
// scan files `vorn plot` draws and the shards `vorn merge` checks are split
// into fields here, by the same rules.
#ifndef VORN_TOOL_COMMON_CSV_HPP
#define VORN_TOOL_COMMON_CSV_HPP

#include <string>
#include <string_view>
#include <vector>

namespace vorn_tool {

// What happens to blanks (spaces, tabs) around a field: hand-written shape
// files align their columns, the tool's own files have none.
enum class csv_blanks_t { keep, trim };

// The fields of one CSV line, given without its line end.  Commas separate
// the fields; a field that holds commas or quotes is enclosed in double
// quotes, a doubled quote inside standing for one (RFC 4180).  A quote left
// open, text after a closing quote and a quote inside an unquoted field are
// errors: usage_error "WHERE: what is wrong".
std::vector<std::string> split_csv_line(std::string_view line, const std::string &where,
                                        csv_blanks_t blanks = csv_blanks_t::keep);

// `line` without its line end ("\n" or "\r\n").
std::string_view without_line_end(std::string_view line);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool is_utf8(std::string_view text);

}  // namespace vorn_tool

#endif  // VORN_TOOL_COMMON_CSV_HPP
