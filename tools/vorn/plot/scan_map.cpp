#include "plot/scan_map.hpp"

#include "common/numbers.hpp"
#include "common/report.hpp"
#include "plot/colour_map.hpp"
#include "plot/quantities.hpp"

#include <limits>

namespace vorn_tool {

namespace {

// Why a cell of a quantity has no value: the entry behind it failed, or
// there is no neck to measure or split at.
std::string_view no_value_reason(output_group_t group)
{
    switch (group) {
    case output_group_t::shape: return "no value: status \u2260 0";
    case output_group_t::neck: return "no value: no neck";
    case output_group_t::observables: return "no value: failed or no neck";
    case output_group_t::energy: return "no value: energy failed";
    case output_group_t::units: return "no value: failed or no neck";
    case output_group_t::micro: return "no value: microscopic energy failed";
    case output_group_t::inertia: return "no value: inertia failed";
    case output_group_t::nucleus:
    case output_group_t::status: break;
    }
    return "no value";
}

}  // namespace

scan_map_t::scan_map_t(const scan_definition_t &def, const scalar_column_t &column, const scalar_column_t *x,
                       const scalar_column_t *y)
    : def_(def), column_(column), x_(x), y_(y),
      values_(static_cast<std::size_t>(def.n_points), std::numeric_limits<double>::quiet_NaN())
{
    if (x_ != nullptr) {
        xs_ = values_;
    }
    if (y_ != nullptr) {
        ys_ = values_;
    }
}

void scan_map_t::add(const std::vector<point_result_t> &points)
{
    auto record = [](const scalar_column_t &column, const point_result_t &point, std::vector<double> &into) {
        if (column.valid(point)) {
            into[static_cast<std::size_t>(point.index)] = column.get(point);
        }
    };
    for (const auto &point : points) {
        record(column_, point, values_);
        if (x_ != nullptr) {
            record(*x_, point, xs_);
        }
        if (y_ != nullptr) {
            record(*y_, point, ys_);
        }
    }
}

// The nucleus and model of the energy and units outputs, for the subtitle.
std::string scan_map_t::nucleus_text() const
{
    if (!def_.outputs.energy && !def_.outputs.units) {
        return {};
    }
    const nucleus_t &n = def_.nucleus;
    return ";  " + nucleus_caption(format_short(n.protons, 6), format_short(n.neutrons, 6), model_name(n.model),
                                   format_short(n.r0, 6));
}

std::string scan_map_t::render_svg() const
{
    const auto &xs = def_.axes[0].values;
    const auto &ys = def_.axes[1].values;
    const std::string x_name = param_name(def_.axes[0].param);
    const std::string y_name = param_name(def_.axes[1].param);
    const quantity_label_t quantity = describe_quantity(column_.name);

    map_surface_t s;
    s.nx = xs.size();
    s.ny = ys.size();
    for (const double x : xs) {
        for (const double y : ys) {
            s.x.push_back(x);
            s.y.push_back(y);
        }
    }
    s.value = values_;
    if (x_ != nullptr) {
        s.x = xs_;
    }
    if (y_ != nullptr) {
        s.y = ys_;
    }
    s.rectilinear = x_ == nullptr && y_ == nullptr;
    s.kind = map_kind_of(column_.name);
    s.star_convexity = column_.name == "status";
    s.contour_step = default_contour_step(quantity);
    s.colour_span = default_colour_span(quantity);

    std::string fixed;
    for (std::size_t i = 0; i < def_.base.size(); ++i) {
        if (i != def_.axes[0].param && i != def_.axes[1].param) {
            fixed += (fixed.empty() ? "" : ",  ") + param_name(i) + " = " + format_short(def_.base[i], 6);
        }
    }
    const std::string x_axis = x_ != nullptr ? std::string(x_->name) : x_name;
    const std::string y_axis = y_ != nullptr ? std::string(y_->name) : y_name;
    s.title = quantity.symbol + " over " + describe_quantity(x_axis).symbol + " and " +
              describe_quantity(y_axis).symbol;
    s.subtitle = std::to_string(xs.size()) + " \u00d7 " + std::to_string(ys.size()) + " shapes" +
                 (fixed.empty() ? std::string() : ";  fixed: " + fixed) + nucleus_text();
    s.x_label = axis_title(describe_quantity(x_axis));
    s.y_label = axis_title(describe_quantity(y_axis));
    s.value_label = axis_title(quantity);
    s.no_value_reason = std::string(no_value_reason(column_.group));
    return render_colour_map_svg(s);
}

}  // namespace vorn_tool
