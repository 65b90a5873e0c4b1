/*
 * libvorn_parameterization: axially symmetric nuclear shapes for fission studies.
 *
 * A shape is a parameter vector (c, a3, a4, ...): the elongation c followed by
 * the deformation coefficients.  Lengths are in units of R0 (the radius of the
 * sphere of equal volume), angles in radians measured from the +z axis.
 *
 * Conventions shared by every entry:
 *   - counts are C int; a count <= 0 stands for an empty array and the array
 *     is then never touched (a null pointer is fine);
 *   - outputs are zeroed on entry, and a nonzero status leaves them all zero;
 *   - msg/msg_len: on return msg holds a NUL-terminated text of at most
 *     msg_len - 1 characters; with msg_len <= 0 nothing is written and msg may
 *     be NULL.  257 bytes always receive a message whole;
 *   - no global state: any entry may run concurrently with any other on
 *     distinct output buffers;
 *   - heap exhaustion never ends the process: the entry releases what it
 *     holds and returns VORN_STATUS_NO_MEMORY with every output zero and msg
 *     "vorn_parameterization: out of memory: <bytes> bytes requested at
 *     <file>:<line> in <function>"; vorn_a2 and vorn_z_shift return NaN.
 *
 * Plain C99; safe to include from C++.
 */
#ifndef VORN_PARAMETERIZATION_H
#define VORN_PARAMETERIZATION_H

#define VORN_PARAMETERIZATION_VERSION_MAJOR 1
#define VORN_PARAMETERIZATION_VERSION_MINOR 2
#define VORN_PARAMETERIZATION_VERSION_PATCH 0
#define VORN_PARAMETERIZATION_VERSION_STRING "1.2.0"

#if defined(_WIN32)
#  define VORN_API
#elif defined(__GNUC__) || defined(__clang__)
#  define VORN_API __attribute__((visibility("default")))
#else
#  define VORN_API
#endif

/* Status codes returned by the int-valued entries. */
#define VORN_STATUS_OK 0               /* success */
#define VORN_STATUS_INVALID_GRID 1     /* rho(z) grid not filled, or rho <= 1e-12 inside */
#define VORN_STATUS_NOT_STAR_CONVEX 2  /* no shift makes the shape star-convex */
#define VORN_STATUS_INVALID_PARAMS 3   /* empty parameter vector, or c <= 1e-10 */
#define VORN_STATUS_BEAK 4             /* too close to the beak singularity */
#define VORN_STATUS_BAD_COUNT 5        /* a count argument below its minimum */
#define VORN_STATUS_NO_MEMORY 6        /* a heap request failed; msg names its site and size */

/* Longest message any entry produces, without the terminator. */
#define VORN_MESSAGE_CAPACITY 256

#ifdef __cplusplus
extern "C" {
#endif

/* Volume-conserving coefficient a2 of the shape (NaN on heap exhaustion). */
VORN_API double vorn_a2(const double *params, int n_params);

/* Shift along z that puts the centre of mass at the origin (NaN on heap
 * exhaustion). */
VORN_API double vorn_z_shift(const double *params, int n_params);

/* rho(z) and drho/dz at n_z equally spaced z from tip to tip, centre of mass at
 * z = 0.  Status 0, 3 (empty vector or c <= 1e-10) or 5 (n_z < 2). */
VORN_API int vorn_compute_rho_profile(const double *params, int n_params, int n_z,
                                      double *z, double *rho, double *drho_dz,
                                      int msg_len, char *msg);

/* R(theta) and dR/dtheta about the origin for the shape centred at z_shift.
 * Status 0, or 5 when n_thetas < 1 (then nothing is written). */
VORN_API int vorn_compute_radius_and_derivative_at_thetas(const double *params, int n_params,
                                                          const double *thetas, int n_thetas,
                                                          double *r, double *dr_dtheta,
                                                          double z_shift);

/* Validates the shape and finds the total shift that makes it star-convex
 * about the origin; r_theta_0 and r_theta_pi are the tip distances.
 * Status 0 to 5. */
VORN_API int vorn_compute_shape(const double *params, int n_params, int n_rho_grid,
                                double *z_shift, double *r_theta_0, double *r_theta_pi,
                                int msg_len, char *msg);

/* Neck between the two highest bulges (centre of mass at z = 0).
 * *neck_found is 1 when there is one.  Status 0 or 3. */
VORN_API int vorn_compute_neck(const double *params, int n_params,
                               double *z_neck, double *r_neck, int *neck_found);

/* R(theta_i) at theta_i = i*pi/(n_grid - 1), i = 0 .. n_grid - 1, for the
 * star-convex placement of the shape; *z_shift receives that placement.
 * Status 0 to 5. */
VORN_API int vorn_compute_radius_grid(const double *params, int n_params, int n_grid,
                                      double *r, double *z_shift,
                                      int msg_len, char *msg);

/* Observables of a shape that passes validation, with uniform density, lengths
 * in R0, about its centre of mass (the shape placed with u = (z - z_shift)/c
 * and the centre-of-mass z_shift).  Every field is 0 after a failure. */
typedef struct vorn_observables_t {
    double volume;            /* 4 pi/3 for every valid shape */
    double z_center_of_mass;  /* 0 up to quadrature error */
    double q[6];              /* Q_l = integral of r^l P_l(cos theta) dV, l = 1..6 */
    int neck_found;           /* 1 when the shape has a neck; the split below needs it */
    double z_neck;            /* neck position (as vorn_compute_neck) */
    double r_neck;            /* neck radius */
    double volume_left;       /* volume below z_neck */
    double volume_right;      /* volume above z_neck */
    double fraction_left;     /* volume_left / volume */
    double fraction_right;    /* volume_right / volume */
    double mass_left;         /* mass_number * fraction_left */
    double mass_right;        /* mass_number * fraction_right */
    double z_left;            /* centre of mass of the lower fragment */
    double z_right;           /* centre of mass of the upper fragment */
    double r12;               /* z_right - z_left */
} vorn_observables_t;

/* Volume, centre of mass, multipole moments Q_1..Q_6 and, when the shape has
 * a neck, its split into two fragments (mass numbers for a nucleus of
 * mass_number nucleons).  Status 0, 1, 3 or 4 with the validation's message;
 * status 3 also when mass_number is not finite or not > 0 ("Mass number must
 * be finite and positive, got: ...", checked before the shape). */
VORN_API int vorn_compute_observables(const double *params, int n_params, double mass_number,
                                      vorn_observables_t *observables, int msg_len, char *msg);

/* Liquid-drop models of vorn_compute_energy (docs/physics.md cites every
 * constant):
 *   VORN_MODEL_LSD  Lublin-Strasbourg drop, K. Pomorski and J. Dudek,
 *                   Phys. Rev. C 67, 044316 (2003): surface, curvature and
 *                   Coulomb terms, r0 = 1.21725 fm;
 *   VORN_MODEL_MS   W. D. Myers and W. J. Swiatecki, Ark. Fys. 36, 343
 *                   (1967): surface and Coulomb terms, r0 = 1.2249 fm. */
#define VORN_MODEL_LSD 0
#define VORN_MODEL_MS 1
/* The radius constants of the two models, in fm (pass one as r0, or your own). */
#define VORN_LSD_R0 1.21725
#define VORN_MS_R0 1.2249

/* Liquid-drop deformation energy of a nucleus of Z protons and N neutrons in
 * the shape, and the shape's observables in physical units.  Mass-weighted
 * moments of uniform density; lengths in fm with R0 = r0 A^(1/3), each such
 * field named with _fm.  Every field is 0 after a failure. */
typedef struct vorn_energy_t {
    double b_surface;           /* S / S(sphere) */
    double b_coulomb;           /* E_C / E_C(sphere) */
    double b_curvature;         /* curvature integral / that of the sphere */
    double e_surface_sphere;    /* E_s^0 of the model, MeV */
    double e_coulomb_sphere;    /* E_c^0 of the model, MeV */
    double e_curvature_sphere;  /* E_k^0 of the model, MeV (0: no curvature term) */
    double e_surface;           /* E_s^0 (B_s - 1), MeV */
    double e_coulomb;           /* E_c^0 (B_c - 1), MeV */
    double e_curvature;         /* E_k^0 (B_k - 1), MeV */
    double e_deformation;       /* their sum: energy relative to the sphere, MeV */
    double mass_number;         /* A = Z + N */
    double r0_fm;               /* radius constant used, fm */
    double radius_fm;           /* R0 = r0 A^(1/3), fm */
    double q20;                 /* <2z^2 - x^2 - y^2> = 2<r^2 P_2>, barn */
    double q30;                 /* <r^3 P_3>, b^(3/2); < 0 for split fragments with the heavy one at +z */
    double q40;                 /* <r^4 P_4>, b^2 */
    double beta2;               /* beta_l = sqrt(4 pi (2l + 1)) <r^l P_l> / (3 A R0^l) */
    double beta3;
    double beta4;
    int neck_found;             /* 1 when the shape has a neck; the fields below need it */
    int heavy_side;             /* +1: heavy fragment at +z, -1: at -z, 0: no neck */
    double a_heavy;             /* nucleons of the heavy fragment (>= a_light) */
    double a_light;             /* nucleons of the light fragment */
    double z_heavy;             /* protons of the heavy fragment (uniform charge) */
    double z_light;             /* protons of the light fragment */
    double r12_fm;              /* distance of the fragments' centres of mass, fm */
    double r_neck_fm;           /* neck radius, fm */
    double z_neck_fm;           /* neck position from the centre of mass, fm */
} vorn_energy_t;

/* E_def = E_s^0 (B_s - 1) + E_c^0 (B_c - 1) + E_k^0 (B_k - 1) of the model
 * (VORN_MODEL_LSD or VORN_MODEL_MS) for protons Z and neutrons N with radius
 * constant r0 in fm (VORN_LSD_R0, VORN_MS_R0 or another).  Status 0; 3 when Z,
 * N or r0 is not finite or not > 0, Z or N exceeds 1e6, r0 lies outside
 * 1e-3..1e3 fm (where outputs would overflow), or the model is unknown
 * (checked before the shape); otherwise 1, 3 or 4 with the validation's
 * message, or 3 ("Shape functionals do not converge ...") for a valid shape
 * too flat, elongated or sharp for the quadrature (a spheroid with c below
 * about 0.05). */
VORN_API int vorn_compute_energy(const double *params, int n_params, double protons,
                                 double neutrons, int model, double r0,
                                 vorn_energy_t *energy, int msg_len, char *msg);

/* Werner-Wheeler collective inertia (irrotational, incompressible flow; K. T.
 * R. Davies, A. J. Sierk and J. R. Nix, Phys. Rev. C 13, 2385 (1976)) of the
 * shape coordinates coordinates[0 .. n_coordinates - 1], indices into params
 * (0: c, 1: a3, 2: a4, ...; a2 follows from volume conservation and the
 * centre of mass stays at the origin).  inertia receives the symmetric
 * n_coordinates x n_coordinates tensor row by row in units of M R0^2 (M the
 * nucleus' mass); inertia_hbar2_mev the same in hbar^2/MeV for a nucleus of
 * mass_number nucleons with radius constant r0 in fm (R0 = r0 A^(1/3),
 * M = A atomic mass units), or NULL.  Status 0; 5 when n_coordinates < 1;
 * 3 when mass_number or r0 is not finite and > 0 or beyond its bound
 * (A <= 2e6, r0 in 1e-3..1e3 fm), the coordinates are not distinct indices
 * of entries of the vector, or the quadrature does not converge; otherwise
 * 1, 3 or 4 with the validation's message. */
VORN_API int vorn_compute_inertia(const double *params, int n_params, const int *coordinates,
                                  int n_coordinates, double mass_number, double r0,
                                  double *inertia, double *inertia_hbar2_mev,
                                  int msg_len, char *msg);

/* Version of the library loaded at run time, which may differ from the
 * VORN_PARAMETERIZATION_VERSION_* macros the caller was compiled with: a
 * program built against major version M should refuse a library whose major
 * differs.  Writes each part whose pointer is not NULL; status 0 always. */
VORN_API int vorn_library_version(int *major, int *minor, int *patch);

/* Opt-in fast path (docs/fast_path.md).  The same arguments, statuses and
 * messages as the entries without "fast_"; the profile series is summed by
 * angle addition over several angles at once (AVX2 where the processor has
 * it), so radii agree with the exact entries' to 1e-13 relative instead of
 * to the bit, and the placement is the exact one except within a documented
 * band around the star-convexity thresholds. */
VORN_API int vorn_fast_compute_radius_grid(const double *params, int n_params, int n_grid,
                                           double *r, double *z_shift,
                                           int msg_len, char *msg);
VORN_API int vorn_fast_compute_shape(const double *params, int n_params, int n_rho_grid,
                                     double *z_shift, double *r_theta_0, double *r_theta_pi,
                                     int msg_len, char *msg);
VORN_API int vorn_fast_compute_radius_and_derivative_at_thetas(const double *params, int n_params,
                                                               const double *thetas, int n_thetas,
                                                               double *r, double *dr_dtheta,
                                                               double z_shift);

/* Where vorn_compute_batch puts its results.  Each group of outputs is
 * computed when its status array is not NULL; any other array of the group
 * may be NULL and is then not written.  Arrays hold one entry per shape, r
 * n_grid radii per shape, and each *_msg array msg_len bytes per shape (a
 * NUL-terminated message each, as the single entry writes it). */
typedef struct vorn_batch_outputs_t {
    /* vorn_compute_shape with n_rho_grid z points */
    int *shape_status;
    double *z_shift;
    double *r_theta_0;
    double *r_theta_pi;
    char *shape_msg;
    /* vorn_compute_radius_grid with n_grid angles */
    int *grid_status;
    double *r;
    double *grid_z_shift;
    char *grid_msg;
    /* vorn_compute_neck */
    int *neck_status;
    int *neck_found;
    double *z_neck;
    double *r_neck;
    /* vorn_compute_observables with mass_number */
    int *observables_status;
    vorn_observables_t *observables;
    char *observables_msg;
} vorn_batch_outputs_t;

/* Many shapes in one call, with exactly the results, statuses and messages
 * of the single entries (the fast ones for shape and radius grid when fast
 * is nonzero).  Shape i is the vector at params + i*stride, of n_params[i]
 * entries (n_params NULL: stride entries each).  The call runs in the
 * calling thread; callers spread batches over their own threads.
 * Status 0, or 5 when n_shapes < 0, stride < 0, an n_params[i] outside
 * 0..stride, n_grid < 2 with the radius grid asked for or n_rho_grid < 2
 * with the shape asked for (then every output is zeroed and msg says which). */
VORN_API int vorn_compute_batch(const double *params, int n_shapes, int stride,
                                const int *n_params, int n_grid, int n_rho_grid,
                                double mass_number, int fast,
                                const vorn_batch_outputs_t *outputs, int msg_len, char *msg);

#ifdef __cplusplus
}
#endif

#endif /* VORN_PARAMETERIZATION_H */
