#include "shape/cli.hpp"

#include "common/numbers.hpp"
#include "common/params.hpp"
#include "common/picture_file.hpp"
#include "common/support.hpp"
#include "micro/settings.hpp"
#include "plot/shape_picture.hpp"
#include "shape/commands.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorn_tool {

namespace {

// Options of a subcommand that analyses one shape on --n-rho-grid z points.
struct shape_analysis_options_t {
    common_t common;
    std::string n_rho = std::to_string(default_n_rho_grid);
};

using shape_analysis_t = report_t (*)(std::span<const double> params, std::int32_t n_rho_grid);

// Adds such a subcommand; when it is named, `action` runs `analyse` on the
// parsed options and writes its report.
void add_shape_analysis_command(CLI::App &app, command_action_t &action, const std::string &name,
                                const std::string &description, shape_analysis_t analyse)
{
    auto options = std::make_shared<shape_analysis_options_t>();
    auto *sub = app.add_subcommand(name, description);
    add_common(*sub, options->common);
    sub->add_option("--n-rho-grid", options->n_rho, "Number of z points of the shape analysis")
        ->capture_default_str()
        ->type_name("N");
    sub->callback([&action, options, analyse] {
        action = [options, analyse] {
            return finish(analyse(to_shape(options->common.params), to_count("--n-rho-grid", options->n_rho)),
                          options->common);
        };
    });
}

void add_radius_grid_command(CLI::App &app, command_action_t &action)
{
    struct options_t {
        common_t common;
        std::string n = std::to_string(default_n_grid);
        std::string n_rho;
        std::string plot;
        bool fast = false;
    };
    auto options = std::make_shared<options_t>();
    auto *grid = app.add_subcommand(default_subcommand, "R(theta) on a uniform angle grid from 0 to pi, "
                                                        "for the star-convex placement of the shape");
    add_common(*grid, options->common);
    grid->add_option("-n,--n-grid", options->n, "Number of angles")->capture_default_str()->type_name("N");
    grid->add_option("--n-rho-grid", options->n_rho,
                     "Number of z points of the shape analysis (C++ core; raised to at least 100; "
                     "default: n-grid)")
        ->type_name("N");
    grid->add_option("--plot", options->plot, "Also draw the shape and R(theta) into FILE: .svg, .png or .pdf (- is SVG on standard output)")
        ->type_name("FILE.svg|.png|.pdf");
    grid->add_flag("--fast", options->fast,
                   "The library's opt-in fast path: same status and placement, radii within 1e-13 relative "
                   "(docs/fast_path.md)");
    grid->callback([&action, options] {
        action = [options] {
            const auto params = to_shape(options->common.params);
            warn_entries_beyond_radius_record(params);
            const auto n_grid = to_count("--n-grid", options->n);
            const auto n_rho = to_optional_count("--n-rho-grid", options->n_rho);
            if (!options->plot.empty()) {
                check_picture_path("--plot", options->plot);
                const std::string &output = options->common.output;
                if (is_standard_stream(options->plot) && (output.empty() || is_standard_stream(output))) {
                    throw usage_error("--plot - and the result would both go to standard output: give -o FILE");
                }
            }
            const report_t report = run_radius_grid(params, n_grid, n_rho, options->fast);
            const int code = finish(report, options->common);
            if (code == exit_ok && !options->plot.empty()) {
                const auto data = collect_plot_data(report);
                if (!data) {
                    throw io_error("the profile of this shape could not be sampled for the plot");
                }
                write_picture("--plot", options->plot, render_shape_svg(*data));
            }
            return code;
        };
    });
}

void add_profile_command(CLI::App &app, command_action_t &action)
{
    struct options_t {
        common_t common;
        std::string n = std::to_string(default_n_z);
    };
    auto options = std::make_shared<options_t>();
    auto *profile = app.add_subcommand("profile", "rho(z) and drho/dz from tip to tip, centre of mass at z = 0");
    add_common(*profile, options->common);
    profile->add_option("--n-z", options->n, "Number of z points")->capture_default_str()->type_name("N");
    profile->callback([&action, options] {
        action = [options] {
            return finish(run_profile(to_shape(options->common.params), to_count("--n-z", options->n)),
                          options->common);
        };
    });
}

void add_radius_command(CLI::App &app, command_action_t &action)
{
    struct options_t {
        common_t common;
        std::vector<std::string> thetas;
        std::string shift = "0";
    };
    auto options = std::make_shared<options_t>();
    auto *radius = app.add_subcommand("radius", "R(theta) and dR/dtheta at given angles, profile centre at "
                                                "z = z-shift");
    add_common(*radius, options->common);
    radius->add_option("-t,--theta", options->thetas, "Polar angle(s) in radians; repeat or separate by commas")
        ->required()
        ->allow_extra_args(false)
        ->delimiter(',')
        ->type_name("THETA");
    radius->add_option("--z-shift", options->shift, "Position of the profile centre u = 0 on the z axis")
        ->capture_default_str()
        ->type_name("Z");
    radius->callback([&action, options] {
        action = [options] {
            const auto params = to_shape(options->common.params);
            std::vector<double> thetas;
            for (const auto &text : options->thetas) {
                thetas.push_back(to_bounded_value("--theta", text));
            }
            if (thetas.size() > static_cast<std::size_t>(max_count)) {
                throw usage_error("--theta: more than " + std::to_string(max_count) + " angles");
            }
            const double z_shift = to_bounded_value("--z-shift", options->shift);
            warn_entries_beyond_radius_record(params);
            return finish(run_radius(params, thetas, z_shift), options->common);
        };
    });
}

void add_neck_command(CLI::App &app, command_action_t &action)
{
    struct options_t {
        common_t common;
        std::string n_rho;
    };
    auto options = std::make_shared<options_t>();
    auto *neck = app.add_subcommand("neck", "Neck between the two highest bulges (centre of mass at z = 0)");
    add_common(*neck, options->common);
    neck->add_option("--n-rho-grid", options->n_rho,
                     "Number of z points (C++ core; raised to at least 101; default: 1001)")
        ->type_name("N");
    neck->callback([&action, options] {
        action = [options] {
            const auto params = to_shape(options->common.params);
            return finish(run_neck(params, to_optional_count("--n-rho-grid", options->n_rho)), options->common);
        };
    });
}

void add_coefficients_command(CLI::App &app, command_action_t &action)
{
    auto options = std::make_shared<common_t>();
    auto *coefficients = app.add_subcommand("coefficients", "Volume-conserving a2 and the centre-of-mass "
                                                            "shift z_shift");
    add_common(*coefficients, *options);
    coefficients->callback([&action, options] {
        action = [options] { return finish(run_coefficients(to_shape(options->params)), *options); };
    });
}

void add_observables_command(CLI::App &app, command_action_t &action)
{
    struct options_t {
        common_t common;
        std::string mass = format_roundtrip(default_mass_number);
    };
    auto options = std::make_shared<options_t>();
    auto *observables = app.add_subcommand("observables", "Volume, centre of mass, multipole moments Q1..Q6 and "
                                                          "the split into two fragments at the neck");
    add_common(*observables, options->common);
    observables->add_option("--mass-number", options->mass, "Mass number A of the nucleus the fragments share")
        ->capture_default_str()
        ->type_name("A");
    observables->callback([&action, options] {
        action = [options] {
            const auto params = to_shape(options->common.params);
            return finish(run_observables(params, to_mass_number("--mass-number", options->mass)),
                          options->common);
        };
    });
}

// --protons, --neutrons, --model, --r0 of the energy, into `texts`.
struct nucleus_texts_t {
    std::string protons = format_roundtrip(default_protons);
    std::string neutrons = format_roundtrip(default_neutrons);
    std::string model = "lsd";
    std::string r0;
};

void add_energy_command(CLI::App &app, command_action_t &action)
{
    struct options_t {
        common_t common;
        nucleus_texts_t nucleus;
        std::string shell = "none";
        micro_texts_t micro;
    };
    auto options = std::make_shared<options_t>();
    auto *energy = app.add_subcommand("energy", "Liquid-drop deformation energy (MeV) of a nucleus in the shape, "
                                                "with its moments, deformations and fragments in physical units");
    add_common(*energy, options->common);
    energy->add_option("--protons", options->nucleus.protons, "Proton number Z")->capture_default_str()->type_name("Z");
    energy->add_option("--neutrons", options->nucleus.neutrons, "Neutron number N")
        ->capture_default_str()
        ->type_name("N");
    energy->add_option("--model", options->nucleus.model,
                       "Liquid drop: lsd (Lublin-Strasbourg, Pomorski & Dudek 2003) or ms (Myers & Swiatecki 1967)")
        ->capture_default_str()
        ->type_name("lsd|ms");
    energy->add_option("--r0", options->nucleus.r0, "Radius constant r0 in fm (default: the model's)")
        ->type_name("FM");
    energy->add_option("--shell", options->shell,
                       "Shell and pairing corrections: ws (deformed Woods-Saxon levels, Strutinsky and BCS) or none")
        ->check(CLI::IsMember({"none", "ws"}))
        ->capture_default_str();
    add_micro_options(*energy, options->micro);
    energy->callback([&action, options] {
        action = [options] {
            const auto params = to_shape(options->common.params);
            const nucleus_texts_t &n = options->nucleus;
            const nucleus_t nucleus = to_nucleus(n.protons, n.neutrons, n.model, n.r0);
            if (options->shell != "ws") {
                return finish(run_energy(params, nucleus), options->common);
            }
            const micro_setup_t setup = to_micro_setup(options->micro, nucleus);
            report_t report = run_energy(params, nucleus);
            append_micro_energy(report, params, setup);
            return finish(report, options->common);
        };
    });
}

}  // namespace

void register_shape_commands(CLI::App &app, command_action_t &action)
{
    add_radius_grid_command(app, action);
    add_shape_analysis_command(app, action, "shape",
                               "Validate the shape and find the total shift that makes it "
                               "star-convex, with both tip distances",
                               run_shape);
    add_profile_command(app, action);
    add_radius_command(app, action);
    add_neck_command(app, action);
    add_coefficients_command(app, action);
    add_observables_command(app, action);
    add_energy_command(app, action);
    add_shape_analysis_command(app, action, "optimum",
                               "Shift closest to star-convexity and its measure, without "
                               "acceptance rules (C++ core)",
                               run_optimum);
}

}  // namespace vorn_tool
