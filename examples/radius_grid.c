#include <stdio.h>
#include <vorn_parameterization.h>

int main(void) {
    const double params[] = {2.2, 0.1, 0.35};  /* c, a3, a4 */
    double r[7], z_shift;
    char msg[VORN_MESSAGE_CAPACITY + 1];
    int status = vorn_compute_radius_grid(params, 3, 7, r, &z_shift, (int)sizeof msg, msg);
    if (status != VORN_STATUS_OK) {
        fprintf(stderr, "status %d: %s\n", status, msg);
        return 1;
    }
    for (int i = 0; i < 7; ++i) printf("theta = %d*pi/6  R = %.6f\n", i, r[i]);
    return 0;
}
