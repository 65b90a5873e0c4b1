// The C entry: the caller's arrays copied into a surface, the analysis, and
// its JSON text handed back through the caller's buffer.  Nothing escapes:
// every failure becomes a status and a message.
#include "vorn_surface.h"
#include "vorn_surface.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace vorn_surface_mod;

constexpr int status_ok = 0;
// Every exception ends here, running out of memory included, so the message is what tells such
// failures apart.
constexpr int status_bad_inputs = 3;
// Kept for a text buffer that is too short, which a caller can cure by retrying with the size
// reported in *json_size.
constexpr int status_count_below_minimum = 5;

// Cuts a long text to fit and ends it with a null: with msg_len 10, at most 9 characters are
// copied. It is noexcept because the entry's catch handlers call it, where a second exception
// would have nowhere to go.
void deliver_message(std::string_view text, int msg_len, char *msg) noexcept
{
    if (msg_len <= 0 || msg == nullptr) {
        return;
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(msg_len - 1));
    std::memcpy(msg, text.data(), n);
    msg[n] = '\0';
}

// The count is the number of commas plus one: "a,b" gives two names, "a," gives "a" and an empty
// one, and an empty string gives one empty name. Blanks are kept as part of a name.
std::vector<std::string> split_names(const char *names, int n_axes)
{
    std::vector<std::string> out(1);
    for (const char *p = names; *p != '\0'; ++p) {
        if (*p == ',') {
            out.emplace_back();
        } else {
            out.back() += *p;
        }
    }
    if (static_cast<int>(out.size()) != n_axes) {
        throw std::invalid_argument("axis_names names " + std::to_string(out.size()) + " axes, not " +
                                    std::to_string(n_axes));
    }
    return out;
}

// A null array becomes an empty vector, which is how an omitted field appears in the surface.
std::vector<double> copy_points(const double *values, std::size_t points)
{
    return values == nullptr ? std::vector<double>() : std::vector<double>(values, values + points);
}

// The sizes alone fix how much is read from each array. With sizes 3 and 4, axis_values holds 3 +
// 4 = 7 numbers end to end, energy and each optional field 12, and inertia three blocks of 12.
surface_t surface_from(int n_axes, const int *axis_sizes, const double *axis_values, const char *axis_names,
                       const double *energy, const double *q20, const double *q30, const double *neck,
                       const double *inertia)
{
    if (n_axes < 1 || n_axes > VORN_SURFACE_MAX_AXES || axis_sizes == nullptr || axis_values == nullptr ||
        axis_names == nullptr || energy == nullptr) {
        throw std::invalid_argument("give 1 to 6 axes with their sizes, values and names, and the energy");
    }
    surface_t s;
    s.axis_names = split_names(axis_names, n_axes);
    std::size_t offset = 0;
    std::size_t points = 1;
    for (int a = 0; a < n_axes; ++a) {
        // Dividing the limit tests the product before it is formed, so it cannot overflow. Sizes
        // below 2 are refused first, which keeps zero and negative values out of the cast and the
        // division.
        if (axis_sizes[a] < 2 || points > (std::size_t{1} << 32U) / static_cast<std::size_t>(axis_sizes[a])) {
            throw std::invalid_argument("every axis needs at least 2 values, and the grid at most 2^32 points");
        }
        const auto n = static_cast<std::size_t>(axis_sizes[a]);
        s.axis_values.emplace_back(axis_values + offset, axis_values + offset + n);
        offset += n;
        points *= n;
    }
    s.energy = copy_points(energy, points);
    s.q20 = copy_points(q20, points);
    s.q30 = copy_points(q30, points);
    s.neck = copy_points(neck, points);
    if (inertia != nullptr) {
        const auto d = static_cast<std::size_t>(n_axes);
        // One block of grid values per element of a symmetric matrix: 3 for two axes, 21 for six.
        // Without inertia the list itself stays empty.
        for (std::size_t k = 0; k < d * (d + 1) / 2; ++k) {
            s.inertia.push_back(copy_points(inertia + k * points, points));
        }
    }
    return s;
}

analysis_options_t options_from(const vorn_surface_options_t *o)
{
    analysis_options_t out;
    if (o == nullptr) {
        return out;
    }
    // Checked before the cast below, so that only these two values ever become an exit_rule_t.
    if (o->exit_rule != VORN_SURFACE_EXIT_NECK && o->exit_rule != VORN_SURFACE_EXIT_FAR_EDGE) {
        throw std::invalid_argument("exit_rule must be VORN_SURFACE_EXIT_NECK or VORN_SURFACE_EXIT_FAR_EDGE");
    }
    out.exit = static_cast<exit_rule_t>(o->exit_rule);
    out.exit_neck = o->exit_neck;
    out.least_action = o->least_action != 0;
    out.zero_point = o->zero_point;
    out.min_depth = o->min_depth;
    return out;
}

}  // namespace

extern "C" VORN_SURFACE_API int vorn_analyse_surface(int n_axes, const int *axis_sizes, const double *axis_values,
                                                     const char *axis_names, const double *energy,
                                                     const double *q20, const double *q30, const double *neck,
                                                     const double *inertia, const vorn_surface_options_t *options,
                                                     char *json, long long json_len, long long *json_size,
                                                     int msg_len, char *msg)
{
    // The outputs are cleared before any work, so a failing call leaves no stale text or size
    // behind.
    deliver_message("", msg_len, msg);
    if (json_size != nullptr) {
        *json_size = 0;
    }
    // All json_len bytes are written, so the buffer must really be that long even when the text is
    // short.
    if (json != nullptr && json_len > 0) {
        std::memset(json, 0, static_cast<std::size_t>(json_len));
    }
    try {
        const surface_t s = surface_from(n_axes, axis_sizes, axis_values, axis_names, energy, q20, q30, neck, inertia);
        const std::string text = analysis_json(s, analyse_surface(s, options_from(options)));
        const auto needed = static_cast<long long>(text.size()) + 1;
        // Set before the buffer is looked at, so both a size query and a call with too short a
        // buffer learn the size, terminator included.
        if (json_size != nullptr) {
            *json_size = needed;
        }
        if (json == nullptr) {
            return status_ok;  // a size query
        }
        if (json_len < needed) {
            deliver_message("json_len " + std::to_string(json_len) + " is below the " + std::to_string(needed) +
                                " bytes the text needs",
                            msg_len, msg);
            return status_count_below_minimum;
        }
        std::memcpy(json, text.c_str(), text.size() + 1);
        return status_ok;
    } catch (const std::bad_alloc &) {
        // Must come before the std::exception handler, which would otherwise catch it as its base
        // class.
        deliver_message("out of memory", msg_len, msg);
    } catch (const std::exception &e) {
        deliver_message(e.what(), msg_len, msg);
    } catch (...) {
        deliver_message("unknown failure", msg_len, msg);
    }
    // Reached only after an exception, which may have come after the size was set, as while
    // building the message above.
    if (json_size != nullptr) {
        *json_size = 0;
    }
    return status_bad_inputs;
}
