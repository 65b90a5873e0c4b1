// Checks shared by the shell correction and its callers, so that a bad
// smoothing setting is refused before any level is computed.
#ifndef VORN_MICRO_STRUTINSKY_HPP
#define VORN_MICRO_STRUTINSKY_HPP

#include <vorn_micro.hpp>

#include <string>

namespace vorn_micro_mod::detail {

// What is wrong with the settings, or empty when they are usable.
std::string smoothing_settings_problem(const SmoothingSettings &settings);

}  // namespace vorn_micro_mod::detail

#endif
