/*
 * C99 consumer of the public header: calls every entry of
 * libvorn_parameterization exactly as a plain C host program would.
 *
 * Compiled as C (not C++) with -std=c99 -pedantic; see CMakeLists.txt.
 * Exit status 0 when every check passes, 1 otherwise.
 */
/* setrlimit and sysconf for the heap-exhaustion check. */
#define _POSIX_C_SOURCE 200809L

#include "vorn_parameterization.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

static int checks_passed = 0;
static int checks_failed = 0;

static void check(int ok, const char *what, int line)
{
    if (ok) {
        ++checks_passed;
    } else {
        ++checks_failed;
        fprintf(stderr, "c_api_test.c:%d: FAILED: %s\n", line, what);
    }
}

#define CHECK(cond) check((cond) != 0, #cond, __LINE__)
#define CHECK_NEAR(a, b, tol) check(fabs((a) - (b)) <= (tol), #a " ~ " #b, __LINE__)

#define SENTINEL (-12345.0)
#define MSG_FILL ((char)0x7f)

static void fill_doubles(double *a, int n, double v)
{
    int i;
    for (i = 0; i < n; ++i) {
        a[i] = v;
    }
}

static int all_equal(const double *a, int from, int to, double v)
{
    int i;
    for (i = from; i < to; ++i) {
        if (a[i] != v) {
            return 0;
        }
    }
    return 1;
}

/* Every byte of msg from index `from` up to `to` (exclusive) still holds MSG_FILL. */
static int msg_untouched(const char *msg, int from, int to)
{
    int i;
    for (i = from; i < to; ++i) {
        if (msg[i] != MSG_FILL) {
            return 0;
        }
    }
    return 1;
}

static void test_coefficients(void)
{
    const double sphere[1] = {1.0};
    const double p_a2[3] = {1.5, 0.0, 0.75};
    const double p_shift[2] = {1.0, 0.25};

    CHECK(vorn_a2(sphere, 1) == 0.0);
    CHECK(vorn_z_shift(sphere, 1) == 0.0);
    CHECK(vorn_a2(NULL, 0) == 0.0);
    CHECK(vorn_z_shift(NULL, 0) == 0.0);
    CHECK(vorn_z_shift(NULL, -3) == 0.0);
    CHECK(vorn_a2(p_a2, 3) == 0.25);
    CHECK(vorn_z_shift(p_shift, 2) == 0.25 * 0.477464829275686);
}

/* Sentinels in the three profile arrays of n elements and in the message
   buffer, before a call. */
static void reset_profile(double *z, double *rho, double *drho, int n, char *msg, size_t msg_size)
{
    fill_doubles(z, n, SENTINEL);
    fill_doubles(rho, n, SENTINEL);
    fill_doubles(drho, n, SENTINEL);
    memset(msg, MSG_FILL, msg_size);
}

static void test_rho_profile(void)
{
    const double sphere[1] = {1.0};
    double z[4], rho[4], drho[4];
    char msg[64];
    int status;

    reset_profile(z, rho, drho, 4, msg, sizeof msg);
    status = vorn_compute_rho_profile(sphere, 1, 3, z, rho, drho, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK);
    CHECK_NEAR(z[0], -1.0, 1e-15);
    CHECK_NEAR(z[1], 0.0, 1e-15);
    CHECK_NEAR(z[2], 1.0, 1e-15);
    CHECK(rho[0] == 0.0);
    CHECK_NEAR(rho[1], 1.0, 1e-15);
    CHECK(rho[2] == 0.0);
    CHECK(drho[0] == 0.0);
    CHECK_NEAR(drho[1], 0.0, 1e-15);
    CHECK(drho[2] == 0.0);
    /* element beyond n_z untouched */
    CHECK(z[3] == SENTINEL && rho[3] == SENTINEL && drho[3] == SENTINEL);
    /* success: empty message, nothing after the terminator */
    CHECK(msg[0] == '\0');
    CHECK(msg_untouched(msg, 1, (int)sizeof msg));

    /* n_z = 1: status 5, the one element zeroed, message */
    reset_profile(z, rho, drho, 4, msg, sizeof msg);
    status = vorn_compute_rho_profile(sphere, 1, 1, z, rho, drho, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(strcmp(msg, "n_z must be >= 2") == 0);
    CHECK(msg_untouched(msg, 17, (int)sizeof msg));
    CHECK(z[0] == 0.0 && rho[0] == 0.0 && drho[0] == 0.0);
    CHECK(all_equal(z, 1, 4, SENTINEL) && all_equal(rho, 1, 4, SENTINEL) &&
          all_equal(drho, 1, 4, SENTINEL));

    /* message cut to msg_len - 1 characters */
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_rho_profile(sphere, 1, 1, z, rho, drho, 9, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(strcmp(msg, "n_z must") == 0);
    CHECK(msg_untouched(msg, 9, (int)sizeof msg));
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_rho_profile(sphere, 1, 1, z, rho, drho, 10, msg);
    CHECK(strcmp(msg, "n_z must ") == 0);

    /* msg_len 0 with a null buffer; n_z 0 with null arrays */
    status = vorn_compute_rho_profile(sphere, 1, 0, NULL, NULL, NULL, 0, NULL);
    CHECK(status == VORN_STATUS_BAD_COUNT);

    /* empty parameter vector: status 3, arrays zeroed */
    fill_doubles(z, 4, SENTINEL);
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_rho_profile(NULL, 0, 3, z, rho, drho, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_INVALID_PARAMS);
    CHECK(strcmp(msg, "Empty parameter array") == 0);
    CHECK(all_equal(z, 0, 3, 0.0) && all_equal(rho, 0, 3, 0.0) && all_equal(drho, 0, 3, 0.0));
    CHECK(z[3] == SENTINEL);
}

static void test_radius_at_thetas(void)
{
    const double sphere[1] = {1.0};
    const double thetas[5] = {0.0, 0.5, 1.5707963267948966, 2.5, 3.141592653589793};
    double r[6], dr[6];
    int i, status;

    fill_doubles(r, 6, SENTINEL);
    fill_doubles(dr, 6, SENTINEL);
    status = vorn_compute_radius_and_derivative_at_thetas(sphere, 1, thetas, 5, r, dr, 0.0);
    CHECK(status == VORN_STATUS_OK);
    for (i = 0; i < 5; ++i) {
        CHECK_NEAR(r[i], 1.0, 1e-12);
        CHECK_NEAR(dr[i], 0.0, 1e-9);
    }
    CHECK(r[5] == SENTINEL && dr[5] == SENTINEL);

    /* no angles: status 5, nothing written, null arrays accepted */
    fill_doubles(r, 6, SENTINEL);
    status = vorn_compute_radius_and_derivative_at_thetas(sphere, 1, thetas, 0, r, dr, 0.0);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(all_equal(r, 0, 6, SENTINEL));
    status = vorn_compute_radius_and_derivative_at_thetas(sphere, 1, NULL, -1, NULL, NULL, 0.0);
    CHECK(status == VORN_STATUS_BAD_COUNT);

    /* unusable parameter vector: status 0 with r = 1, dr = 0 */
    status = vorn_compute_radius_and_derivative_at_thetas(NULL, 0, thetas, 2, r, dr, 0.0);
    CHECK(status == VORN_STATUS_OK);
    CHECK(r[0] == 1.0 && r[1] == 1.0 && dr[0] == 0.0 && dr[1] == 0.0);
}

static void test_shape(void)
{
    const double sphere[1] = {1.0};
    double z_shift = SENTINEL, r0 = SENTINEL, rpi = SENTINEL;
    char msg[64];
    int status;

    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_shape(sphere, 1, 101, &z_shift, &r0, &rpi, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK);
    CHECK(msg[0] == '\0');
    CHECK(msg_untouched(msg, 1, (int)sizeof msg));
    CHECK_NEAR(z_shift, 0.0, 1e-6);
    CHECK_NEAR(r0, 1.0, 1e-6);
    CHECK_NEAR(rpi, 1.0, 1e-6);
    CHECK(r0 == z_shift + 1.0);

    /* failing call: n_rho_grid = 1 */
    z_shift = r0 = rpi = SENTINEL;
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_shape(sphere, 1, 1, &z_shift, &r0, &rpi, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(strcmp(msg, "n_rho_grid must be >= 2") == 0);
    CHECK(msg_untouched(msg, 24, (int)sizeof msg));
    CHECK(z_shift == 0.0 && r0 == 0.0 && rpi == 0.0);

    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_shape(sphere, 1, 0, &z_shift, &r0, &rpi, 11, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(strcmp(msg, "n_rho_grid") == 0);
    CHECK(msg_untouched(msg, 11, (int)sizeof msg));

    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_shape(sphere, 1, 1, &z_shift, &r0, &rpi, 1, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(msg[0] == '\0');
    CHECK(msg_untouched(msg, 1, (int)sizeof msg));

    /* empty vector: status 3 from the core */
    z_shift = r0 = rpi = SENTINEL;
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_shape(NULL, 0, 11, &z_shift, &r0, &rpi, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_INVALID_PARAMS);
    CHECK(strcmp(msg, "Empty parameter array") == 0);
    CHECK(z_shift == 0.0 && r0 == 0.0 && rpi == 0.0);

    /* msg_len 0 with a null message buffer */
    status = vorn_compute_shape(sphere, 1, 1, &z_shift, &r0, &rpi, 0, NULL);
    CHECK(status == VORN_STATUS_BAD_COUNT);
}

static void test_neck(void)
{
    const double sphere[1] = {1.0};
    const double two_bulges[3] = {2.0, 0.0, 0.6};
    const double tiny_c[1] = {1e-10};
    double z_neck = SENTINEL, r_neck = SENTINEL;
    int found = -7, status;

    status = vorn_compute_neck(sphere, 1, &z_neck, &r_neck, &found);
    CHECK(status == VORN_STATUS_OK);
    CHECK(found == 0);
    CHECK(z_neck == 0.0 && r_neck == 0.0);

    status = vorn_compute_neck(two_bulges, 3, &z_neck, &r_neck, &found);
    CHECK(status == VORN_STATUS_OK);
    CHECK(found == 1);
    CHECK_NEAR(z_neck, 0.0, 1e-12);
    CHECK_NEAR(r_neck, sqrt(0.1), 1e-12);

    z_neck = r_neck = SENTINEL;
    found = -7;
    status = vorn_compute_neck(NULL, 0, &z_neck, &r_neck, &found);
    CHECK(status == VORN_STATUS_INVALID_PARAMS);
    CHECK(z_neck == 0.0 && r_neck == 0.0 && found == 0);

    z_neck = r_neck = SENTINEL;
    status = vorn_compute_neck(tiny_c, 1, &z_neck, &r_neck, &found);
    CHECK(status == VORN_STATUS_INVALID_PARAMS);
    CHECK(z_neck == 0.0 && r_neck == 0.0 && found == 0);
}

static void test_radius_grid(void)
{
    const double sphere[1] = {1.0};
    double r[6];
    double z_shift = SENTINEL;
    char msg[VORN_MESSAGE_CAPACITY + 1];
    int i, status;

    fill_doubles(r, 6, SENTINEL);
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_radius_grid(sphere, 1, 5, r, &z_shift, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK);
    CHECK(msg[0] == '\0');
    CHECK(msg_untouched(msg, 1, (int)sizeof msg));
    CHECK(z_shift == 0.0);
    for (i = 0; i < 5; ++i) {
        CHECK_NEAR(r[i], 1.0, 1e-12);
    }
    CHECK(r[0] == 1.0 && r[4] == 1.0);
    CHECK(r[5] == SENTINEL);

    /* failing call: n_grid = 1 */
    fill_doubles(r, 6, SENTINEL);
    z_shift = SENTINEL;
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_radius_grid(sphere, 1, 1, r, &z_shift, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(strcmp(msg, "n_grid must be >= 2") == 0);
    CHECK(msg_untouched(msg, 20, (int)sizeof msg));
    CHECK(r[0] == 0.0 && all_equal(r, 1, 6, SENTINEL));
    CHECK(z_shift == 0.0);

    /* n_grid 0 with null arrays and no message buffer */
    z_shift = SENTINEL;
    status = vorn_compute_radius_grid(sphere, 1, 0, NULL, &z_shift, 0, NULL);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(z_shift == 0.0);

    /* empty vector */
    fill_doubles(r, 6, SENTINEL);
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_radius_grid(NULL, 0, 4, r, &z_shift, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_INVALID_PARAMS);
    CHECK(strcmp(msg, "Empty parameter array") == 0);
    CHECK(all_equal(r, 0, 4, 0.0) && all_equal(r, 4, 6, SENTINEL));
    CHECK(z_shift == 0.0);
}

/* The loaded library reports the version of the header it was built with,
 * which is the project version passed as argv[1] when given. */
static void test_version(const char *expected)
{
    int major = -1, minor = -1, patch = -1;
    char text[64];
    CHECK(vorn_library_version(&major, &minor, &patch) == VORN_STATUS_OK);
    CHECK(major == VORN_PARAMETERIZATION_VERSION_MAJOR);
    CHECK(minor == VORN_PARAMETERIZATION_VERSION_MINOR);
    CHECK(patch == VORN_PARAMETERIZATION_VERSION_PATCH);
    sprintf(text, "%d.%d.%d", major, minor, patch);
    CHECK(strcmp(text, VORN_PARAMETERIZATION_VERSION_STRING) == 0);
    if (expected != NULL) {
        CHECK(strcmp(text, expected) == 0);
    }
    /* Each part is optional. */
    major = -1;
    CHECK(vorn_library_version(NULL, NULL, NULL) == VORN_STATUS_OK);
    CHECK(vorn_library_version(&major, NULL, NULL) == VORN_STATUS_OK);
    CHECK(major == VORN_PARAMETERIZATION_VERSION_MAJOR);
}

/* Observables of a two-bulge shape, and the refusal of a mass number that no
 * nucleus has (NaN, 0, negative): status 3, its message, a zero record. */
static void test_observables(void)
{
    const double two_bulges[3] = {2.0, 0.0, 0.6};
    const double bad_mass[3] = {0.0, -5.0, NAN};
    const char *expected = "Mass number must be finite and positive, got: ";
    vorn_observables_t obs;
    char msg[VORN_MESSAGE_CAPACITY + 1];
    int i, status;

    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_observables(two_bulges, 3, 236.0, &obs, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK);
    CHECK(msg[0] == '\0');
    CHECK(obs.neck_found == 1);
    CHECK_NEAR(obs.mass_left + obs.mass_right, 236.0, 1e-10);

    for (i = 0; i < 3; ++i) {
        memset(&obs, 0x5a, sizeof obs);
        memset(msg, MSG_FILL, sizeof msg);
        status = vorn_compute_observables(two_bulges, 3, bad_mass[i], &obs, (int)sizeof msg, msg);
        CHECK(status == VORN_STATUS_INVALID_PARAMS);
        CHECK(strncmp(msg, expected, strlen(expected)) == 0);
        CHECK(obs.volume == 0.0 && obs.mass_left == 0.0 && obs.mass_right == 0.0 &&
              obs.neck_found == 0);
    }
}

static void test_energy(void)
{
    const double sphere[1] = {1.0};
    const double two_bulges[3] = {2.0, 0.0, 0.6};
    const char *bad_z = "Proton number Z must be finite and positive, got: ";
    vorn_energy_t e;
    char msg[VORN_MESSAGE_CAPACITY + 1];
    int status;

    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_energy(sphere, 1, 92.0, 144.0, VORN_MODEL_LSD, VORN_LSD_R0, &e,
                                 (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK);
    CHECK(msg[0] == '\0');
    CHECK(e.e_deformation == 0.0 && e.b_surface == 1.0 && e.mass_number == 236.0);

    status = vorn_compute_energy(two_bulges, 3, 92.0, 144.0, VORN_MODEL_MS, VORN_MS_R0, &e,
                                 (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK);
    CHECK(e.neck_found == 1 && e.e_curvature_sphere == 0.0);
    CHECK_NEAR(e.a_heavy + e.a_light, 236.0, 1e-10);
    CHECK_NEAR(e.e_deformation, e.e_surface + e.e_coulomb, 1e-12);

    memset(&e, 0x5a, sizeof e);
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_energy(two_bulges, 3, NAN, 144.0, VORN_MODEL_LSD, VORN_LSD_R0, &e,
                                 (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_INVALID_PARAMS);
    CHECK(strncmp(msg, bad_z, strlen(bad_z)) == 0);
    CHECK(e.e_deformation == 0.0 && e.q20 == 0.0 && e.neck_found == 0 && e.heavy_side == 0);
}

/* The inertia from C: the spheroid's closed form in both units, the tensor
 * of two coordinates symmetric, statuses 5 (no coordinates, arrays untouched)
 * and 3 (repeated coordinate, arrays zeroed), the hbar^2/MeV array optional. */
static void test_inertia(void)
{
    const double spheroid[1] = {1.5};
    const double necked[3] = {2.0, 0.0, 0.6};
    const int elongation[1] = {0};
    const int c_and_a4[2] = {0, 2};
    const int repeated[2] = {2, 2};
    double m[4], h[4];
    char msg[VORN_MESSAGE_CAPACITY + 1];
    const double expected = 0.2 * (1.0 + 1.0 / (2.0 * 1.5 * 1.5 * 1.5));
    const double radius = VORN_LSD_R0 * cbrt(236.0);
    const double unit = 236.0 * 931.49410242 * radius * radius / (197.3269804 * 197.3269804);
    int status;

    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_inertia(spheroid, 1, elongation, 1, 236.0, VORN_LSD_R0, m, h,
                                  (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK);
    CHECK(msg[0] == '\0');
    CHECK_NEAR(m[0], expected, 1e-14);
    CHECK_NEAR(h[0], expected * unit, 1e-12 * expected * unit);

    status = vorn_compute_inertia(necked, 3, c_and_a4, 2, 236.0, VORN_LSD_R0, m, NULL, 0, NULL);
    CHECK(status == VORN_STATUS_OK);
    CHECK(m[1] == m[2] && m[0] > 0.0 && m[3] > 0.0 && m[0] * m[3] > m[1] * m[2]);

    fill_doubles(m, 4, SENTINEL);
    memset(msg, MSG_FILL, sizeof msg);
    status = vorn_compute_inertia(necked, 3, c_and_a4, 0, 236.0, VORN_LSD_R0, m, h,
                                  (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(strcmp(msg, "n_coordinates must be >= 1") == 0);
    CHECK(all_equal(m, 0, 4, SENTINEL));

    fill_doubles(m, 4, SENTINEL);
    fill_doubles(h, 4, SENTINEL);
    status = vorn_compute_inertia(necked, 3, repeated, 2, 236.0, VORN_LSD_R0, m, h,
                                  (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_INVALID_PARAMS);
    CHECK(strncmp(msg, "Coordinates must be distinct", 28) == 0);
    CHECK(all_equal(m, 0, 4, 0.0) && all_equal(h, 0, 4, 0.0));
}

/* The fast radius grid and the batch from C: the exact entry's status and
 * placement, radii within 1e-13 relative; a batch row as the single call. */
static void test_fast_path_and_batch(void)
{
    const double shapes[2][5] = {{1.8, 0.08, 0.22, 0.02, 0.01}, {1.0, 0.0, 0.749625, 0.0, 0.0}};
    double exact[19], fast[19], z_exact = SENTINEL, z_fast = SENTINEL;
    char msg[VORN_MESSAGE_CAPACITY + 1];
    int status, i;

    status = vorn_compute_radius_grid(shapes[0], 5, 19, exact, &z_exact, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK);
    status = vorn_fast_compute_radius_grid(shapes[0], 5, 19, fast, &z_fast, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_OK && msg[0] == '\0');
    CHECK(z_fast == z_exact);
    for (i = 0; i < 19; ++i) {
        CHECK_NEAR(fast[i], exact[i], 1e-13 * exact[i]);
    }
    status = vorn_fast_compute_radius_grid(shapes[0], 5, 1, fast, &z_fast, (int)sizeof msg, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT && strcmp(msg, "n_grid must be >= 2") == 0);

    {
        double r[2 * 19], z[2];
        int grid_status[2] = {-1, -1};
        char messages[2 * 64];
        vorn_batch_outputs_t out;
        memset(&out, 0, sizeof out);
        out.grid_status = grid_status;
        out.r = r;
        out.grid_z_shift = z;
        out.grid_msg = messages;
        status = vorn_compute_batch(&shapes[0][0], 2, 5, NULL, 19, 0, 236.0, 0, &out, 64, msg);
        CHECK(status == VORN_STATUS_OK);
        CHECK(grid_status[0] == VORN_STATUS_OK && grid_status[1] == VORN_STATUS_BEAK);
        CHECK(z[0] == z_exact && memcmp(r, exact, sizeof exact) == 0);
        CHECK(messages[0] == '\0' && strncmp(messages + 64, "Shape too close to beak singularity", 35) == 0);
        CHECK(all_equal(r, 19, 38, 0.0) && z[1] == 0.0);
    }
}

/* Heap exhaustion under an address-space limit of the current use plus
 * 512 MiB: a copy of INT32_MAX doubles (16 GiB) cannot be made, and the
 * entries return status 6 with the diagnostic and zeroed outputs, or NaN,
 * instead of ending this program.  Run last: the limit stays.  Sanitizer
 * runtimes reserve more address space than any such limit and bring their
 * own allocator, so the check is left out there. */
static void test_heap_exhaustion(void)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const double params[4] = {1.0, 0.1, 0.2, 0.3};
    double z[2] = {1.0, 1.0}, rho[2] = {1.0, 1.0}, drho[2] = {1.0, 1.0};
    double shift = 1.0, top = 1.0, bottom = 1.0;
    char msg[VORN_MESSAGE_CAPACITY + 1];
    unsigned long pages = 0;
    struct rlimit limit;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == NULL || fscanf(statm, "%lu", &pages) != 1) {
        CHECK(!"address space readable from /proc/self/statm");
        if (statm != NULL) fclose(statm);
        return;
    }
    fclose(statm);
    limit.rlim_cur = limit.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + ((rlim_t)512 << 20);
    CHECK(setrlimit(RLIMIT_AS, &limit) == 0);

    CHECK(isnan(vorn_a2(params, 2147483647)));
    CHECK(isnan(vorn_z_shift(params, 2147483647)));
    CHECK(vorn_compute_rho_profile(params, 2147483647, 2, z, rho, drho, (int)sizeof msg, msg) ==
          VORN_STATUS_NO_MEMORY);
    CHECK(strstr(msg, "out of memory: 17179869176 bytes requested at ") != NULL);
    CHECK(z[0] == 0.0 && z[1] == 0.0 && rho[0] == 0.0 && rho[1] == 0.0 && drho[0] == 0.0 && drho[1] == 0.0);
    CHECK(vorn_fast_compute_shape(params, 2147483647, 101, &shift, &top, &bottom, (int)sizeof msg,
                                  msg) == VORN_STATUS_NO_MEMORY);
    CHECK(strstr(msg, "out of memory: 17179869176 bytes") != NULL);
    CHECK(shift == 0.0 && top == 0.0 && bottom == 0.0);
    /* The program goes on: a request within the limit succeeds. */
    CHECK(vorn_compute_shape(params, 4, 101, &shift, &top, &bottom, (int)sizeof msg, msg) ==
          VORN_STATUS_OK);
#endif
}

int main(int argc, char **argv)
{
    test_coefficients();
    test_rho_profile();
    test_radius_at_thetas();
    test_shape();
    test_neck();
    test_radius_grid();
    test_fast_path_and_batch();
    test_version(argc > 1 ? argv[1] : NULL);
    test_observables();
    test_energy();
    test_heap_exhaustion();
    test_inertia();
    printf("%d passed, %d failed\n", checks_passed, checks_failed);
    return checks_failed == 0 ? 0 : 1;
}
