#include "common/numbers.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace vorn_tool {

namespace {

// from_chars accepts a leading '-' but not '+'; people write both.
std::string_view strip_plus(std::string_view text)
{
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

std::optional<double> parse_double(std::string_view text)
{
    text = strip_plus(text);
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const char *const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parse_integer(std::string_view text)
{
    text = strip_plus(text);
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char *const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string format_roundtrip(double value)
{
    // 32 characters hold the longest shortest form ("-2.2250738585072014e-308").
    std::array<char, 32> buffer{};
    const auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{}) {
        return "nan";
    }
    return std::string(buffer.data(), ptr);
}

void append_roundtrip(std::string &out, double value)
{
    std::array<char, 32> buffer{};
    const auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{}) {
        out += "nan";
        return;
    }
    out.append(buffer.data(), ptr);
}

std::string format_short(double value, int digits)
{
    std::array<char, 48> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), "%.*g", digits, value);
    if (n < 0) {
        return "nan";
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n) < buffer.size()
                                          ? static_cast<std::size_t>(n)
                                          : buffer.size() - 1);
}

}  // namespace vorn_tool
