#include "common/params.hpp"

#include "common/numbers.hpp"
#include "common/report.hpp"
#include "common/support.hpp"

#include <cmath>
#include <iostream>

namespace vorn_tool {

void check_bounded_value(const std::string &what, double value)
{
    if (!std::isfinite(value)) {
        throw usage_error(what + ": " + format_roundtrip(value) + " is not a finite number");
    }
    if (std::abs(value) > max_param_magnitude) {
        throw usage_error(what + ": " + format_short(value, 6) + " is beyond \u00b1" +
                          std::string(max_param_magnitude_text) +
                          ", where the shape's sums lose the digits that define it");
    }
}

double to_bounded_value(const std::string &what, const std::string &text)
{
    const double value = to_double(what, text);
    check_bounded_value(what, value);
    return value;
}

std::vector<double> to_param_vector(const std::vector<std::string> &texts)
{
    if (texts.size() > max_param_entries) {
        throw usage_error(std::to_string(texts.size()) + " parameter entries: at most " +
                          std::to_string(max_param_entries) + " (c, a3 .. " + param_name(max_param_entries - 1) +
                          ") enter any result");
    }
    std::vector<double> params;
    params.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        params.push_back(to_bounded_value("parameter " + param_name(i), texts[i]));
    }
    return params;
}

void warn_entries_beyond_radius_record(std::span<const double> params)
{
    if (params.size() > radius_param_entries) {
        std::cerr << "vorn: warning: entries " << param_name(radius_param_entries) << " .. "
                  << param_name(params.size() - 1) << " do not enter the radii (the shape record keeps c .. "
                  << param_name(radius_param_entries - 1) << ")\n";
    }
}

}  // namespace vorn_tool
