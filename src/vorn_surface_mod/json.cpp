// The analysis as JSON text: every number in its shortest form that reads
// back to the same double, NaN as null.
#include "vorn_surface.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace vorn_surface_mod {

namespace {

// Builds the JSON by appending to one string, with no tree in between, so the order of calls is
// the order of the output. The methods append a value or a fragment and leave the separators
// between siblings to their caller. Small writers nest into larger ones: by_axis uses string and
// number, point_fields uses by_axis, and both point and stationary use point_fields. The surface
// supplies the axis names and tells which moments exist.
class json_writer_t {
public:
    explicit json_writer_t(const surface_t &s) : s_(s) {}

    std::string text;

    void number(double v)
    {
        // JSON has no literal for infinity either, so both infinities become null along with NaN.
        if (!std::isfinite(v)) {
            text += "null";
            return;
        }
        // The shortest round-trip form of a double takes at most 24 characters, so the buffer
        // cannot run out. to_chars writes no terminating zero, hence the append by range.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        text.append(buffer, end);
    }

    // The name goes out unescaped, so it must hold no quote or backslash; the callers here pass
    // literals.
    void key(const char *name)
    {
        text += '"';
        text += name;
        text += "\": ";
    }

    // Escapes quotes and backslashes and drops control characters, which JSON forbids raw inside a
    // string; a tab in a name simply vanishes.
    void string(const std::string &v)
    {
        text += '"';
        for (const char ch : v) {
            if (ch == '"' || ch == '\\') {
                text += '\\';
            }
            // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 letter are
            // negative there and would be dropped as control characters.
            if (static_cast<unsigned char>(ch) >= 0x20) {
                text += ch;
            }
        }
        text += '"';
    }

    // {"c": 1.5, "a4": 0.1}: a vector over the axes.
    void by_axis(const std::vector<double> &values)
    {
        text += '{';
        // Names and values are paired by position, so there must be at least as many axis names as
        // values.
        for (std::size_t a = 0; a < values.size(); ++a) {
            text += a == 0 ? "" : ", ";
            string(s_.axis_names[a]);
            text += ": ";
            number(values[a]);
        }
        text += '}';
    }

    void numbers(const std::vector<double> &values)
    {
        text += '[';
        for (std::size_t k = 0; k < values.size(); ++k) {
            text += k == 0 ? "" : ", ";
            number(values[k]);
        }
        text += ']';
    }

    // The fields of a point, without braces.
    void point_fields(const surface_point_t &p)
    {
        key("coords");
        by_axis(p.coords);
        text += ", ";
        key("energy");
        number(p.energy);
        // The test is on the surface, not on the point, so all points of one output carry the same
        // keys.
        if (!s_.q20.empty()) {
            text += ", ";
            key("q20");
            number(p.q20);
        }
        if (!s_.q30.empty()) {
            text += ", ";
            key("q30");
            number(p.q30);
        }
    }

    void point(const surface_point_t &p)
    {
        text += '{';
        point_fields(p);
        text += '}';
    }

    // Minima and saddles share the leading fields; the flag picks the ending, negative_direction
    // and joins for a saddle, depth for a minimum.
    void stationary(const stationary_point_t &p, bool saddle)
    {
        text += '{';
        point_fields(p.point);
        text += ", ";
        key("refined");
        text += p.refined ? "true" : "false";
        text += ", ";
        key("refinement");
        string(p.refinement == refinement_t::newton          ? "newton"
               : p.refinement == refinement_t::quadratic_fit ? "quadratic_fit"
                                                             : "none");
        text += ", ";
        key("grid");
        point(p.node);
        text += ", ";
        key("hessian_eigenvalues");
        numbers(p.hessian_eigenvalues);
        if (saddle) {
            text += ", ";
            key("negative_direction");
            if (p.negative_direction.empty()) {
                text += "null";
            } else {
                by_axis(p.negative_direction);
            }
            text += ", ";
            key("joins");
            text += '[' + join(p.joins[0]) + ", " + join(p.joins[1]) + ']';
        } else {
            text += ", ";
            key("depth");
            number(p.depth);
        }
        text += '}';
    }

    // The separator goes before each item but the first, so no trailing comma can arise, and an
    // empty list closes at once as []. The callback writes one whole item without a separator.
    template <class List, class Write> void list(const char *name, const List &items, Write write)
    {
        key(name);
        text += '[';
        for (std::size_t k = 0; k < items.size(); ++k) {
            text += k == 0 ? "\n  " : ",\n  ";
            write(items[k]);
        }
        text += items.empty() ? "]" : "\n]";
    }

private:
    // A negative index stands for no minimum and becomes null; 0 is a valid index and is written
    // as a number.
    static std::string join(int minimum) { return minimum < 0 ? "null" : std::to_string(minimum); }

    // Held by reference, so the surface must outlive the writer.
    const surface_t &s_;
};

}  // namespace

// Writes one object with its keys in a fixed order, from axes to exit_reached. The lambdas append
// to the same writer while list runs, so their text lands between the separators that list adds.
std::string analysis_json(const surface_t &surface, const analysis_t &analysis)
{
    json_writer_t w(surface);
    w.text += "{\n";
    w.key("axes");
    w.text += '[';
    for (std::size_t a = 0; a < surface.axis_names.size(); ++a) {
        w.text += a == 0 ? "" : ", ";
        w.string(surface.axis_names[a]);
    }
    w.text += "],\n";
    w.list("minima", analysis.minima, [&](const stationary_point_t &p) { w.stationary(p, false); });
    w.text += ",\n";
    w.list("saddles", analysis.saddles, [&](const stationary_point_t &p) { w.stationary(p, true); });
    w.text += ",\n";
    w.list("paths", analysis.paths, [&](const path_t &p) {
        w.text += '{';
        w.key("name");
        w.string(p.name);
        // Only a path of this name carries the two action keys, so a reader has to expect them to
        // be absent elsewhere.
        if (p.name == "least_action") {
            w.text += ", ";
            w.key("action");
            w.number(p.action);
            w.text += ", ";
            w.key("grid_action");
            w.number(p.grid_action);
        }
        w.text += ", ";
        w.key("points");
        w.text += '[';
        for (std::size_t k = 0; k < p.points.size(); ++k) {
            w.text += k == 0 ? "" : ", ";
            w.point(p.points[k]);
        }
        w.text += "]}";
    });
    w.text += ",\n";
    w.list("barriers", analysis.barriers, [&](const barrier_t &b) {
        w.text += '{';
        w.key("name");
        w.string(b.name);
        w.text += ", ";
        w.key("height");
        w.number(b.height);
        w.text += ", ";
        // The form without braces puts the coordinates and energy beside name and height in the
        // same object, not in a nested one.
        w.point_fields(b.point);
        w.text += '}';
    });
    w.text += ",\n";
    w.list("boundary", analysis.boundary, [&](const boundary_point_t &b) {
        w.text += '{';
        w.key("kind");
        // Two independent flags give four kinds: a basin bottom with at_edge unset reads
        // basin_bottom_at_wall.
        w.string(std::string(b.is_pass ? "pass" : "basin_bottom") + (b.at_edge ? "_at_edge" : "_at_wall"));
        w.text += ", ";
        w.point_fields(b.point);
        w.text += '}';
    });
    w.text += ",\n";
    w.key("exit");
    w.string(analysis.exit == exit_rule_t::neck ? "neck" : "far_edge");
    w.text += ",\n";
    w.key("exit_reached");
    w.text += analysis.exit_reached ? "true" : "false";
    w.text += "\n}\n";
    return w.text;
}

}  // namespace vorn_surface_mod
