#include "pes/barrier.hpp"

#include "common/numbers.hpp"
#include "common/support.hpp"
#include "pes/newton.hpp"

#include <vorn_parameterization.h>
#include <vorn_surface.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <thread>

namespace vorn_tool {

namespace {

// The default grid: c from oblate 0.8 (the sphere, c = 1, inside the grid so
// that the ground state is no edge point) to 2.6, beyond the liquid-drop
// saddle of the actinides (c about 1.5) and of lighter nuclei (up to about
// 2.2 near lead); a4 from -0.2 to 0.6 covers the valley's necking; steps of
// 0.02 put the refined saddle within a few 1e-3 of the exact one.
struct default_axis_t {
    const char *name;
    double lo;
    double hi;
    std::size_t count;
};
constexpr default_axis_t default_c{"c", 0.8, 2.6, 91};
constexpr default_axis_t default_a4{"a4", -0.2, 0.6, 41};

// The energy's significant digits in the report: to the keV.
constexpr int report_digits = 6;

std::vector<double> axis_values(const default_axis_t &a)
{
    std::vector<double> v(a.count);
    for (std::size_t i = 0; i < a.count; ++i) {
        v[i] = a.lo + (a.hi - a.lo) * static_cast<double>(i) / static_cast<double>(a.count - 1);
    }
    return v;
}

// The deformation energy at every point, NaN where the shape fails, the
// points shared out in interleaved order over the threads.
std::vector<double> energies(const std::vector<double> &c, const std::vector<double> &a4, const nucleus_t &n,
                             unsigned threads)
{
    std::vector<double> out(c.size() * a4.size(), std::numeric_limits<double>::quiet_NaN());
    auto work = [&](unsigned first) {
        for (std::size_t p = first; p < out.size(); p += threads) {
            const double params[3] = {c[p / a4.size()], 0.0, a4[p % a4.size()]};
            vorn_energy_t e{};
            if (vorn_compute_energy(params, 3, n.protons, n.neutrons, n.model, n.r0, &e, 0, nullptr) == 0) {
                out[p] = e.e_deformation;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work, t);
    }
    work(0);
    for (auto &t : pool) {
        t.join();
    }
    return out;
}

std::string at(const vorn_surface_mod::surface_point_t &p)
{
    return "c = " + format_short(p.coords[0], report_digits) + ", a4 = " + format_short(p.coords[1], report_digits);
}

struct barrier_options_t {
    std::string protons = format_roundtrip(default_protons);
    std::string neutrons = format_roundtrip(default_neutrons);
    std::string model = "lsd";
    std::string r0;
    std::string threads;
};

int run_barrier(const barrier_options_t &o)
{
    const nucleus_t n = to_nucleus(o.protons, o.neutrons, o.model, o.r0);
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    const auto threads = static_cast<unsigned>(o.threads.empty() ? hardware : to_integer("--threads", o.threads, 1, 1024));
    vorn_surface_mod::surface_t s;
    s.axis_names = {default_c.name, default_a4.name};
    s.axis_values = {axis_values(default_c), axis_values(default_a4)};
    s.energy = energies(s.axis_values[0], s.axis_values[1], n, threads);
    vorn_surface_mod::analysis_options_t options;
    options.exit = vorn_surface_mod::exit_rule_t::far_edge;
    vorn_surface_mod::analysis_t a = vorn_surface_mod::analyse_surface(s, options);
    // c and a4 are entries 0 and 2 of the shape vector (c, a3, a4), a3 = 0.
    refine_on_library_energy(n, {0.0, 0.0, 0.0}, {0, 2}, s, a);
    std::string out = "Z = " + format_short(n.protons, report_digits) + ", N = " + format_short(n.neutrons, report_digits) +
                      ", " + model_name(n.model) + ", r0 = " + format_short(n.r0, report_digits) + " fm; grid c = 0.8..2.6, a4 = -0.2..0.6 (step 0.02), a3 = 0\n";
    if (!a.minima.empty()) {
        out += "ground state  E = " + format_short(a.minima[0].point.energy, report_digits) + " MeV at " +
               at(a.minima[0].point) + "\n";
    }
    const auto hump = std::find_if(a.barriers.begin(), a.barriers.end(), [](const auto &b) { return !b.is_minimum; });
    if (a.minima.empty()) {
        // Beyond fissility 1 the sphere is no minimum: the drop falls apart.
        out += "no ground state within the grid: the energy has no minimum (the liquid drop of this nucleus "
               "does not hold against fission), so no barrier\n";
    } else if (hump == a.barriers.end() || hump->point.coords[0] >= default_c.hi) {
        out += "no barrier within the grid: the energy rises to c = 2.6 (give vorn scan a wider grid, then vorn pes)\n";
    } else {
        out += "barrier  " + format_short(hump->height, report_digits) + " MeV at " + at(hump->point) + "\n";
    }
    std::cout << out << std::flush;
    if (!std::cout) {
        throw io_error("cannot write to standard output");
    }
    return exit_ok;
}

}  // namespace

void add_barrier_command(CLI::App &app, command_action_t &action)
{
    auto o = std::make_shared<barrier_options_t>();
    auto *barrier = app.add_subcommand("barrier", "The liquid-drop fission barrier of a nucleus, from its energy on a "
                                                  "default (c, a4) grid at a3 = 0 (docs/pes.md)");
    barrier->add_option("--protons", o->protons, "Proton number Z")->capture_default_str()->type_name("Z");
    barrier->add_option("--neutrons", o->neutrons, "Neutron number N")->capture_default_str()->type_name("N");
    barrier->add_option("--model", o->model,
                        "Liquid drop: lsd (Lublin-Strasbourg, Pomorski & Dudek 2003) or ms (Myers & Swiatecki 1967)")
        ->capture_default_str()
        ->type_name("lsd|ms");
    barrier->add_option("--r0", o->r0, "Radius constant r0 in fm (default: the model's)")->type_name("FM");
    barrier->add_option("--threads", o->threads, "Worker threads (default: every CPU available)")->type_name("N");
    barrier->callback([&action, o] { action = [o] { return run_barrier(*o); }; });
}

}  // namespace vorn_tool
