// Fixed-length, blank-padded message texts and the renderings of real numbers
// that appear inside them.  Every message of the core is composed here.
#ifndef VORN_PARAMETERIZATION_MESSAGE_TEXT_HPP
#define VORN_PARAMETERIZATION_MESSAGE_TEXT_HPP

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace vorn_parameterization_mod::detail {

inline constexpr std::string_view msg_empty_params = "Empty parameter array";
inline constexpr std::string_view msg_grid_not_initialized = "rho(z) grid not initialized";
inline constexpr std::string_view msg_not_star_convex =
    "Shape is not star-convex and no valid z-shift found";

// Fills the whole text with blanks.
void fill_blanks(std::span<char> text) noexcept;

// Assignment to a fixed-length text: stores the first text.size() characters
// of `message` and pads the rest with blanks.
void assign_message(std::span<char> text, std::string_view message) noexcept;

// Builds a message from fixed pieces and rendered numbers, then assigns it.
// The longest message of the library is 94 characters.
class message_builder_t {
public:
    message_builder_t &text(std::string_view piece) noexcept;
    // "  1.0000E-03": 12 columns, 4 decimals.
    message_builder_t &scientific12(double value) noexcept;
    // " 1.000E-03": 10 columns, 3 decimals.
    message_builder_t &scientific10(double value) noexcept;
    // " 0.500": 6 columns, 3 decimals.
    message_builder_t &fixed6(double value) noexcept;
    // "1000000.4": the shortest digits that read back as the same double, so
    // that a value just past a bound never reads like the bound itself.
    message_builder_t &round_trip(double value) noexcept;
    void assign_to(std::span<char> target) const noexcept;

private:
    void append(std::string_view piece) noexcept;
    std::array<char, 128> buffer_{};
    std::size_t length_ = 0;
};

}  // namespace vorn_parameterization_mod::detail

#endif
