/*
 * libvorn_micro: single-particle levels, shell and pairing corrections and
 * the microscopic-macroscopic energy of a shape of libvorn_parameterization
 * (docs/physics.md, "Shell and pairing corrections"; docs/micro_levels.md).
 *
 * The conventions of vorn_parameterization.h hold: int status with its codes,
 * every output zeroed on entry and left zero after a failure, msg_len/msg
 * last.  Every setting is an explicit argument:
 *   n_max        oscillator shells of the basis, 2..30;
 *   hbar_omega0  oscillator quantum in MeV, > 0 (the usual 41 A^(-1/3):
 *                vorn_micro_hbar_omega0(A));
 *   gamma        Strutinsky smoothing width in units of hbar_omega0, > 0 (1.2);
 *   order        curvature-correction order, even, 0..20 (6);
 *   cut          smoothing only over levels below the sharp Fermi level plus
 *                cut * hbar_omega0; 0 smooths over every level (the default).
 * Energies in MeV.  Plain C99; safe to include from C++.
 */
#ifndef VORN_MICRO_H
#define VORN_MICRO_H

#include "vorn_parameterization.h"

#define VORN_MICRO_HBAR_OMEGA0_COEFFICIENT 41.0
#define VORN_MICRO_GAMMA_DEFAULT 1.2
#define VORN_MICRO_ORDER_DEFAULT 6

/* Nucleon kinds of vorn_compute_levels. */
#define VORN_NEUTRON 0
#define VORN_PROTON 1

#ifdef __cplusplus
extern "C" {
#endif

/* The usual oscillator quantum 41 A^(-1/3) MeV exactly as the library's
 * C++ default computes it (41 / cbrt(A)), so that every binding passing it
 * gets the default's results to the bit; 0 when mass_number < 1. */
VORN_API double vorn_micro_hbar_omega0(int mass_number);

/* Levels (Kramers pairs) of the basis with n_max shells:
 * (n_max + 1)(n_max + 2)(n_max + 3)/6, or 0 when n_max lies outside 2..30. */
VORN_API int vorn_micro_level_count(int n_max);

/* Single-particle levels of one kind (VORN_NEUTRON, VORN_PROTON) for the
 * shape, ascending, one per Kramers pair, for the nucleus of `protons` and
 * `neutrons`: energy (MeV), 2 Omega, parity (+1/-1, 0 when the shape is mass
 * asymmetric), BCS occupation v2 (0..1), and the BCS Fermi level and gap.
 * Every output pointer must be valid; the arrays hold capacity entries,
 * and *n_levels receives the number written
 * (vorn_micro_level_count(n_max)).  Status 0; 5 when capacity is below that
 * count; 3 for a bad setting, Z or N < 2, a shape too deformed for the basis
 * or a Fermi level in the continuum; 1, 3, 4 from the shape's validation. */
VORN_API int vorn_compute_levels(const double *params, int n_params, int protons, int neutrons,
                                 int kind, int n_max, double hbar_omega0, double gamma,
                                 int order, double cut, int capacity, int *n_levels,
                                 double *energies, int *omega2, int *parity, double *v2,
                                 double *fermi, double *gap, int msg_len, char *msg);

/* Energy relative to the spherical liquid drop and its parts, MeV. */
typedef struct vorn_micro_energy_t {
    double e_deformation;  /* macroscopic deformation energy of the model */
    double e_shell_n;      /* Strutinsky shell corrections */
    double e_shell_p;
    double e_pair_n;       /* BCS pairing corrections */
    double e_pair_p;
    double gap_n;          /* BCS gaps (0: collapsed) */
    double gap_p;
    double fermi_n;        /* BCS Fermi levels */
    double fermi_p;
    double e_micro;        /* e_shell_n + e_pair_n + e_shell_p + e_pair_p */
    double e_total;        /* e_deformation + e_micro */
} vorn_micro_energy_t;

/* Microscopic-macroscopic energy of the nucleus in the shape, with the
 * macroscopic model (VORN_MODEL_LSD, VORN_MODEL_MS) and radius constant r0
 * (fm) of vorn_compute_energy.  Status as vorn_compute_levels (without 5) and
 * vorn_compute_energy. */
VORN_API int vorn_compute_micro_energy(const double *params, int n_params, int protons,
                                       int neutrons, int model, double r0, int n_max,
                                       double hbar_omega0, double gamma, int order, double cut,
                                       vorn_micro_energy_t *energy, int msg_len, char *msg);

#ifdef __cplusplus
}
#endif

#endif /* VORN_MICRO_H */
