// Numbers in messages are correctly rounded (ties to even) and independent of
// the host's locale: std::to_chars does both, printf would honour LC_NUMERIC.
#include "message_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vorn_parameterization_mod::detail {

namespace {

constexpr std::size_t render_capacity = 40;

// Text of one number, held inline so that rendering allocates nothing. view() points into the
// object and is valid only while it lives; characters pushed beyond the capacity are dropped.
struct rendering_t {
    std::array<char, render_capacity> chars{};
    std::size_t length = 0;
    [[nodiscard]] std::string_view view() const noexcept { return {chars.data(), length}; }
    void push(char ch) noexcept {
        if (length < chars.size()) {
            chars[length++] = ch;
        }
    }
    void push(std::string_view piece) noexcept {
        for (char ch : piece) {
            push(ch);
        }
    }
};

// Infinity and NaN have no digits; they render as words.
bool render_non_finite(double value, rendering_t &out) noexcept {
    if (std::isnan(value)) {
        out.push("NaN");
        return true;
    }
    if (std::isinf(value)) {
        // At 8 or 9 characters these words fit the 10 and 12 column fields, but overrun the 6
        // column one.
        out.push(value < 0 ? "-Infinity" : "Infinity");
        return true;
    }
    return false;
}

// Correctly rounded digits of a finite value, as std::to_chars writes them.
struct digits_t {
    std::array<char, render_capacity> chars{};
    std::size_t length = 0;
    digits_t(double value, std::chars_format format, int decimals) noexcept {
        const auto result =
            std::to_chars(chars.data(), chars.data() + chars.size(), value, format, decimals);
        // to_chars reports a result that does not fit through ec instead of throwing; the length
        // is then 0 and the view empty, as for 1e300 in fixed notation.
        length = result.ec == std::errc{} ? static_cast<std::size_t>(result.ptr - chars.data()) : 0;
    }
    [[nodiscard]] std::string_view view() const noexcept { return {chars.data(), length}; }
};

// d.dddE+xx while the decimal exponent has two digits; beyond that the letter
// is dropped to make room for a third digit: d.dddd-300.
rendering_t render_scientific(double value, int decimals) noexcept {
    rendering_t out;
    if (render_non_finite(value, out)) {
        return out;
    }
    const digits_t raw(value, std::chars_format::scientific, decimals);
    const std::string_view digits = raw.view();
    // to_chars writes "<mantissa>e<sign><digits>" for every finite value.
    const std::size_t e_pos = digits.find('e');
    // Also catches the empty view of a failed conversion, and guarantees that the sign at e_pos +
    // 1 exists before it is read.
    if (e_pos == std::string_view::npos || e_pos + 2 > digits.size()) {
        return out;
    }
    const std::string_view exponent_digits(digits.data() + e_pos + 2, digits.size() - e_pos - 2);
    out.push(std::string_view(digits.data(), e_pos));
    // Both forms have the same length: with 4 decimals 1e-3 gives 1.0000E-03 and 1e-300 gives
    // 1.0000-300, 10 characters each. A minus sign makes 11, which still fits 12 columns.
    if (exponent_digits.size() <= 2) {
        out.push('E');
    }
    out.push(digits[e_pos + 1]);
    out.push(exponent_digits);
    return out;
}

rendering_t render_fixed(double value, int decimals) noexcept {
    rendering_t out;
    if (!render_non_finite(value, out)) {
        out.push(digits_t(value, std::chars_format::fixed, decimals).view());
    }
    return out;
}

rendering_t render_round_trip(double value) noexcept {
    rendering_t out;
    if (!render_non_finite(value, out)) {
        // Without a format or precision, to_chars writes the shortest digits that read back
        // exactly. It writes straight into the array, bypassing push, so the length has to be set
        // by hand.
        const auto result = std::to_chars(out.chars.data(), out.chars.data() + out.chars.size(), value);
        out.length = result.ec == std::errc{} ? static_cast<std::size_t>(result.ptr - out.chars.data()) : 0;
    }
    return out;
}

}  // namespace

void fill_blanks(std::span<char> text) noexcept { std::fill(text.begin(), text.end(), ' '); }

// No terminating null is written: into 5 characters, "abc" is stored with two trailing blanks and
// "abcdefg" as "abcde".
void assign_message(std::span<char> text, std::string_view message) noexcept {
    const std::size_t stored = std::min(text.size(), message.size());
    std::copy_n(message.begin(), stored, text.begin());
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(stored), text.end(), ' ');
}

// length_ never exceeds the buffer size, so the subtraction cannot wrap. A piece that does not fit
// is cut: with 120 of 128 characters used, a piece of 20 adds 8 and later ones add nothing.
void message_builder_t::append(std::string_view piece) noexcept {
    const std::size_t room = buffer_.size() - length_;
    const std::size_t taken = std::min(room, piece.size());
    std::copy_n(piece.begin(), taken, buffer_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += taken;
}

// Right-aligns a rendering in its field, padding on the left with blanks.
static void append_right_aligned(message_builder_t &builder, std::string_view rendered,
                                 std::size_t width) noexcept {
    // Must be at least as long as the widest field, since the padding is a slice of it; the widths
    // passed below are 6, 10 and 12.
    constexpr std::string_view blanks = "                                        ";
    if (rendered.size() < width) {
        builder.text(std::string_view(blanks.data(), width - rendered.size()));
    }
    // A rendering wider than its field is appended whole, so digits are not lost but the columns
    // after it shift.
    builder.text(rendered);
}

message_builder_t &message_builder_t::text(std::string_view piece) noexcept {
    append(piece);
    return *this;
}

message_builder_t &message_builder_t::scientific12(double value) noexcept {
    // The temporary rendering lives until the end of the full expression, so its view stays valid
    // during the call.
    append_right_aligned(*this, render_scientific(value, 4).view(), 12);
    return *this;
}

message_builder_t &message_builder_t::scientific10(double value) noexcept {
    append_right_aligned(*this, render_scientific(value, 3).view(), 10);
    return *this;
}

message_builder_t &message_builder_t::fixed6(double value) noexcept {
    // Values from -9.999 to 99.999 fit the field: 0.5 becomes 0.500 with one blank before it,
    // while 123.456 takes 7 columns.
    append_right_aligned(*this, render_fixed(value, 3).view(), 6);
    return *this;
}

message_builder_t &message_builder_t::round_trip(double value) noexcept {
    append(render_round_trip(value).view());
    return *this;
}

void message_builder_t::assign_to(std::span<char> target) const noexcept {
    // The buffer is not null-terminated, so the view is bounded by length_. The builder is left
    // unchanged and can be assigned again.
    assign_message(target, std::string_view(buffer_.data(), length_));
}

}  // namespace vorn_parameterization_mod::detail
