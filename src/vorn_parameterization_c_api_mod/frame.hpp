// What the C entries share: zeroing caller outputs, copying caller
// arrays into library-owned ones, the core's message buffer and the hand-over
// of a message into the caller's NUL-terminated buffer.  The core never reads
// caller memory and never writes past a count the caller gave.
#ifndef VORN_PARAMETERIZATION_C_API_FRAME_HPP
#define VORN_PARAMETERIZATION_C_API_FRAME_HPP

#include <vorn_parameterization.hpp>

#include <array>
#include <cstddef>
#include <new>
#include <span>
#include <string_view>

namespace vorn_parameterization_c_api_mod {

using vorn_parameterization_mod::double_array_t;
using vorn_parameterization_mod::request_site_t;

inline constexpr std::string_view msg_n_z = "n_z must be >= 2";
inline constexpr std::string_view msg_n_rho_grid = "n_rho_grid must be >= 2";
inline constexpr std::string_view msg_n_grid = "n_grid must be >= 2";
inline constexpr std::string_view msg_n_coordinates = "n_coordinates must be >= 1";
inline constexpr std::string_view msg_empty_params = "Empty parameter array";
inline constexpr std::string_view msg_bad_elongation = "Elongation c must be positive";

// Zeroes a caller array over its count; a count <= 0 leaves it untouched.
void zero_output(double *values, int count) noexcept;

// The same over a count that may exceed int (an n x n tensor); 0 leaves it untouched.
void zero_output(double *values, std::size_t count) noexcept;

// Library-owned copy of a caller array; a count <= 0 gives an empty array and
// the caller's pointer is not read.  Throws out_of_memory_t.
[[nodiscard]] double_array_t copy_in(const double *values, int count,
                                     request_site_t where = request_site_t::here());

// Copies an owned result array back over the caller's count.
void copy_out(const double_array_t &from, double *to, int count) noexcept;
void copy_out(const double_array_t &from, double *to, std::size_t count) noexcept;

// Hands a message to the caller: trailing blanks dropped, cut to msg_len - 1
// characters, NUL-terminated; with msg_len <= 0 nothing is written.
void deliver_message(std::string_view text, int msg_len, char *msg) noexcept;

// The message of a failed heap request: the diagnostic of the library's
// allocation routine, or a plain "out of memory" for any other bad_alloc.
[[nodiscard]] std::string_view out_of_memory_text(const std::bad_alloc &failure) noexcept;

// Runs an entry's `body` (returning its status).  Heap exhaustion inside it
// becomes VORN_STATUS_NO_MEMORY with the diagnostic as message, after `zero`
// has cleared every output again (the body may have written some before the
// request failed); whatever the body owned is released on the way out.
template <class Body, class Zero>
int unless_out_of_memory(Body body, Zero zero, int msg_len, char *msg) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &failure) {
        zero();
        deliver_message(out_of_memory_text(failure), msg_len, msg);
        return VORN_STATUS_NO_MEMORY;
    }
}

// The blank-padded message buffer an entry hands to the core.
class core_message_t {
public:
    core_message_t() noexcept;
    [[nodiscard]] std::span<char> buffer() noexcept { return text_; }
    void deliver(int msg_len, char *msg) const noexcept;

private:
    std::array<char, VORN_MESSAGE_CAPACITY> text_{};
};

}  // namespace vorn_parameterization_c_api_mod

#endif
