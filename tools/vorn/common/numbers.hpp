// Reading numbers from the command line and writing them back so that every
// double round-trips.
#ifndef VORN_TOOL_COMMON_NUMBERS_HPP
#define VORN_TOOL_COMMON_NUMBERS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_tool {

// A double in the C locale's syntax: decimal or scientific, and nan, inf,
// infinity in either case, with an optional sign.  Nothing else may follow.
// Values beyond the double range are rejected rather than turned into inf.
std::optional<double> parse_double(std::string_view text);

// A decimal integer with an optional sign; rejects anything outside int64.
std::optional<std::int64_t> parse_integer(std::string_view text);

// Shortest text that reads back as exactly the same double ("nan", "inf" and
// "-inf" for the non-finite values).
std::string format_roundtrip(double value);
// format_roundtrip(value) appended to out, without a string of its own (a
// scan row holds hundreds of them).
void append_roundtrip(std::string &out, double value);

// Short text for people: at most `digits` significant digits.
std::string format_short(double value, int digits);

}  // namespace vorn_tool

#endif  // VORN_TOOL_COMMON_NUMBERS_HPP
