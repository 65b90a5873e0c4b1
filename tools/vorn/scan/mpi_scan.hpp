// `vorn scan` as one job of several MPI ranks: `mpirun -n P vorn scan ...`.
//
// Rank 0 prepares the scan exactly as a single process does (checks, opens
// and locks the output, finds what --resume still has to compute) and is the
// output's only writer.  It hands out chunks of the remaining points on
// demand, to every rank and to its own threads, so that ranks on slow
// regions of the deformation space take fewer chunks; it puts the computed
// chunks back in scan order and writes them through the ordinary writers.
// The file is therefore the single-process file byte for byte, for any P and
// any thread count, and a job killed at any moment (one rank dying takes the
// job down) leaves what a killed single process leaves: a prefix of whole
// lines in order, or an HDF5 file whose done mask marks the complete points,
// which --resume completes.
#ifndef VORN_TOOL_SCAN_MPI_SCAN_HPP
#define VORN_TOOL_SCAN_MPI_SCAN_HPP

#include "scan/definition.hpp"

#include <optional>

namespace vorn_tool {

// The number of ranks of the job an MPI launcher (Open MPI's mpirun, MPICH's
// or Intel's mpiexec, srun --mpi=pmi2) started this process in, read from the
// launcher's environment; 0 when the process runs on its own.
int launcher_ranks();

// Whether this vorn was built with MPI.
bool mpi_available();

// Does this rank's part of the scan and returns its exit code when the
// process is a rank of an MPI job; nullopt when it runs on its own (the
// caller then scans alone, without touching MPI).  A vorn built without MPI
// refuses to run as one of several ranks, each of which would compute and
// write the whole scan.
std::optional<int> run_scan_as_mpi_rank(const scan_options_t &options);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_MPI_SCAN_HPP
