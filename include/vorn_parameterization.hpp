// C++ interface of libvorn_parameterization for callers that link the core
// directly.  Everything lives in namespace vorn_parameterization_mod.
//
// Argument conventions:
//   - an array of doubles with its length is std::span<const double> (in) or
//     std::span<double> (out);
//   - error_msg is a fixed-length, blank-padded text: std::span<char> of the
//     caller's length L, never NUL-terminated.  It is blank-filled on entry and
//     a message stores its first L characters, the rest staying blank;
//   - an optional output is a pointer (nullptr: not written, and the work only
//     it needs is skipped); an optional input is std::optional<std::int32_t>.
//
// No procedure keeps state between calls or writes to a stream.  The only
// exception is heap exhaustion: a procedure declared without noexcept then
// throws out_of_memory_t (a std::bad_alloc whose what() names the request site
// and the byte count), releasing everything it holds; the C entries turn it
// into VORN_STATUS_NO_MEMORY.
#ifndef VORN_PARAMETERIZATION_HPP
#define VORN_PARAMETERIZATION_HPP

#if __cplusplus < 202002L
#error "vorn_parameterization.hpp needs C++20: link vorn_parameterization::cpp (CMake) or use the pkg-config package vorn_parameterization-cpp"
#endif

#include "vorn_parameterization.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>

namespace vorn_parameterization_mod {

// ---------------------------------------------------------------------------
// Parameter vector and derived coefficients
// ---------------------------------------------------------------------------

// Volume-conserving a2: sum over d = 2..50 of (-1)^d a_(2d) / (2d - 1).
VORN_API double compute_vorn_a2_f(std::span<const double> params) noexcept;

// Coefficient a_k of the vector (a2 derived, a1 and absent entries 0).
VORN_API double get_vorn_coefficient_f(std::span<const double> params, std::int32_t k) noexcept;

// Shift along z that puts the centre of mass at the origin.
VORN_API double compute_vorn_z_shift_f(std::span<const double> params) noexcept;

// ---------------------------------------------------------------------------
// Profile function and local radius
// ---------------------------------------------------------------------------

// f(u) = 1 - u^2 - sum [a_(2i) cos((i - 1/2) pi u) + a_(2i+1) sin(i pi u)],
// with f'(u) and f''(u) when asked for.  u is not restricted to [-1, 1].
VORN_API void compute_vorn_f_and_derivatives_s(std::span<const double> params, double u, double &f,
                                               double *df_du = nullptr,
                                               double *d2f_du2 = nullptr) noexcept;

// rho(z) = sqrt(f(u)/c), u = (z - z_shift)/c, and drho/dz when asked for;
// zero outside the shape.
VORN_API void compute_rho_at_z_s(std::span<const double> params, double z, double z_shift,
                                 double &rho, double *drho_dz = nullptr) noexcept;

// ---------------------------------------------------------------------------
// Shape record and spherical radius
// ---------------------------------------------------------------------------

// Largest number of parameters a shape record keeps.
inline constexpr std::int32_t vorn_shape_capacity = 50;

// Plain value record of one shape; owns no storage.
struct vorn_shape_t {
    std::int32_t n_params = 0;                          // meaningful entries, 0..50
    std::array<double, vorn_shape_capacity> params{};   // entries past n_params are 0
    double z_shift = 0.0;                               // z of the profile centre u = 0
};

// Record of the first min(size, 50) parameters and the shift.
VORN_API vorn_shape_t make_vorn_shape_f(std::span<const double> params, double z_shift) noexcept;

// R(theta) about the origin and dR/dtheta, from cos(theta).
VORN_API void compute_vorn_radius_and_derivative_s(const vorn_shape_t &shape, double cos_theta,
                                                   double &r, double &dr_dtheta) noexcept;

// R(theta) from cos(theta) for the vector centred at z_shift.
VORN_API void compute_radius_vorn_with_zshift_s(std::span<const double> params, double cos_theta,
                                                double z_shift, double &r) noexcept;

// R(theta) from the angle itself.
VORN_API void compute_radius_at_theta_s(std::span<const double> params, double theta,
                                        double z_shift, double &r) noexcept;

// R and dR/dtheta at every angle of thetas.  Only as many angles are processed
// as r and dr_dtheta can hold.
VORN_API void compute_vorn_radius_and_derivative_at_thetas_s(std::span<const double> params,
                                                             std::span<const double> thetas,
                                                             double z_shift, std::span<double> r,
                                                             std::span<double> dr_dtheta) noexcept;

// ---------------------------------------------------------------------------
// Owned arrays and the rho(z) grid
// ---------------------------------------------------------------------------

// Where a heap request was made, for the out-of-memory diagnostic.  The
// default arguments capture the caller's position (GCC and Clang builtins, so
// that it works with every standard library the library is built against).
struct request_site_t {
    const char *file;
    unsigned line;
    const char *function;
    static constexpr request_site_t here(const char *file = __builtin_FILE(),
                                         unsigned line = __builtin_LINE(),
                                         const char *function = __builtin_FUNCTION()) noexcept {
        return {file, line, function};
    }
};

// Heap exhaustion: thrown by every procedure that allocates.  what() is one
// line, "vorn_parameterization: out of memory: <bytes> bytes requested at
// <file>:<line> in <function>", cut to VORN_MESSAGE_CAPACITY characters.
class VORN_API out_of_memory_t : public std::bad_alloc {
public:
    out_of_memory_t(std::size_t bytes, request_site_t where) noexcept;
    [[nodiscard]] const char *what() const noexcept override;

private:
    std::array<char, VORN_MESSAGE_CAPACITY + 1> text_{};
};

// Heap array of doubles with value semantics.  "Absent" (default) is distinct
// from "present with 0 elements".  Storage comes from the library's single
// allocation routine, which throws out_of_memory_t on exhaustion.
class VORN_API double_array_t {
public:
    double_array_t() noexcept = default;
    // A present array of n zeros; `where` names the request in the diagnostic.
    explicit double_array_t(std::size_t n,
                            request_site_t where = request_site_t::here());
    double_array_t(const double_array_t &other);
    double_array_t(double_array_t &&other) noexcept;
    double_array_t &operator=(const double_array_t &other);
    double_array_t &operator=(double_array_t &&other) noexcept;
    ~double_array_t();

    // Back to absent, releasing the storage.
    void release() noexcept;

    [[nodiscard]] bool present() const noexcept { return present_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] double *data() noexcept { return data_; }
    [[nodiscard]] const double *data() const noexcept { return data_; }
    [[nodiscard]] std::span<double> span() noexcept { return {data_, size_}; }
    [[nodiscard]] std::span<const double> span() const noexcept { return {data_, size_}; }
    double &operator[](std::size_t i) noexcept { return data_[i]; }
    const double &operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    double *data_ = nullptr;
    std::size_t size_ = 0;
    bool present_ = false;
};

// Profile sampled at n equally spaced points of [-c, c] (points 0..n-1 here).
struct rho_z_grid_t {
    std::int32_t n = 0;        // count the record was filled for
    double_array_t z;          // axis coordinate of each point
    double_array_t rho;        // rho at each point
    double_array_t drho_dz;    // drho/dz at each point
    double z_min = 0.0;        // lower end of the sampled interval
    double z_max = 0.0;        // upper end of the sampled interval
    bool initialized = false;  // true once filled successfully
};

// Fills grid from params on n points.  status 0, or 3 (empty vector, c <= 1e-10).
VORN_API void compute_rho_z_grid_s(std::span<const double> params, std::int32_t n,
                                   rho_z_grid_t &grid, std::int32_t &status,
                                   std::span<char> error_msg);

// ---------------------------------------------------------------------------
// Validation, star convexity, pipeline, neck, radius grid
// ---------------------------------------------------------------------------

// Initialization, interior positivity and beak checks.  status 0, 1 or 4.
VORN_API void validate_rho_grid_s(const rho_z_grid_t &grid, std::span<const double> params,
                                  bool &is_valid, std::int32_t &status,
                                  std::span<char> error_msg) noexcept;

// Largest (z_i + s) drho_dz_i - rho_i over the interior points.
VORN_API double star_convexity_measure_f(const rho_z_grid_t &grid, double s) noexcept;

// Midpoint of the golden-section search of the measure on [-2c, 2c].
VORN_API double golden_section_shift_f(double c, const rho_z_grid_t &grid) noexcept;

// Shift that makes the grid star-convex about the origin, and the verdict.
VORN_API void check_star_convexity_s(std::span<const double> params, const rho_z_grid_t &grid,
                                     double &star_shift, bool &is_star_convex,
                                     std::span<char> error_msg) noexcept;

// Best total shift and its measure, without acceptance rules.
VORN_API void compute_vorn_star_convexity_optimum_s(std::span<const double> params,
                                                    std::int32_t n_rho_grid,
                                                    double &optimal_shift,
                                                    double &optimal_measure, bool &found,
                                                    std::int32_t &status);

// Grid, validation, centre-of-mass and star-convexity shifts.  status 0 to 4.
VORN_API void compute_vorn_shape_s(std::span<const double> params, std::int32_t n_rho_grid,
                                   double &z_shift, double &r_theta_0, double &r_theta_pi,
                                   bool &is_star_convex, std::span<char> error_msg,
                                   std::int32_t &status);

// Neck between the two highest bulges; n_rho_grid defaults to 1001, floor 101.
VORN_API void compute_vorn_neck_s(std::span<const double> params, double &z_neck, double &r_neck,
                                  bool &neck_found,
                                  std::optional<std::int32_t> n_rho_grid = std::nullopt);

// R(theta_i) on n_grid angles from 0 to pi for the star-convex placement.
// n_rho_grid defaults to n_grid (floor 100 when given).  Only as many radii
// are written as r can hold.
VORN_API void compute_vorn_radius_grid_s(std::span<const double> params, std::int32_t n_grid,
                                         std::span<double> r, double &z_shift,
                                         bool &is_star_convex, std::span<char> error_msg,
                                         std::optional<std::int32_t> n_rho_grid = std::nullopt,
                                         std::int32_t *status = nullptr);

// ---------------------------------------------------------------------------
// Fission observables
// ---------------------------------------------------------------------------

using vorn_observables_t = ::vorn_observables_t;

// Volume, centre of mass, Q_1..Q_6 and the fragment split at the neck of a
// shape that passes validation.  status 0, or 1, 3, 4 with the message of the
// failed check; status 3 also for a mass_number that is not finite or not > 0
// (checked first); observables is all zeros after a failure.
VORN_API void compute_vorn_observables_s(std::span<const double> params, double mass_number,
                                         vorn_observables_t &observables, std::int32_t &status,
                                         std::span<char> error_msg);

// ---------------------------------------------------------------------------
// Version
// ---------------------------------------------------------------------------

// Version of the library loaded at run time (the VORN_PARAMETERIZATION_VERSION_*
// macros give the version a caller was compiled against).
VORN_API void get_vorn_library_version_s(std::int32_t &major, std::int32_t &minor,
                                         std::int32_t &patch) noexcept;

// ---------------------------------------------------------------------------
// Liquid-drop shape functionals and deformation energy
// ---------------------------------------------------------------------------

// Surface, Coulomb and curvature functionals of the shape, each relative to
// the sphere of equal volume (1 for the sphere).
struct vorn_shape_functionals_t {
    double b_surface = 0.0;    // S / (4 pi R0^2)
    double b_coulomb = 0.0;    // E_C / E_C(sphere), uniform charge
    double b_curvature = 0.0;  // closed integral of (1/R_1 + 1/R_2) dS / (8 pi R0)
};

// B_s, B_c and B_k of a shape that passes validation.  status 0, or 1, 3, 4
// with the message of the failed check, or 3 when the quadrature does not
// converge for the shape (far flatter or more elongated than fission shapes);
// functionals is all zeros after a failure.
VORN_API void compute_vorn_shape_functionals_s(std::span<const double> params,
                                               vorn_shape_functionals_t &functionals,
                                               std::int32_t &status,
                                               std::span<char> error_msg);

using vorn_energy_t = ::vorn_energy_t;

// Deformation energy of the model (VORN_MODEL_LSD, VORN_MODEL_MS) for a
// nucleus of `protons` and `neutrons` with radius constant r0 (fm), and the
// shape's observables in physical units.  status 0; 3 when protons, neutrons
// or r0 is not finite or not > 0 or the model is unknown; otherwise 1, 3 or 4
// with the validation's message.  energy is all zeros after a failure.
VORN_API void compute_vorn_energy_s(std::span<const double> params, double protons,
                                    double neutrons, std::int32_t model, double r0,
                                    vorn_energy_t &energy, std::int32_t &status,
                                    std::span<char> error_msg);

// ---------------------------------------------------------------------------
// Collective inertia (docs/physics.md)
// ---------------------------------------------------------------------------

// Most coordinates one inertia tensor takes: every entry the series reads.
inline constexpr std::size_t vorn_inertia_coordinate_capacity = 100;

// Werner-Wheeler (irrotational, incompressible flow) mass tensor of the
// coordinates named by `coordinates`, indices into params (0: c, 1: a3,
// 2: a4, ...; a2 follows from volume conservation and the centre of mass
// stays at the origin).  inertia receives the n x n tensor row by row in
// units of M R0^2 (M the nucleus' mass), inertia_hbar2_mev the same in
// hbar^2/MeV for mass_number nucleons of radius constant r0 (fm), with
// M = A u (atomic mass units); an empty inertia_hbar2_mev is not written.
// status 0; 3 when mass_number or r0 is not finite and > 0 or out of bounds
// (A <= 2e6, r0 in 1e-3..1e3 fm), the coordinates are not distinct indices of
// entries, inertia holds fewer than n^2 values, or the quadrature does not
// converge; otherwise 1, 3 or 4 with the validation's message.  Both arrays
// are all zeros after a failure.
VORN_API void compute_vorn_inertia_s(std::span<const double> params,
                                     std::span<const std::int32_t> coordinates, double mass_number,
                                     double r0, std::span<double> inertia,
                                     std::span<double> inertia_hbar2_mev, std::int32_t &status,
                                     std::span<char> error_msg) noexcept;

// hbar^2/MeV per M R0^2 for A nucleons: A u c^2 (r0 A^(1/3))^2 / (hbar c)^2,
// u c^2 = 931.49410242 MeV, hbar c = 197.3269804 MeV fm (CODATA 2018).
VORN_API double compute_vorn_inertia_unit_f(double mass_number, double r0) noexcept;

// ---------------------------------------------------------------------------
// Opt-in fast path (docs/fast_path.md)
// ---------------------------------------------------------------------------
// The shape placement, the radius grid and R(theta) with the profile series
// summed by angle addition and several angles or points at once.  Statuses
// and messages are those of the exact procedures; radii agree with theirs to
// 1e-13 relative, not to the bit.

// Kernel of the fast path: the best one the processor runs (AVX2 with FMA and
// glibc's vector math, else portable), or the portable one whatever the
// processor.
enum class fast_kernel_t : std::int32_t { automatic = 0, portable = 1 };

// "avx2-fma" or "portable": the kernel a choice runs on this processor.
VORN_API const char *fast_kernel_name_f(fast_kernel_t kernel = fast_kernel_t::automatic) noexcept;

// compute_vorn_shape_s on the fast path.
VORN_API void compute_vorn_fast_shape_s(std::span<const double> params, std::int32_t n_rho_grid,
                                        double &z_shift, double &r_theta_0, double &r_theta_pi,
                                        bool &is_star_convex, std::span<char> error_msg,
                                        std::int32_t &status,
                                        fast_kernel_t kernel = fast_kernel_t::automatic);

// compute_vorn_radius_and_derivative_at_thetas_s on the fast path.
VORN_API void compute_vorn_fast_radius_and_derivative_at_thetas_s(
    std::span<const double> params, std::span<const double> thetas, double z_shift,
    std::span<double> r, std::span<double> dr_dtheta,
    fast_kernel_t kernel = fast_kernel_t::automatic);

// compute_vorn_radius_grid_s on the fast path.
VORN_API void compute_vorn_fast_radius_grid_s(std::span<const double> params, std::int32_t n_grid,
                                              std::span<double> r, double &z_shift,
                                              bool &is_star_convex, std::span<char> error_msg,
                                              std::optional<std::int32_t> n_rho_grid = std::nullopt,
                                              std::int32_t *status = nullptr,
                                              fast_kernel_t kernel = fast_kernel_t::automatic);

// ---------------------------------------------------------------------------
// Many shapes per call
// ---------------------------------------------------------------------------

using vorn_batch_outputs_t = ::vorn_batch_outputs_t;

// vorn_compute_batch for C++ callers: shape i is params[i*stride ...] with
// n_params[i] entries (n_params empty: stride each).  status 0, or 5 with
// the reason in error_msg (blank-padded) and every output zeroed.
VORN_API void compute_vorn_batch_s(std::span<const double> params, std::int32_t n_shapes,
                                   std::int32_t stride, std::span<const std::int32_t> n_params,
                                   std::int32_t n_grid, std::int32_t n_rho_grid,
                                   double mass_number, bool fast,
                                   const vorn_batch_outputs_t &outputs, std::int32_t msg_len,
                                   std::int32_t &status, std::span<char> error_msg) noexcept;

}  // namespace vorn_parameterization_mod

#endif  // VORN_PARAMETERIZATION_HPP
