// Many shapes per call: the single C entries' bodies, shape after shape, so
// that every result, status and message is the one the single entry gives.
// A caller in another language pays one foreign call per batch instead of one
// per shape and output.
#include "entry_bodies.hpp"
#include "frame.hpp"
#include "vorn_parameterization_mod/message_text.hpp"

#include <vorn_parameterization.h>
#include <vorn_parameterization.hpp>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace core = vorn_parameterization_mod;
using namespace vorn_parameterization_c_api_mod;

namespace {

// Element i of an optional output array, or a scratch slot when it is absent.
template <class T>
T *slot(T *array, std::size_t i, T &scratch) noexcept {
    return array != nullptr ? array + i : &scratch;
}

char *message_slot(char *messages, std::size_t i, int msg_len) noexcept {
    return messages != nullptr && msg_len > 0 ? messages + i * static_cast<std::size_t>(msg_len)
                                              : nullptr;
}

int usable_length(int msg_len, const char *messages) noexcept {
    return messages != nullptr ? msg_len : 0;
}

struct batch_input_t {
    const double *params;
    int n_shapes;
    int stride;
    const int *n_params;
    int n_grid;
    int n_rho_grid;
    double mass_number;
    bool fast;
};

// The reason a batch cannot run, or an empty text when it can.
std::string_view refusal(const batch_input_t &in, const vorn_batch_outputs_t &out) noexcept {
    if (in.n_shapes < 0) {
        return "n_shapes must be >= 0";
    }
    if (in.stride < 0) {
        return "stride must be >= 0";
    }
    if (out.grid_status != nullptr && in.n_grid < 2) {
        return msg_n_grid;
    }
    if (out.shape_status != nullptr && in.n_rho_grid < 2) {
        return msg_n_rho_grid;
    }
    if (in.n_params != nullptr) {
        for (int i = 0; i < in.n_shapes; ++i) {
            if (in.n_params[i] < 0 || in.n_params[i] > in.stride) {
                return "n_params[i] must lie between 0 and stride";
            }
        }
    }
    return {};
}

template <class T>
void zero_array(T *array, std::size_t count) noexcept {
    if (array != nullptr && count > 0) {
        std::memset(static_cast<void *>(array), 0, count * sizeof(T));
    }
}

void zero_messages(char *messages, std::size_t count, int msg_len) noexcept {
    if (messages == nullptr) {
        return;  // a message array the caller did not ask for
    }
    for (std::size_t i = 0; i < count; ++i) {
        deliver_message({}, msg_len, message_slot(messages, i, msg_len));
    }
}

void zero_outputs(const batch_input_t &in, const vorn_batch_outputs_t &out, int msg_len) noexcept {
    const auto n = static_cast<std::size_t>(in.n_shapes > 0 ? in.n_shapes : 0);
    zero_array(out.shape_status, n);
    zero_array(out.z_shift, n);
    zero_array(out.r_theta_0, n);
    zero_array(out.r_theta_pi, n);
    zero_messages(out.shape_msg, n, msg_len);
    zero_array(out.grid_status, n);
    zero_array(out.r, in.n_grid > 0 ? n * static_cast<std::size_t>(in.n_grid) : 0);
    zero_array(out.grid_z_shift, n);
    zero_messages(out.grid_msg, n, msg_len);
    zero_array(out.neck_status, n);
    zero_array(out.neck_found, n);
    zero_array(out.z_neck, n);
    zero_array(out.r_neck, n);
    zero_array(out.observables_status, n);
    zero_array(out.observables, n);
    zero_messages(out.observables_msg, n, msg_len);
}

void run_shape(const batch_input_t &in, const vorn_batch_outputs_t &out, std::size_t i,
               int msg_len) noexcept {
    const double *p = in.params == nullptr ? nullptr : in.params + i * static_cast<std::size_t>(in.stride);
    const int n_params = in.n_params != nullptr ? in.n_params[i] : in.stride;
    double scratch = 0.0;
    if (out.shape_status != nullptr) {
        out.shape_status[i] = shape_entry(in.fast ? fast_shape : exact_shape, p, n_params,
                                          in.n_rho_grid, slot(out.z_shift, i, scratch),
                                          slot(out.r_theta_0, i, scratch),
                                          slot(out.r_theta_pi, i, scratch),
                                          usable_length(msg_len, out.shape_msg),
                                          message_slot(out.shape_msg, i, msg_len));
    }
    if (out.grid_status != nullptr) {
        const int grid_msg_len = usable_length(msg_len, out.grid_msg);
        char *grid_msg = message_slot(out.grid_msg, i, msg_len);
        double *grid_z_shift = slot(out.grid_z_shift, i, scratch);
        // Radii the caller did not ask for still need somewhere to go.
        out.grid_status[i] = unless_out_of_memory(
            [&] {
                double_array_t unused;
                double *r = out.r != nullptr
                                ? out.r + i * static_cast<std::size_t>(in.n_grid)
                                : (unused = double_array_t(static_cast<std::size_t>(in.n_grid))).data();
                return radius_grid_entry(in.fast ? fast_grid : exact_grid, p, n_params, in.n_grid,
                                         r, grid_z_shift, grid_msg_len, grid_msg);
            },
            [&] { *grid_z_shift = 0.0; }, grid_msg_len, grid_msg);
    }
    vorn_observables_t observables{};
    int observables_status = -1;
    if (out.observables_status != nullptr) {
        observables_status = vorn_compute_observables(
            p, n_params, in.mass_number, slot(out.observables, i, observables),
            usable_length(msg_len, out.observables_msg), message_slot(out.observables_msg, i, msg_len));
        out.observables_status[i] = observables_status;
    }
    if (out.neck_status != nullptr) {
        int found_scratch = 0;
        int *found = slot(out.neck_found, i, found_scratch);
        double *z_neck = slot(out.z_neck, i, scratch);
        double *r_neck = slot(out.r_neck, i, scratch);
        // The observables of a valid shape hold its neck exactly as
        // vorn_compute_neck finds it: no second search.
        if (observables_status == VORN_STATUS_OK) {
            const vorn_observables_t &o = out.observables != nullptr ? out.observables[i] : observables;
            *found = o.neck_found;
            *z_neck = o.z_neck;
            *r_neck = o.r_neck;
            out.neck_status[i] = VORN_STATUS_OK;
        } else {
            out.neck_status[i] = vorn_compute_neck(p, n_params, z_neck, r_neck, found);
        }
    }
}

int run_batch(const batch_input_t &in, const vorn_batch_outputs_t &out, int msg_len,
              std::string_view &reason) noexcept {
    reason = refusal(in, out);
    if (!reason.empty()) {
        zero_outputs(in, out, msg_len);
        return VORN_STATUS_BAD_COUNT;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(in.n_shapes); ++i) {
        run_shape(in, out, i, msg_len);
    }
    return VORN_STATUS_OK;
}

}  // namespace

void vorn_parameterization_mod::compute_vorn_batch_s(
    std::span<const double> params, std::int32_t n_shapes, std::int32_t stride,
    std::span<const std::int32_t> n_params, std::int32_t n_grid, std::int32_t n_rho_grid,
    double mass_number, bool fast, const vorn_batch_outputs_t &outputs, std::int32_t msg_len,
    std::int32_t &status, std::span<char> error_msg) noexcept {
    namespace detail = vorn_parameterization_mod::detail;
    batch_input_t in{params.data(), n_shapes, stride, n_params.empty() ? nullptr : n_params.data(),
                     n_grid, n_rho_grid, mass_number, fast};
    detail::fill_blanks(error_msg);
    // Never read past the caller's spans.
    const std::size_t needed = n_shapes > 0 && stride > 0
                                   ? static_cast<std::size_t>(n_shapes) * static_cast<std::size_t>(stride)
                                   : 0;
    if (params.size() < needed || (!n_params.empty() && n_params.size() < static_cast<std::size_t>(
                                                           n_shapes > 0 ? n_shapes : 0))) {
        in.n_params = nullptr;
        zero_outputs(in, outputs, msg_len);
        status = VORN_STATUS_BAD_COUNT;
        detail::assign_message(error_msg, "params or n_params shorter than n_shapes vectors");
        return;
    }
    std::string_view reason;
    status = run_batch(in, outputs, msg_len, reason);
    detail::assign_message(error_msg, reason);
}

extern "C" VORN_API int vorn_compute_batch(const double *params, int n_shapes, int stride,
                                           const int *n_params, int n_grid, int n_rho_grid,
                                           double mass_number, int fast,
                                           const vorn_batch_outputs_t *outputs, int msg_len,
                                           char *msg) {
    const vorn_batch_outputs_t none{};
    const vorn_batch_outputs_t &out = outputs != nullptr ? *outputs : none;
    const batch_input_t in{params, n_shapes, stride, n_params, n_grid, n_rho_grid, mass_number,
                           fast != 0};
    std::string_view reason;
    const int status = run_batch(in, out, msg_len, reason);
    deliver_message(reason, msg_len, msg);
    return status;
}
