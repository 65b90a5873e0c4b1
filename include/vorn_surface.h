/*
 * libvorn_surface: the analysis of a potential-energy surface on a grid of 1
 * to 6 axes (docs/pes.md): local minima with their basin depth, first-order
 * saddles (the lowest passes between basins), the least-energy and the
 * least-action path from the ground state to the exit region and the
 * barriers along the first.
 *
 * The conventions of libvorn_parameterization's entries: int status (0 ok,
 * 3 bad inputs, 5 a count below its minimum), outputs zeroed on failure,
 * msg/msg_len last.  No global state; safe to call concurrently.
 *
 * Plain C99; safe to include from C++.
 */
#ifndef VORN_SURFACE_H
#define VORN_SURFACE_H

#if defined(_WIN32)
#  define VORN_SURFACE_API
#elif defined(__GNUC__) || defined(__clang__)
#  define VORN_SURFACE_API __attribute__((visibility("default")))
#else
#  define VORN_SURFACE_API
#endif

#define VORN_SURFACE_MAX_AXES 6

/* Where the fission path ends. */
#define VORN_SURFACE_EXIT_NECK 0      /* neck radius <= exit_neck, or the next point along axis 1 a wall */
#define VORN_SURFACE_EXIT_FAR_EDGE 1  /* the last value of the first axis */

/* The neck radius (in R0) at which the nucleus counts as scissioned. */
#define VORN_SURFACE_DEFAULT_EXIT_NECK 0.3

typedef struct vorn_surface_options_t {
    int exit_rule;      /* VORN_SURFACE_EXIT_* */
    double exit_neck;   /* R0, for VORN_SURFACE_EXIT_NECK */
    int least_action;   /* nonzero: also the least-action path (needs inertia) */
    double zero_point;  /* E0 of the action above the ground state */
    double min_depth;   /* minima of shallower basins merge into their neighbour's */
} vorn_surface_options_t;

#ifdef __cplusplus
extern "C" {
#endif

/* Analyses the surface and writes the result as JSON text (the same as
 * `vorn pes --format json`).
 *   n_axes       1 .. VORN_SURFACE_MAX_AXES
 *   axis_sizes   n_axes counts, each >= 2
 *   axis_values  the values of every axis, one after the other, strictly increasing
 *   axis_names   the names, comma-separated ("c,a4")
 *   energy       one per point in C order of the axes (the first slowest); NaN is a wall
 *   q20, q30     NULL, or one per point
 *   neck         NULL, or the neck radius [R0] per point (NaN: no neck)
 *   inertia      NULL, or n_axes (n_axes + 1) / 2 arrays of one value per point:
 *                M_ij for i <= j, row by row (M_00, M_01, ..., M_11, ...)
 *   options      NULL for the defaults
 *   json         NULL for a size query, else json_len bytes for the text and its NUL
 *   json_size    receives the bytes the text needs with its NUL (also when
 *                json_len is too small: status 5, json zeroed)
 */
VORN_SURFACE_API int vorn_analyse_surface(int n_axes, const int *axis_sizes, const double *axis_values,
                                          const char *axis_names, const double *energy, const double *q20,
                                          const double *q30, const double *neck, const double *inertia,
                                          const vorn_surface_options_t *options, char *json, long long json_len,
                                          long long *json_size, int msg_len, char *msg);

#ifdef __cplusplus
}
#endif

#endif /* VORN_SURFACE_H */
