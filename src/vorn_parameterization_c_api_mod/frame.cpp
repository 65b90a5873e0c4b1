#include "frame.hpp"

#include <algorithm>
#include <cstddef>

namespace vorn_parameterization_c_api_mod {

void zero_output(double *values, int count) noexcept {
    if (count > 0) {
        std::fill_n(values, count, 0.0);
    }
}

void zero_output(double *values, std::size_t count) noexcept {
    if (count > 0) {
        std::fill_n(values, count, 0.0);
    }
}

double_array_t copy_in(const double *values, int count, request_site_t where) {
    if (count <= 0) {
        return double_array_t(0, where);
    }
    double_array_t copy(static_cast<std::size_t>(count), where);
    std::copy_n(values, count, copy.data());
    return copy;
}

void copy_out(const double_array_t &from, double *to, int count) noexcept {
    if (count > 0) {
        std::copy_n(from.data(), std::min(static_cast<std::size_t>(count), from.size()), to);
    }
}

void copy_out(const double_array_t &from, double *to, std::size_t count) noexcept {
    if (count > 0) {
        std::copy_n(from.data(), std::min(count, from.size()), to);
    }
}

void deliver_message(std::string_view text, int msg_len, char *msg) noexcept {
    if (msg_len <= 0) {
        return;
    }
    const std::size_t end = text.find_last_not_of(' ');
    const std::size_t trimmed = end == std::string_view::npos ? 0 : end + 1;
    const std::size_t kept = std::min(trimmed, static_cast<std::size_t>(msg_len) - 1);
    std::copy_n(text.begin(), kept, msg);
    msg[kept] = '\0';
}

std::string_view out_of_memory_text(const std::bad_alloc &failure) noexcept {
    const auto *diagnosed = dynamic_cast<const vorn_parameterization_mod::out_of_memory_t *>(&failure);
    return diagnosed != nullptr ? std::string_view(diagnosed->what())
                                : std::string_view("vorn_parameterization: out of memory");
}

core_message_t::core_message_t() noexcept { text_.fill(' '); }

void core_message_t::deliver(int msg_len, char *msg) const noexcept {
    deliver_message(std::string_view(text_.data(), text_.size()), msg_len, msg);
}

}  // namespace vorn_parameterization_c_api_mod
