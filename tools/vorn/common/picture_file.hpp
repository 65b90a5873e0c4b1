// Where a picture goes: the file's extension chooses the format.  `.svg`
// writes the tool's SVG document as it is; `.png` renders it with librsvg and
// cairo (when this vorn was built with them) at twice its nominal size, for
// sharp slides; `.pdf` renders it as vector graphics for papers.  "-" writes
// the SVG to standard output.  Any other extension is refused, so that a file
// never holds something other than its name says.
#ifndef VORN_TOOL_COMMON_PICTURE_FILE_HPP
#define VORN_TOOL_COMMON_PICTURE_FILE_HPP

#include <string>

namespace vorn_tool {

// Whether this build renders PNG and PDF.
bool png_available();

// Throws usage_error, naming `option`, unless `path` is "-" or ends in .svg,
// .png or .pdf and this build can write that format; call before any work is
// done.
void check_picture_path(const std::string &option, const std::string &path);

// Writes the SVG document `svg` to `path` in the format its extension names
// (checked as check_picture_path does).  Throws io_error when the file cannot
// be written or the document cannot be rendered.
void write_picture(const std::string &option, const std::string &path, const std::string &svg);

}  // namespace vorn_tool

#endif  // VORN_TOOL_COMMON_PICTURE_FILE_HPP
