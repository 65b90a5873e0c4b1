/*
 * Compile-only proof that the public header is plain ISO C99: built with
 * -std=c99 -pedantic -Werror (see CMakeLists.txt).  The function-pointer
 * assignments below pin every prototype to the exact signature of the
 * published C interface; any drift is an incompatible-pointer error.
 */
#include "vorn_parameterization.h"
#include "vorn_parameterization.h" /* include guard */

typedef double (*vorn_coefficient_fn)(const double *, int);
typedef int (*vorn_rho_profile_fn)(const double *, int, int, double *, double *, double *, int,
                                   char *);
typedef int (*vorn_radius_at_fn)(const double *, int, const double *, int, double *, double *,
                                 double);
typedef int (*vorn_shape_fn)(const double *, int, int, double *, double *, double *, int, char *);
typedef int (*vorn_neck_fn)(const double *, int, double *, double *, int *);
typedef int (*vorn_radius_grid_fn)(const double *, int, int, double *, double *, int, char *);
typedef int (*vorn_version_fn)(int *, int *, int *);

int vorn_header_c99_check(void);

int vorn_header_c99_check(void)
{
    vorn_coefficient_fn a2 = vorn_a2;
    vorn_coefficient_fn z_shift = vorn_z_shift;
    vorn_rho_profile_fn rho_profile = vorn_compute_rho_profile;
    vorn_radius_at_fn radius_at = vorn_compute_radius_and_derivative_at_thetas;
    vorn_shape_fn shape = vorn_compute_shape;
    vorn_neck_fn neck = vorn_compute_neck;
    vorn_radius_grid_fn radius_grid = vorn_compute_radius_grid;
    vorn_version_fn version = vorn_library_version;
    int codes[7];
    codes[0] = VORN_STATUS_OK;
    codes[1] = VORN_STATUS_INVALID_GRID;
    codes[2] = VORN_STATUS_NOT_STAR_CONVEX;
    codes[3] = VORN_STATUS_INVALID_PARAMS;
    codes[4] = VORN_STATUS_BEAK;
    codes[5] = VORN_STATUS_BAD_COUNT;
    codes[6] = VORN_STATUS_NO_MEMORY;
    return (a2 != 0) + (z_shift != 0) + (rho_profile != 0) + (radius_at != 0) + (shape != 0) +
           (neck != 0) + (radius_grid != 0) + (version != 0) + codes[6] - codes[5] - codes[0] + VORN_MESSAGE_CAPACITY;
}
