// Integers in messages.  std::to_string would bring a libstdc++ digit table
// into the library's exported (unique) symbols; snprintf does not.
#ifndef VORN_MICRO_NUMBER_TEXT_HPP
#define VORN_MICRO_NUMBER_TEXT_HPP

#include <array>
#include <cstdio>
#include <string>

namespace vorn_micro_mod::detail {

inline std::string number_text(long long value) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "%lld", value);
    return text.data();
}

}  // namespace vorn_micro_mod::detail

#endif
