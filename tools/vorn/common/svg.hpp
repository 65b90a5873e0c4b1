// The drawing pieces every vorn picture shares: an SVG text builder that
// leaves non-finite coordinates out, panels mapping data onto the page, and
// axes with ticks at 1-2-5 steps.
#ifndef VORN_TOOL_COMMON_SVG_HPP
#define VORN_TOOL_COMMON_SVG_HPP

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn_tool::svg {

inline constexpr std::string_view font = "DejaVu Sans, Helvetica, Arial, sans-serif";
inline constexpr std::string_view axis_colour = "#333333";
inline constexpr std::string_view grid_colour = "#e4e4e4";

// Page geometry every vorn picture shares, in SVG user units (pixels at
// 96 dpi): one page width and one left margin, so that pictures line up.
inline constexpr double page_width = 960.0;
inline constexpr double margin_left = 90.0;

struct range_t {
    double lo;
    double hi;
    [[nodiscard]] double span() const { return hi - lo; }
};

// Maps data coordinates of one panel onto the page (y grows downwards there).
struct frame_t {
    double left, top, width, height;
    range_t x, y;
    [[nodiscard]] double px(double v) const { return left + (v - x.lo) / x.span() * width; }
    [[nodiscard]] double py(double v) const { return top + (y.hi - v) / y.span() * height; }
};

// A page coordinate: two decimals are a hundredth of a pixel.
std::string num(double v);

// Text made safe for element content and attribute values.
std::string escape(std::string_view text);

bool finite(double a, double b);

// A usable range: finite and of positive width, else the unit interval
// around whatever finite centre there is.
range_t sane(range_t r);

// 1, 2 or 5 times a power of ten, giving about `target` ticks over `span`.
double nice_step(double span, double target);

// A tick label with as many decimals as the step needs.
std::string tick_text(double v, double step);

// The multiples of `step` inside `r`.
std::vector<double> ticks(range_t r, double step);

class svg_t {
public:
    void raw(std::string_view s) { out_ += s; }
    void line(double x1, double y1, double x2, double y2, std::string_view style);
    void rect(double x, double y, double width, double height, std::string_view style);
    void circle(double x, double y, double r, std::string_view style);
    void text(double x, double y, std::string_view content, std::string_view style);
    // Polyline through the finite points; a non-finite point breaks the line.
    void path(const std::vector<std::pair<double, double>> &points, bool closed, std::string_view style);

    [[nodiscard]] const std::string &str() const { return out_; }

private:
    std::string out_;
};

// The XML declaration and the opening <svg> element of a white page.
void begin_page(svg_t &svg, double width, double height, std::string_view title);

// Frame, grid lines, ticks with labels and both axis titles of a panel.
void draw_frame(svg_t &svg, const frame_t &f, const std::vector<double> &xticks,
                const std::vector<std::string> &xlabels, const std::vector<double> &yticks, double ystep,
                std::string_view xtitle, std::string_view ytitle);

}  // namespace vorn_tool::svg

#endif  // VORN_TOOL_COMMON_SVG_HPP
