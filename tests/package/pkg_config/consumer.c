/* A plain C99 program built only from `pkg-config --cflags --libs`. */
#include <vorn_parameterization.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static double distance(double a, double b)
{
    return a > b ? a - b : b - a;
}

int main(void)
{
    /* Two equal bulges with the neck at z = 0 and rho^2 = f(0)/c = 0.2/2. */
    const double two_bulges[] = {2.0, 0.0, 0.6};
    double z_neck = 1.0;
    double r_neck = 0.0;
    int neck_found = 0;
    double r[1] = {1.0};
    double z_shift = 1.0;
    char msg[VORN_MESSAGE_CAPACITY + 1];

    check(vorn_a2(two_bulges, 3) == 0.6 / 3.0, "a2");
    check(vorn_compute_neck(two_bulges, 3, &z_neck, &r_neck, &neck_found) == VORN_STATUS_OK, "neck status");
    check(neck_found == 1, "neck found");
    check(distance(z_neck, 0.0) < 1e-12 && distance(r_neck * r_neck, 0.1) < 1e-12, "neck position and radius");

    /* Messages cross the C boundary as NUL-terminated text. */
    check(vorn_compute_radius_grid(two_bulges, 3, 1, r, &z_shift, (int)sizeof msg, msg) == VORN_STATUS_BAD_COUNT,
          "count below its minimum");
    check(strcmp(msg, "n_grid must be >= 2") == 0, "message text");
    check(r[0] == 0.0 && z_shift == 0.0, "outputs zeroed on failure");

    if (failures == 0) {
        printf("ok (vorn_parameterization %s)\n", VORN_PARAMETERIZATION_VERSION_STRING);
    }
    return failures == 0 ? 0 : 1;
}
