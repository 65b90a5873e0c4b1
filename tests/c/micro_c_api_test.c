/*
 * C99 consumer of include/vorn_micro.h: the levels and the microscopic energy
 * as a plain C host program calls them, with the status and zeroing
 * conventions of the shape library's entries.
 *
 * Exit status 0 when every check passes, 1 otherwise.
 */
#include "vorn_micro.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int checks_failed = 0;

static void check(int ok, const char *what, int line)
{
    if (!ok) {
        ++checks_failed;
        fprintf(stderr, "micro_c_api_test.c:%d: FAILED: %s\n", line, what);
    }
}

#define CHECK(cond) check((cond) != 0, #cond, __LINE__)

#define N_MAX 10
#define MSG_LEN 257

static const double sphere[] = {1.0};

/* 208Pb at the sphere: every level ascending, 2 Omega odd and positive,
 * parity +-1, occupations summing to the particle number; doubly magic, so
 * the neutron gap collapses. */
static void check_levels_of_lead(void)
{
    const int count = vorn_micro_level_count(N_MAX);
    double *e = calloc((size_t)count, sizeof *e);
    double *v2 = calloc((size_t)count, sizeof *v2);
    int *omega2 = calloc((size_t)count, sizeof *omega2);
    int *parity = calloc((size_t)count, sizeof *parity);
    double fermi = -1.0, gap = -1.0, occupied = 0.0;
    int n_levels = -1, i, ascending = 1, quantum_numbers = 1;
    char msg[MSG_LEN];
    const double hw = vorn_micro_hbar_omega0(208);
    int status = vorn_compute_levels(sphere, 1, 82, 126, VORN_NEUTRON, N_MAX, hw, 1.2, 6, 0.0,
                                     count, &n_levels, e, omega2, parity, v2, &fermi, &gap,
                                     MSG_LEN, msg);
    CHECK(count == 286);
    CHECK(status == VORN_STATUS_OK);
    CHECK(n_levels == count);
    for (i = 0; i < n_levels; ++i) {
        if (i > 0 && e[i] < e[i - 1]) {
            ascending = 0;
        }
        if (omega2[i] < 1 || omega2[i] % 2 != 1 || (parity[i] != 1 && parity[i] != -1)) {
            quantum_numbers = 0;
        }
        occupied += 2.0 * v2[i];
    }
    CHECK(ascending);
    CHECK(quantum_numbers);
    CHECK(fabs(occupied - 126.0) < 1e-9);
    CHECK(gap == 0.0);
    CHECK(fermi < 0.0 && fermi > -20.0);

    /* Too small a capacity: status 5, everything zero. */
    status = vorn_compute_levels(sphere, 1, 82, 126, VORN_NEUTRON, N_MAX, hw, 1.2, 6, 0.0,
                                 count - 1, &n_levels, e, omega2, parity, v2, &fermi, &gap,
                                 MSG_LEN, msg);
    CHECK(status == VORN_STATUS_BAD_COUNT);
    CHECK(n_levels == 0 && e[0] == 0.0 && omega2[0] == 0 && fermi == 0.0 && strlen(msg) > 0);
    free(e);
    free(v2);
    free(omega2);
    free(parity);
}

/* Bad settings: status 3, one line, zeroed outputs. */
static void check_bad_settings(void)
{
    struct {
        int protons, neutrons, n_max;
        double hbar_omega0, gamma;
        int order;
        double cut;
    } cases[] = {
        {92, 144, 1, 6.6, 1.2, 6, 0.0},  {92, 144, 31, 6.6, 1.2, 6, 0.0},
        {92, 144, 8, 0.0, 1.2, 6, 0.0},  {92, 144, 8, 6.6, 0.0, 6, 0.0},
        {92, 144, 8, 6.6, 1.2, 5, 0.0},  {92, 144, 8, 6.6, 1.2, 6, -1.0},
        {1, 144, 8, 6.6, 1.2, 6, 0.0},   {92, 1, 8, 6.6, 1.2, 6, 0.0},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        vorn_micro_energy_t out;
        char msg[MSG_LEN];
        int status;
        memset(&out, 0x55, sizeof out);
        status = vorn_compute_micro_energy(sphere, 1, cases[i].protons, cases[i].neutrons,
                                           VORN_MODEL_LSD, VORN_LSD_R0, cases[i].n_max,
                                           cases[i].hbar_omega0, cases[i].gamma, cases[i].order,
                                           cases[i].cut, &out, MSG_LEN, msg);
        CHECK(status == VORN_STATUS_INVALID_PARAMS);
        CHECK(out.e_total == 0.0 && out.e_shell_n == 0.0 && out.gap_p == 0.0);
        CHECK(strlen(msg) > 0 && strchr(msg, '\n') == NULL);
    }
    CHECK(vorn_micro_level_count(1) == 0);
    CHECK(vorn_micro_hbar_omega0(0) == 0.0);
    CHECK(fabs(vorn_micro_hbar_omega0(208) - VORN_MICRO_HBAR_OMEGA0_COEFFICIENT * pow(208.0, -1.0 / 3.0)) < 1e-12);
}

/* The parts add up, and at the sphere the liquid drop contributes nothing. */
static void check_energy_parts(void)
{
    vorn_micro_energy_t out;
    char msg[MSG_LEN];
    const double hw = vorn_micro_hbar_omega0(208);
    const int status = vorn_compute_micro_energy(sphere, 1, 82, 126, VORN_MODEL_LSD, VORN_LSD_R0,
                                                 N_MAX, hw, 1.2, 6, 0.0, &out, MSG_LEN, msg);
    CHECK(status == VORN_STATUS_OK);
    CHECK(fabs(out.e_deformation) < 1e-9);
    CHECK(fabs(out.e_micro - (out.e_shell_n + out.e_pair_n + out.e_shell_p + out.e_pair_p)) < 1e-12);
    CHECK(fabs(out.e_total - (out.e_deformation + out.e_micro)) < 1e-12);
    CHECK(out.e_shell_n < 0.0 && out.e_shell_p < 0.0);
    CHECK(out.gap_n == 0.0 && out.gap_p == 0.0);
    /* msg_len 0: nothing is written even on failure. */
    CHECK(vorn_compute_micro_energy(sphere, 0, 82, 126, VORN_MODEL_LSD, VORN_LSD_R0, N_MAX, hw,
                                    1.2, 6, 0.0, &out, 0, NULL) == VORN_STATUS_INVALID_PARAMS);
}

int main(void)
{
    check_levels_of_lead();
    check_bad_settings();
    check_energy_parts();
    if (checks_failed > 0) {
        fprintf(stderr, "%d checks failed\n", checks_failed);
        return 1;
    }
    return 0;
}
