// Heap exhaustion at every request of every C entry: the interposed allocator
// of heap_counter.cpp refuses the first, then the second, ... heap request of
// a call until the call makes no more requests than were allowed.  At each
// refusal the entry must return VORN_STATUS_NO_MEMORY with the allocation
// routine's diagnostic as message (the byte count and the request site), with
// every output zero, and release all it had obtained; vorn_a2 and
// vorn_z_shift return NaN.  The last, unrefused call must give what a call
// outside any count gives.
#include "heap_counter.hpp"

#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <regex>
#include <utility>
#include <string>
#include <vector>

namespace {

using vorn_alloc::count_heap_refusing;
using vorn_alloc::heap_counts;

// Enough refusals for the largest entry (the batch over three shapes makes a
// few dozen requests); a call still failing there is a test failure.
constexpr long kMostRequests = 400;

const std::vector<double> two_bulges{1.6, 0.05, 0.25, 0.02, 0.05};
const std::vector<double> three_shapes{1.6, 0.05, 0.25, 0.02, 0.05,  // valid
                                       1.0, 0.5,  0.0,  0.0,  0.0,   // beak
                                       1.8, 0.08, 0.22, 0.02, 0.01};
constexpr int kGrid = 19;

// What one call of an entry left behind: its status, its message and every
// output it writes, flattened.
struct outcome_t {
    int status = 0;
    std::string message;
    std::vector<double> outputs;
};

// What a refused request leaves: NaN (the entries returning a value), zeroed
// outputs without a message, zeroed outputs and the diagnostic, or (the
// batch) the diagnostic in the failed output's message while the other
// outputs keep their results.
enum class failure_form { nan, zeros, zeros_and_message, batch };

struct entry_case {
    const char *name;
    failure_form form;
    std::function<outcome_t()> call;
};

// The diagnostic of the allocation routine: byte count and request site.
bool is_diagnostic(const std::string &message) {
    static const std::regex form(
        R"(^vorn_parameterization: out of memory: [0-9]+ bytes requested at [^ ]+\.(cpp|hpp|h):[0-9]+ in .+$)");
    return std::regex_search(message, form);
}

std::vector<double> bytes_as_doubles(const void *record, std::size_t size) {
    std::vector<double> values(size / sizeof(double));
    std::memcpy(values.data(), record, values.size() * sizeof(double));
    return values;
}

template <class Entry>
outcome_t shape_call(Entry entry) {
    outcome_t o;
    std::array<double, 3> out{1, 1, 1};
    std::array<char, VORN_MESSAGE_CAPACITY + 1> msg{};
    o.status = entry(two_bulges.data(), 5, 101, &out[0], &out[1], &out[2],
                     static_cast<int>(msg.size()), msg.data());
    o.message = msg.data();
    o.outputs.assign(out.begin(), out.end());
    return o;
}

template <class Entry>
outcome_t grid_call(Entry entry) {
    outcome_t o;
    std::vector<double> r(kGrid + 1, 1.0);
    std::array<char, VORN_MESSAGE_CAPACITY + 1> msg{};
    o.status = entry(two_bulges.data(), 5, kGrid, r.data() + 1, r.data(),
                     static_cast<int>(msg.size()), msg.data());
    o.message = msg.data();
    o.outputs = r;
    return o;
}

template <class Entry>
outcome_t radii_call(Entry entry) {
    outcome_t o;
    const std::array<double, 3> thetas{0.0, 1.0, 2.5};
    std::vector<double> out(6, 1.0);
    o.status = entry(two_bulges.data(), 5, thetas.data(), 3, out.data(), out.data() + 3, 0.1);
    o.outputs = out;
    return o;
}

outcome_t batch_call(int fast) {
    constexpr int n = 3;
    std::vector<int> shape_status(n, 1), grid_status(n, 1), neck_status(n, 1), found(n, 1);
    std::vector<int> observables_status(n, 1);
    std::vector<double> doubles(n * (6 + kGrid), 1.0);
    std::vector<vorn_observables_t> observables(n);
    constexpr int msg_len = VORN_MESSAGE_CAPACITY + 1;  // every shape's message whole
    std::vector<char> shape_msg(n * msg_len, 'x'), grid_msg(n * msg_len, 'x');
    std::vector<char> observables_msg(n * msg_len, 'x');
    vorn_batch_outputs_t out{};
    double *d = doubles.data();
    out.shape_status = shape_status.data();
    out.z_shift = d;
    out.r_theta_0 = d + n;
    out.r_theta_pi = d + 2 * n;
    out.shape_msg = shape_msg.data();
    out.grid_status = grid_status.data();
    out.r = d + 3 * n;
    out.grid_z_shift = d + 3 * n + n * kGrid;
    out.grid_msg = grid_msg.data();
    out.neck_status = neck_status.data();
    out.neck_found = found.data();
    out.z_neck = d + 4 * n + n * kGrid;
    out.r_neck = d + 5 * n + n * kGrid;
    out.observables_status = observables_status.data();
    out.observables = observables.data();
    out.observables_msg = observables_msg.data();
    outcome_t o;
    std::array<char, msg_len> msg{};
    const int status = vorn_compute_batch(three_shapes.data(), n, 5, nullptr, kGrid, 101, 236.0,
                                          fast, &out, msg_len, msg.data());
    // The batch itself succeeds; a refused request shows in the status of
    // the one output it failed, with the diagnostic in that output's message
    // (the neck has none); o.message names a status 6 without it.
    o.status = status;
    for (int i = 0; i < n; ++i) {
        if (neck_status[i] == VORN_STATUS_NO_MEMORY) o.status = VORN_STATUS_NO_MEMORY;
        const std::array<std::pair<int, const char *>, 3> messaged{
            {{shape_status[i], shape_msg.data()},
             {grid_status[i], grid_msg.data()},
             {observables_status[i], observables_msg.data()}}};
        for (const auto &[output_status, messages] : messaged) {
            const std::string text(messages + i * msg_len);
            if (output_status == VORN_STATUS_NO_MEMORY) {
                o.status = VORN_STATUS_NO_MEMORY;
                if (!is_diagnostic(text)) o.message = "status 6 without the diagnostic: " + text;
            }
        }
    }
    o.outputs = doubles;
    const std::vector<double> obs = bytes_as_doubles(observables.data(), n * sizeof(vorn_observables_t));
    o.outputs.insert(o.outputs.end(), obs.begin(), obs.end());
    return o;
}

template <class Record, class Entry>
outcome_t record_call(Entry entry) {
    outcome_t o;
    Record record;
    std::memset(&record, 0xff, sizeof record);
    std::array<char, VORN_MESSAGE_CAPACITY + 1> msg{};
    o.status = entry(&record, static_cast<int>(msg.size()), msg.data());
    o.message = msg.data();
    o.outputs = bytes_as_doubles(&record, sizeof record);
    return o;
}

outcome_t value_call(double (*entry)(const double *, int)) {
    outcome_t o;
    o.outputs = {entry(two_bulges.data(), 5)};
    o.status = std::isnan(o.outputs[0]) ? VORN_STATUS_NO_MEMORY : VORN_STATUS_OK;
    return o;
}

const std::vector<entry_case> &entries() {
    static const std::vector<entry_case> table{
        {"vorn_a2", failure_form::nan, [] { return value_call(vorn_a2); }},
        {"vorn_z_shift", failure_form::nan, [] { return value_call(vorn_z_shift); }},
        {"vorn_compute_rho_profile", failure_form::zeros_and_message,
         [] {
             outcome_t o;
             std::vector<double> out(3 * 7, 1.0);
             std::array<char, VORN_MESSAGE_CAPACITY + 1> msg{};
             o.status = vorn_compute_rho_profile(two_bulges.data(), 5, 7, out.data(), out.data() + 7,
                                                 out.data() + 14, static_cast<int>(msg.size()), msg.data());
             o.message = msg.data();
             o.outputs = out;
             return o;
         }},
        {"vorn_compute_radius_and_derivative_at_thetas", failure_form::zeros,
         [] { return radii_call(vorn_compute_radius_and_derivative_at_thetas); }},
        {"vorn_fast_compute_radius_and_derivative_at_thetas", failure_form::zeros,
         [] { return radii_call(vorn_fast_compute_radius_and_derivative_at_thetas); }},
        {"vorn_compute_shape", failure_form::zeros_and_message, [] { return shape_call(vorn_compute_shape); }},
        {"vorn_fast_compute_shape", failure_form::zeros_and_message, [] { return shape_call(vorn_fast_compute_shape); }},
        {"vorn_compute_radius_grid", failure_form::zeros_and_message, [] { return grid_call(vorn_compute_radius_grid); }},
        {"vorn_fast_compute_radius_grid", failure_form::zeros_and_message, [] { return grid_call(vorn_fast_compute_radius_grid); }},
        {"vorn_compute_neck", failure_form::zeros,
         [] {
             outcome_t o;
             double z = 1.0, r = 1.0;
             int found = 1;
             o.status = vorn_compute_neck(two_bulges.data(), 5, &z, &r, &found);
             o.outputs = {z, r, static_cast<double>(found)};
             return o;
         }},
        {"vorn_compute_observables", failure_form::zeros_and_message,
         [] {
             return record_call<vorn_observables_t>([](vorn_observables_t *o, int n, char *m) {
                 return vorn_compute_observables(two_bulges.data(), 5, 236.0, o, n, m);
             });
         }},
        {"vorn_compute_energy", failure_form::zeros_and_message,
         [] {
             return record_call<vorn_energy_t>([](vorn_energy_t *e, int n, char *m) {
                 return vorn_compute_energy(two_bulges.data(), 5, 92.0, 144.0, VORN_MODEL_LSD,
                                            VORN_LSD_R0, e, n, m);
             });
         }},
        {"vorn_compute_batch exact", failure_form::batch, [] { return batch_call(0); }},
        {"vorn_compute_batch fast", failure_form::batch, [] { return batch_call(1); }},
    };
    return table;
}

// Bit for bit: a record's padding and integer fields read as doubles may be NaN.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool all_zero(const std::vector<double> &values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
}

class AllocationFailure : public testing::TestWithParam<std::size_t> {};

TEST_P(AllocationFailure, EveryRefusedRequestGivesStatus6AndUnwindsCleanly) {
    const entry_case &entry = entries()[GetParam()];
    SCOPED_TRACE(entry.name);
    const outcome_t reference = entry.call();
    ASSERT_EQ(reference.status, VORN_STATUS_OK);
    long refused = 0;
    for (; refused < kMostRequests; ++refused) {
        outcome_t failed;
        const heap_counts counts = count_heap_refusing(refused, [&] { failed = entry.call(); });
        EXPECT_EQ(counts.allocations, counts.releases) << "request " << refused << " refused";
        if (counts.allocations <= refused) {
            // No request was refused: the call ran as it does outside a count.
            EXPECT_EQ(failed.status, reference.status);
            EXPECT_EQ(failed.message, reference.message);
            EXPECT_TRUE(same_bits(failed.outputs, reference.outputs));
            break;
        }
        EXPECT_EQ(failed.status, VORN_STATUS_NO_MEMORY) << "request " << refused << " refused";
        if (entry.form == failure_form::zeros_and_message) {
            EXPECT_TRUE(is_diagnostic(failed.message)) << failed.message;
        }
        if (entry.form == failure_form::batch) {
            EXPECT_EQ(failed.message, "");
        }
        if (entry.form == failure_form::zeros || entry.form == failure_form::zeros_and_message) {
            EXPECT_TRUE(all_zero(failed.outputs)) << "request " << refused << " refused";
        }
    }
    EXPECT_GT(refused, 0) << "the entry made no heap request";
    EXPECT_LT(refused, kMostRequests);
}

INSTANTIATE_TEST_SUITE_P(CEntries, AllocationFailure, testing::Range<std::size_t>(0, 14),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             std::string name = entries()[info.param].name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The C++ core API: a failed request throws out_of_memory_t, a std::bad_alloc
// whose text names the request; the arrays already obtained are released.
TEST(AllocationFailureCore, ShapePipelineThrowsOutOfMemoryAndReleasesItsGrid) {
    namespace vp = vorn_parameterization_mod;
    for (long refused = 0; refused < 3; ++refused) {
        bool thrown = false;
        std::string text;
        const heap_counts counts = count_heap_refusing(refused, [&] {
            double z = 0, top = 0, bottom = 0;
            bool ok = false;
            std::int32_t status = 0;
            std::array<char, 64> msg{};
            try {
                vp::compute_vorn_shape_s(two_bulges, 101, z, top, bottom, ok, msg, status);
            } catch (const std::bad_alloc &failure) {
                thrown = dynamic_cast<const vp::out_of_memory_t *>(&failure) != nullptr;
                text = failure.what();
            }
        });
        EXPECT_TRUE(thrown) << "grid array " << refused;
        EXPECT_TRUE(is_diagnostic(text)) << text;
        EXPECT_NE(text.find("808 bytes"), std::string::npos) << text;  // 101 doubles
        EXPECT_EQ(counts.allocations, counts.releases);
    }
}

}  // namespace
