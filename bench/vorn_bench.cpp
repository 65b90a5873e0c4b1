// Benchmarks of the eight C entries on realistic shapes (parameter vectors of
// 1, 5, 10 and 50 entries; grids and angle sets of 2, 181, 1001 and 10001
// points), each measured against its trigonometric floor.
//
// Every case first records the sin, cos and sincos calls one entry call makes
// (trig_counter.hpp).  Each benchmark iteration then times, back to back, a
// batch of entry calls, the same number of replays of the recorded calls
// through libm (the floor) and through the interposed functions (what those
// calls cost the entry while it is timed here).  Counters:
//   call_ns   time of one entry call
//   floor_ns  time of its libm trigonometry alone
//   x_floor   1 + (call - trig as timed) / floor: the entry's cost in units
//             of its floor, independent of the interposer and, since both
//             are timed in the same iteration, of the machine's speed
//   trig      sin, cos and sincos calls per entry call
// The Time column is per batch; call_ns is per call.
#include "trig_counter.hpp"

#include "vorn_parameterization.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int param_counts[] = {1, 5, 10, 50};
constexpr int grid_sizes[] = {2, 181, 1001, 10001};
// Smallest batch time, so that reading the clock costs nothing measurable.
constexpr double min_batch_seconds = 20e-6;
// Manual (entry) time each case accumulates; the wall time is about three
// times this, for the floor and the interposed replay.
constexpr double min_case_seconds = 0.15;
constexpr double pi = 3.141592653589793;

// The shapes of the benchmarks: c = 1.6 and a3 .. a6 of a two-bulge shape on
// its way to fission, then small alternating coefficients decaying like 1/k.
// Every entry accepts each of them (status 0).
std::vector<double> fission_shape(int n_params) {
    std::vector<double> p{1.6, 0.05, 0.25, 0.02, 0.05};
    for (int k = 5; k < n_params; ++k) p.push_back(0.004 * ((k + 1) % 2 ? 1.0 : -1.0) / (k - 4));
    p.resize(static_cast<std::size_t>(n_params));
    return p;
}

// One prepared call: buffers allocated, returns the status (0 for the two
// value-returning entries).
using entry_call = std::function<int()>;

struct bench_case {
    std::string name;
    entry_call call;
    // The shape whose beak-scan trigonometry the library reads from its table
    // (empty: the case does not validate a shape, or is not compared so).
    std::vector<double> untabulated_shape = {};
};

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The calls of the beak scan before its trigonometry was tabulated: for every
// term of the series that is not skipped, cos((i - 1/2) pi u_j) and
// sin(i pi u_j) at the scan's 1001 points.  Added to a case's record, they
// give the floor the entry had before, so that one run reports both ratios.
vorn_bench::trig_record untabulated_beak_scan(const std::vector<double> &p) {
    vorn_bench::trig_record calls;
    const int n = static_cast<int>(p.size());
    const long terms = std::min((n + 2L) / 2 + 1, 50L);
    auto coefficient = [&](long k) { return k - 1 <= n ? p[static_cast<std::size_t>(k - 2)] : 0.0; };
    for (long i = 1; i <= terms; ++i) {
        const double ae = i == 1 ? vorn_a2(p.data(), n) : coefficient(2 * i);
        const double ao = coefficient(2 * i + 1);
        if (std::fabs(ae) < 1e-30 && std::fabs(ao) < 1e-30) continue;
        for (int j = 0; j <= 1000; ++j) {
            const double u = j == 0 ? -0.999 : std::max(std::min(j * 0.002 - 1.0, 0.999), -0.999);
            calls.cos_args.push_back(u * (static_cast<double>(2 * i - 1) * (pi / 2)));
            calls.sin_args.push_back(static_cast<double>(i) * pi * u);
        }
    }
    return calls;
}

void append(vorn_bench::trig_record &to, const vorn_bench::trig_record &from) {
    to.sin_args.insert(to.sin_args.end(), from.sin_args.begin(), from.sin_args.end());
    to.cos_args.insert(to.cos_args.end(), from.cos_args.begin(), from.cos_args.end());
    to.sincos_args.insert(to.sincos_args.end(), from.sincos_args.begin(), from.sincos_args.end());
}

void run_case(benchmark::State &state, const entry_call &call, const vorn_bench::trig_record &trig, int batch,
              const vorn_bench::trig_record *old_trig = nullptr) {
    double entry_s = 0.0, floor_s = 0.0, hooked_s = 0.0, old_floor_s = 0.0;
    for (auto _ : state) {
        if (old_trig != nullptr) {
            const auto t_old = clock_type::now();
            for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(vorn_bench::replay(*old_trig));
            old_floor_s += seconds_since(t_old);
        }
        auto t0 = clock_type::now();
        for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(call());
        const double e = seconds_since(t0);
        t0 = clock_type::now();
        for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(vorn_bench::replay(trig));
        floor_s += seconds_since(t0);
        t0 = clock_type::now();
        for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(vorn_bench::replay_through_hooks(trig));
        hooked_s += seconds_since(t0);
        entry_s += e;
        state.SetIterationTime(e);
    }
    const double calls = static_cast<double>(state.iterations()) * batch;
    state.counters["call_ns"] = entry_s / calls * 1e9;
    state.counters["trig"] = static_cast<double>(trig.calls());
    if (trig.calls() > 0) {
        state.counters["floor_ns"] = floor_s / calls * 1e9;
        state.counters["x_floor"] = 1.0 + (entry_s - hooked_s) / floor_s;
    }
    if (old_trig != nullptr) {
        // The entry's own cost (its trigonometry at the floor's price) in
        // units of the floor before the beak scan was tabulated.
        state.counters["x_old_floor"] = (entry_s - hooked_s + floor_s) / old_floor_s;
        state.counters["old_trig"] = static_cast<double>(old_trig->calls());
    }
}

std::size_t length(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

std::string label(const char *entry, int n_params, int n = -1) {
    std::string s = std::string(entry) + "/params:" + std::to_string(n_params);
    if (n >= 0) s += "/n:" + std::to_string(n);
    return s;
}

// The shapes of the speed targets: S5, and a three-entry shape near scission.
std::vector<std::pair<std::string, std::vector<double>>> speed_shapes() {
    return {{"S5", {1.8, 0.08, 0.22, 0.02, 0.01}}, {"S3", {2.2, 0.1, 0.35}}};
}

std::vector<bench_case> all_cases() {
    std::vector<bench_case> cases;
    for (const int np : param_counts) {
        const std::vector<double> p = fission_shape(np);
        cases.push_back({label("vorn_a2", np), [p] { return vorn_a2(p.data(), static_cast<int>(p.size())) > 1e300; }});
        cases.push_back(
            {label("vorn_z_shift", np), [p] { return vorn_z_shift(p.data(), static_cast<int>(p.size())) > 1e300; }});
        cases.push_back({label("vorn_compute_neck", np), [p] {
                             double z = 0, r = 0;
                             int found = 0;
                             return vorn_compute_neck(p.data(), static_cast<int>(p.size()), &z, &r, &found);
                         }});
        cases.push_back({label("vorn_compute_observables", np), [p] {
                             vorn_observables_t o;
                             char m[VORN_MESSAGE_CAPACITY + 1];
                             return vorn_compute_observables(p.data(), static_cast<int>(p.size()), 236.0, &o,
                                                             sizeof m, m);
                         }});
    }
    for (const int np : param_counts) {
        const std::vector<double> p = fission_shape(np);
        const int n_params = static_cast<int>(p.size());
        double z_shift = 0, r0 = 0, rpi = 0;
        char msg[VORN_MESSAGE_CAPACITY + 1];
        vorn_compute_shape(p.data(), n_params, 181, &z_shift, &r0, &rpi, sizeof msg, msg);
        for (const int n : grid_sizes) {
            cases.push_back({label("vorn_compute_rho_profile", np, n),
                             [p, n_params, n, z = std::vector<double>(length(n)), rho = std::vector<double>(length(n)),
                              drho = std::vector<double>(length(n))]() mutable {
                                 char m[VORN_MESSAGE_CAPACITY + 1];
                                 return vorn_compute_rho_profile(p.data(), n_params, n, z.data(), rho.data(),
                                                                 drho.data(), sizeof m, m);
                             }});
            std::vector<double> thetas(length(n));
            for (int i = 0; i < n; ++i) thetas[static_cast<std::size_t>(i)] = i * (pi / (n - 1));
            cases.push_back({label("vorn_compute_radius_and_derivative_at_thetas", np, n),
                             [p, n_params, n, thetas, z_shift, r = std::vector<double>(length(n)),
                              dr = std::vector<double>(length(n))]() mutable {
                                 return vorn_compute_radius_and_derivative_at_thetas(
                                     p.data(), n_params, thetas.data(), n, r.data(), dr.data(), z_shift);
                             }});
            cases.push_back({label("vorn_compute_shape", np, n), [p, n_params, n] {
                                 double z = 0, a = 0, b = 0;
                                 char m[VORN_MESSAGE_CAPACITY + 1];
                                 return vorn_compute_shape(p.data(), n_params, n, &z, &a, &b, sizeof m, m);
                             }});
            cases.push_back({label("vorn_compute_radius_grid", np, n),
                             [p, n_params, n, r = std::vector<double>(length(n))]() mutable {
                                 double z = 0;
                                 char m[VORN_MESSAGE_CAPACITY + 1];
                                 return vorn_compute_radius_grid(p.data(), n_params, n, r.data(), &z, sizeof m, m);
                             }});
        }
    }
    for (const auto &[name, p] : speed_shapes()) {
        for (const int n : {181, 1001}) {
            cases.push_back({"vorn_compute_radius_grid/" + name + "/n:" + std::to_string(n),
                             [p, n, r = std::vector<double>(length(n))]() mutable {
                                 double z = 0;
                                 char m[VORN_MESSAGE_CAPACITY + 1];
                                 return vorn_compute_radius_grid(p.data(), static_cast<int>(p.size()), n, r.data(),
                                                                 &z, sizeof m, m);
                             },
                             p});
            // No fast case here: the interposed trigonometry would slow the
            // exact entry only (fast_path_bench.cpp compares the two).
        }
    }
    return cases;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static const std::vector<bench_case> cases = all_cases();
    static std::vector<vorn_bench::trig_record> records(cases.size());
    static std::vector<vorn_bench::trig_record> old_records(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const bench_case &c = cases[i];
        vorn_bench::start_recording();
        const int status = c.call();
        records[i] = vorn_bench::stop_recording();
        if (!c.untabulated_shape.empty()) {
            old_records[i] = records[i];
            append(old_records[i], untabulated_beak_scan(c.untabulated_shape));
        }
        if (status != VORN_STATUS_OK) {
            std::fprintf(stderr, "%s: status %d, the benchmark shape must be accepted\n", c.name.c_str(), status);
            return 1;
        }
        // A batch long enough to time with the clock.
        const auto t0 = clock_type::now();
        int calls = 0;
        do {
            benchmark::DoNotOptimize(c.call());
            ++calls;
        } while (seconds_since(t0) < min_batch_seconds);
        const int batch = calls;
        benchmark::RegisterBenchmark(c.name.c_str(),
                                     [i, batch](benchmark::State &state) {
                                         run_case(state, cases[i].call, records[i], batch,
                                                  cases[i].untabulated_shape.empty() ? nullptr : &old_records[i]);
                                     })
            ->UseManualTime()
            ->MinTime(min_case_seconds)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
