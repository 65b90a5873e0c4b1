#include "common/csv.hpp"

#include "common/support.hpp"

#include <cstdint>

namespace vorn_tool {

namespace {

bool is_blank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// The quoted field that starts at line[at] (the opening quote); `at` ends
// after its closing quote.
std::string quoted_field(std::string_view line, std::size_t &at, const std::string &where)
{
    std::string field;
    for (++at;; ++at) {
        if (at >= line.size()) {
            throw usage_error(where + ": a quoted field is not closed");
        }
        if (line[at] == '"') {
            if (at + 1 < line.size() && line[at + 1] == '"') {
                field += '"';
                ++at;
                continue;
            }
            ++at;
            return field;
        }
        field += line[at];
    }
}

}  // namespace

std::vector<std::string> split_csv_line(std::string_view line, const std::string &where, csv_blanks_t blanks)
{
    const bool trim = blanks == csv_blanks_t::trim;
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        while (trim && at < line.size() && is_blank(line[at])) {
            ++at;
        }
        std::string field;
        if (at < line.size() && line[at] == '"') {
            field = quoted_field(line, at, where);
            while (trim && at < line.size() && is_blank(line[at])) {
                ++at;
            }
            if (at < line.size() && line[at] != ',') {
                throw usage_error(where + ": text after the closing quote of a field");
            }
        } else {
            const std::size_t comma = line.find(',', at);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            std::string_view text = line.substr(at, end - at);
            while (trim && !text.empty() && is_blank(text.back())) {
                text.remove_suffix(1);
            }
            if (text.find('"') != std::string_view::npos) {
                throw usage_error(where + ": a quote inside an unquoted field (quote the whole field)");
            }
            field = std::string(text);
            at = end;
        }
        fields.push_back(std::move(field));
        if (at >= line.size()) {
            return fields;
        }
        ++at;  // the comma
    }
}

std::string_view without_line_end(std::string_view line)
{
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

bool is_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace vorn_tool
