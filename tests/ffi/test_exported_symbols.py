"""The shared library exports its C entries and the C++ core API, nothing else.

Run as: python3 test_exported_symbols.py LIBRARY [micro]
Every defined dynamic symbol must be one of the C entries or lie in the core
namespace vorn_parameterization_mod (outside its internal detail namespace).
For libvorn_surface (the surface analysis) the same holds with its own C
entry and namespace vorn_surface_mod.

For libvorn_micro (the microscopic energy) likewise, with namespace
vorn_micro_mod.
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
SURFACE_C_ENTRIES = {"vorn_analyse_surface"}
MICRO_C_ENTRIES = {
    "vorn_micro_level_count", "vorn_compute_levels", "vorn_compute_micro_energy",
    "vorn_micro_hbar_omega0",
}


def core_forms(namespace):
    """Mangled prefixes of a core namespace's public symbols: functions, const
    member functions, and the vtable, typeinfo and its name of a public
    polymorphic class (out_of_memory_t: a caller catches it by type)."""
    encoded = f"{len(namespace)}{namespace}"
    return tuple(prefix + encoded for prefix in ("_ZN", "_ZNK", "_ZTVN", "_ZTIN", "_ZTSN"))


# Each library: its C entries and the namespace of its C++ core API.
LIBRARIES = {
    "vorn_parameterization": (C_ENTRIES, "vorn_parameterization_mod"),
    "vorn_surface": (SURFACE_C_ENTRIES, "vorn_surface_mod"),
    "vorn_micro": (MICRO_C_ENTRIES, "vorn_micro_mod"),
}


def library_kind(path):
    name = path.rsplit("/", 1)[-1]
    for kind in sorted(LIBRARIES, key=len, reverse=True):
        if name.startswith("lib" + kind + "."):
            return kind
    raise SystemExit(f"unknown library {path}")


def defined_symbols(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            yield parts[2]


def main(library):
    entries, namespace = LIBRARIES[library_kind(library)]
    forms = core_forms(namespace)
    detail_forms = tuple(form + "6detail" for form in forms)
    symbols = set(defined_symbols(library))
    # Symbols every ELF shared object defines for the toolchain.
    symbols -= {"_init", "_fini"}
    missing = entries - symbols
    stray = sorted(s for s in symbols - entries
                   if not s.startswith(forms) or s.startswith(detail_forms))
    for name in sorted(missing):
        print("missing C entry:", name)
    for name in stray:
        print("exported but not public:", name)
    core = [s for s in symbols if s.startswith(forms)]
    print(f"{len(entries - missing)} C entries, {len(core)} core symbols, "
          f"{len(stray)} stray, {len(missing)} missing")
    return 1 if missing or stray else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
