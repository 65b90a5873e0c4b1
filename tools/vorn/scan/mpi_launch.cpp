// Whether this process is a rank of an MPI job, from the launcher's
// environment, so that a plain run never initialises MPI (and a build without
// MPI can still tell that it was started as one of several copies).
#include "scan/mpi_scan.hpp"

#include "common/support.hpp"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace vorn_tool {

namespace {

// The value of the first of `names` that is set to a whole number, or -1.
int launcher_number(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        char *end = nullptr;
        const long number = std::strtol(value, &end, 10);
        if (*end == '\0' && number >= 0 && number <= 1'000'000'000) {
            return static_cast<int>(number);
        }
    }
    return -1;
}

}  // namespace

int launcher_ranks()
{
    // Open MPI's mpirun; the PMI of MPICH, Intel MPI and srun --mpi=pmi2.
    return std::max(launcher_number({"OMPI_COMM_WORLD_SIZE", "PMI_SIZE"}), 0);
}

#ifndef VORN_TOOL_WITH_MPI
bool mpi_available()
{
    return false;
}

std::optional<int> run_scan_as_mpi_rank(const scan_options_t &)
{
    const int ranks = launcher_ranks();
    if (ranks <= 1) {
        return std::nullopt;
    }
    // Every copy reaches this point: one message, and its exit code, from
    // the first is enough (a copy failing first could have the launcher end
    // the first before it says why).
    if (launcher_number({"OMPI_COMM_WORLD_RANK", "PMI_RANK"}) > 0) {
        return exit_ok;
    }
    throw usage_error("this vorn was built without MPI, so each of the " + std::to_string(ranks) +
                      " ranks would compute and write the whole scan: rebuild it with MPI (Debian: "
                      "libopenmpi-dev) or run one process");
}
#endif

}  // namespace vorn_tool
