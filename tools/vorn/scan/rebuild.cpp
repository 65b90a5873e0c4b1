// The scan a description defines, for vorn merge: the merged file is
// written, and every shard's rows checked, against it.
#include "scan/merge.hpp"

#include "common/report.hpp"
#include "common/support.hpp"
#include "scan/cli.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace vorn_tool {

namespace {

std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + separator.size();
    }
}

}  // namespace

// Rebuilt through the options of `vorn scan` that define it: an item
// "key value" of the description is the option --key-with-dashes (so
// options added to the scan later rebuild too), except for the parameter
// vector: axes, fixed entries and listed shapes.
scan_definition_t rebuild_definition(const std::string &description)
{
    std::vector<std::string> args;
    std::size_t n_params = 0;
    bool listed_shapes = false;
    bool radius_grid = false;
    std::string n_rho_grid;
    std::vector<std::string> extra_names;
    for (const auto &item : split(description, "; ")) {
        auto words = split(item, " ");
        const std::string key = words.front();
        words.erase(words.begin());
        if (item == "vorn scan" || key == "library") {
            continue;  // the library is checked with the whole description
        }
        if (key == "parameters" && words.size() == 1) {
            n_params = static_cast<std::size_t>(to_integer("parameters", words[0], 1, 1000));
        } else if (key == "axis" && words.size() == 5) {
            args.insert(args.end(), {"--grid", words[0] + "=" + (words[1] == "1" ? words[2] : words[2] + ":" + words[3] + ":" + words[1])});
        } else if (key == "shapes" && words.size() == 2) {
            listed_shapes = true;
        } else if (key == "column" && words.size() == 2) {
            extra_names.push_back(words[0]);
        } else if (param_index(key) && words.size() == 1) {
            args.insert(args.end(), {"--set", key + "=" + words[0]});
        } else if (key == "n_rho_grid" && words.size() == 1) {
            n_rho_grid = words[0];  // "n_grid" when it follows the radius grid
        } else {
            radius_grid = radius_grid || (key == "outputs" && !words.empty() && words[0].find("radius-grid") != std::string::npos);
            std::string option = "--" + key;
            std::replace(option.begin(), option.end(), '_', '-');
            args.push_back(option);
            args.insert(args.end(), words.begin(), words.end());
        }
    }
    // Written whether given or not when the radius grid is not asked for.
    if (!n_rho_grid.empty() && n_rho_grid != "n_grid" && !(n_rho_grid == std::to_string(default_n_rho_grid) && !radius_grid)) {
        args.insert(args.end(), {"--n-rho-grid", n_rho_grid});
    }
    if (listed_shapes) {
        args.insert(args.end(), {"--grid", "c=1"});  // the shapes come from the shards
    }
    scan_options_t options;
    CLI::App rebuild;
    add_scan_options(&rebuild, &options);
    try {
        std::reverse(args.begin(), args.end());  // CLI11 consumes the vector from its back
        rebuild.parse(args);
    } catch (const CLI::ParseError &e) {
        throw usage_error("cannot rebuild the scan '" + one_line(description) + "' with this vorn: " +
                          one_line(e.what()));
    }
    scan_definition_t def = build_scan_definition(options);
    if (listed_shapes) {
        def.axes.clear();
        def.base.clear();
        def.n_params = n_params;
        def.n_points = points_of_description(description);
        for (const auto &name : extra_names) {
            def.extra_columns.push_back({name, {}, true, {}});
        }
    }
    return def;
}

void check_rebuilt(const scan_definition_t &def, const std::string &description)
{
    if (def.description() != description) {
        throw usage_error("cannot rebuild the scan from its definition '" + one_line(description) +
                          "' (another vorn version wrote it?)");
    }
}

}  // namespace vorn_tool
