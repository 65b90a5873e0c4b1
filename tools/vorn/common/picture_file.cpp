#include "common/picture_file.hpp"

#include "common/support.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#ifdef VORN_TOOL_WITH_PNG
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>
#endif

namespace vorn_tool {

namespace {

enum class picture_format_t { svg, png, pdf, unknown };

picture_format_t format_of_path(const std::string &path)
{
    if (is_standard_stream(path)) {
        return picture_format_t::svg;  // text on standard output, the one format a pipe reads as it is
    }
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return picture_format_t::unknown;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return extension == "svg"   ? picture_format_t::svg
           : extension == "png" ? picture_format_t::png
           : extension == "pdf" ? picture_format_t::pdf
                                : picture_format_t::unknown;
}

#ifdef VORN_TOOL_WITH_PNG

// Pixels per SVG user unit of the PNG: 2 gives 1920 pixels across the tool's
// 960-unit page, enough for a projector and a printed column alike.
constexpr double png_scale = 2.0;

template <class T, void (*release)(T *)>
struct releaser_t {
    void operator()(T *p) const { release(p); }
};

void unref_handle(RsvgHandle *handle)
{
    g_object_unref(handle);
}

using handle_ptr = std::unique_ptr<RsvgHandle, releaser_t<RsvgHandle, unref_handle>>;
using surface_ptr = std::unique_ptr<cairo_surface_t, releaser_t<cairo_surface_t, cairo_surface_destroy>>;
using context_ptr = std::unique_ptr<cairo_t, releaser_t<cairo_t, cairo_destroy>>;

// The message of a GLib error, which is released here.
std::string take_error(GError *error)
{
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        g_error_free(error);
    }
    return text;
}

// PDF points per SVG user unit: the SVG's units are CSS pixels (96 per inch),
// a point is 1/72 inch, so the 960-unit page is 10 inches wide.
constexpr double pdf_points_per_unit = 72.0 / 96.0;

cairo_status_t append_bytes(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

handle_ptr parse_svg(const std::string &svg, gdouble &width, gdouble &height)
{
    GError *error = nullptr;
    handle_ptr handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), &error));
    if (!handle) {
        throw io_error("cannot render the picture: " + take_error(error));
    }
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) == FALSE || !(width > 0.0) ||
        !(height > 0.0)) {
        throw io_error("cannot render the picture: it has no size");
    }
    return handle;
}

void render_onto(RsvgHandle *handle, cairo_surface_t *surface, double width, double height)
{
    const context_ptr cr(cairo_create(surface));
    const RsvgRectangle viewport{0.0, 0.0, width, height};
    GError *error = nullptr;
    if (rsvg_handle_render_document(handle, cr.get(), &viewport, &error) == FALSE) {
        throw io_error("cannot render the picture: " + take_error(error));
    }
}

std::string render_png(const std::string &svg)
{
    gdouble width = 0.0;
    gdouble height = 0.0;
    const handle_ptr handle = parse_svg(svg, width, height);
    const surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                         static_cast<int>(std::lround(width * png_scale)),
                                                         static_cast<int>(std::lround(height * png_scale))));
    render_onto(handle.get(), surface.get(), width * png_scale, height * png_scale);
    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), append_bytes, &png) != CAIRO_STATUS_SUCCESS) {
        throw io_error("cannot encode the picture as PNG");
    }
    return png;
}

// Vector output: text stays text and lines stay lines at any zoom, as a
// journal's figure needs.
std::string render_pdf(const std::string &svg)
{
    gdouble width = 0.0;
    gdouble height = 0.0;
    const handle_ptr handle = parse_svg(svg, width, height);
    std::string pdf;
    {
        const surface_ptr surface(cairo_pdf_surface_create_for_stream(
            append_bytes, &pdf, width * pdf_points_per_unit, height * pdf_points_per_unit));
        render_onto(handle.get(), surface.get(), width * pdf_points_per_unit, height * pdf_points_per_unit);
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            throw io_error("cannot encode the picture as PDF: " +
                           std::string(cairo_status_to_string(cairo_surface_status(surface.get()))));
        }
    }
    return pdf;
}

#endif

}  // namespace

bool png_available()
{
#ifdef VORN_TOOL_WITH_PNG
    return true;
#else
    return false;
#endif
}

void check_picture_path(const std::string &option, const std::string &path)
{
    const picture_format_t format = format_of_path(path);
    switch (format) {
    case picture_format_t::svg: return;
    case picture_format_t::png:
    case picture_format_t::pdf:
        if (!png_available()) {
            throw usage_error(option + " " + path +
                              ": this vorn was built without librsvg and cairo (Debian: librsvg2-dev) and "
                              "writes .svg only");
        }
        return;
    case picture_format_t::unknown: break;
    }
    throw usage_error(option + " " + path + ": the file name must end in .svg, .png or .pdf (or be - for SVG on "
                      "standard output)");
}

void write_picture(const std::string &option, const std::string &path, const std::string &svg)
{
    check_picture_path(option, path);
#ifdef VORN_TOOL_WITH_PNG
    switch (format_of_path(path)) {
    case picture_format_t::png: write_file(path, render_png(svg)); return;
    case picture_format_t::pdf: write_file(path, render_pdf(svg)); return;
    case picture_format_t::svg:
    case picture_format_t::unknown: break;
    }
#endif
    write_file(path, svg);
}

}  // namespace vorn_tool
