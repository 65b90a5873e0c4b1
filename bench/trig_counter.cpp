// Interposed sin, cos and sincos: forward to the next definition in lookup
// order (libm's) and record their arguments while recording is on.  Built
// with -fno-builtin so that the compiler keeps these as plain functions.
#include "trig_counter.hpp"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorn_bench {

namespace {

using unary_fn = double (*)(double);
using sincos_fn = void (*)(double, double *, double *);

template <class F>
F next_definition(const char *name) {
    void *p = dlsym(RTLD_NEXT, name);
    if (p == nullptr) {
        std::fprintf(stderr, "vorn_bench: no libm definition of %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(p);
}

struct libm_functions {
    unary_fn sin = next_definition<unary_fn>("sin");
    unary_fn cos = next_definition<unary_fn>("cos");
    sincos_fn sincos = next_definition<sincos_fn>("sincos");
};

// Resolved on first use, whatever the order of static initialization.
const libm_functions &libm() {
    static const libm_functions f;
    return f;
}

bool recording = false;
trig_record current;

}  // namespace

void start_recording() {
    current = trig_record{};
    recording = true;
}

trig_record stop_recording() {
    recording = false;
    return std::move(current);
}

namespace {

template <class Sin, class Cos, class SinCos>
double replay_with(const trig_record &record, Sin sin_f, Cos cos_f, SinCos sincos_f) {
    double acc = 0.0;
    for (const double x : record.sin_args) acc += sin_f(x);
    for (const double x : record.cos_args) acc += cos_f(x);
    for (const double x : record.sincos_args) {
        double s, c;
        sincos_f(x, &s, &c);
        acc += s + c;
    }
    return acc;
}

}  // namespace

double replay(const trig_record &record) {
    const libm_functions &f = libm();
    return replay_with(record, f.sin, f.cos, f.sincos);
}

double replay_through_hooks(const trig_record &record) {
    return replay_with(record, ::sin, ::cos, ::sincos);
}

}  // namespace vorn_bench

extern "C" {

double sin(double x) noexcept {
    if (vorn_bench::recording) vorn_bench::current.sin_args.push_back(x);
    return vorn_bench::libm().sin(x);
}

double cos(double x) noexcept {
    if (vorn_bench::recording) vorn_bench::current.cos_args.push_back(x);
    return vorn_bench::libm().cos(x);
}

void sincos(double x, double *s, double *c) noexcept {
    if (vorn_bench::recording) vorn_bench::current.sincos_args.push_back(x);
    vorn_bench::libm().sincos(x, s, c);
}

}  // extern "C"
