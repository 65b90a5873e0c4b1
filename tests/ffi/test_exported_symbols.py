"""The shared library exports its C entries and the C++ core API, nothing else.

Run as: python3 test_exported_symbols.py LIBRARY
Every defined dynamic symbol must be one of the C entries or lie in the core
namespace vorn_parameterization_mod (outside its internal detail namespace).
"""
import subprocess
import sys

C_ENTRIES = {
    "vorn_a2", "vorn_z_shift", "vorn_compute_rho_profile",
    "vorn_compute_radius_and_derivative_at_thetas", "vorn_compute_shape",
    "vorn_compute_neck", "vorn_compute_radius_grid", "vorn_compute_observables",
    "vorn_compute_energy", "vorn_compute_inertia",
    "vorn_library_version",
    "vorn_fast_compute_radius_grid", "vorn_fast_compute_shape",
    "vorn_fast_compute_radius_and_derivative_at_thetas", "vorn_compute_batch",
}
CORE_PREFIX = "_ZN25vorn_parameterization_mod"   # mangled namespace
DETAIL_PREFIX = CORE_PREFIX + "6detail"


def defined_symbols(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            yield parts[2]


def main(library):
    symbols = set(defined_symbols(library))
    # Symbols every ELF shared object defines for the toolchain.
    symbols -= {"_init", "_fini"}
    missing = C_ENTRIES - symbols
    stray = sorted(s for s in symbols - C_ENTRIES
                   if not s.startswith(CORE_PREFIX) or s.startswith(DETAIL_PREFIX))
    for name in sorted(missing):
        print("missing C entry:", name)
    for name in stray:
        print("exported but not public:", name)
    core = [s for s in symbols if s.startswith(CORE_PREFIX)]
    print(f"{len(C_ENTRIES - missing)} C entries, {len(core)} core symbols, "
          f"{len(stray)} stray, {len(missing)} missing")
    return 1 if missing or stray else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
