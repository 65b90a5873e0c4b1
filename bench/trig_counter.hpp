// The benchmark executable defines sin, cos and sincos itself (trig_counter.cpp).
// The shared library reaches libm through its PLT, so its calls land in these
// definitions, which forward to libm's and, while recording, count the calls
// and keep their arguments.  Replaying the recorded arguments through libm
// directly times the trigonometry a call cannot avoid: its floor.
#ifndef VORN_BENCH_TRIG_COUNTER_HPP
#define VORN_BENCH_TRIG_COUNTER_HPP

#include <cstddef>
#include <vector>

namespace vorn_bench {

// Arguments of the trigonometric calls made while recording, by function.
struct trig_record {
    std::vector<double> sin_args, cos_args, sincos_args;
    [[nodiscard]] std::size_t calls() const { return sin_args.size() + cos_args.size() + sincos_args.size(); }
};

void start_recording();
trig_record stop_recording();

// Makes every recorded call again, through libm itself or through the
// interposed definitions (as the library's calls go while it is timed);
// returns a value that depends on every result, so that no call is dropped.
double replay(const trig_record &record);
double replay_through_hooks(const trig_record &record);

}  // namespace vorn_bench

#endif  // VORN_BENCH_TRIG_COUNTER_HPP
