#!/usr/bin/env bash
# Shapes/s of `vorn scan` as P MPI ranks of one thread each, against the
# threaded tool on as many threads, on the same cores.
#
#   bench/scan_mpi.sh VORN CPUS [REPEATS]
#
# CPUS is a list of 8 idle cores (e.g. 1,2,4,6,7,8,12,13): the threaded runs
# are pinned to the first T of them with taskset, the ranks are bound one per
# core to the first P with mpirun --cpu-set ... --bind-to core.  Runs are
# interleaved REPEATS times (default 3); the best of each is printed as a table (the least disturbed by other jobs).
set -euo pipefail
vorn=${1:?usage: scan_mpi.sh VORN CPUS [REPEATS]}
IFS=, read -r -a cpus <<< "${2:?give 8 idle cores, e.g. 1,2,4,6,7,8,12,13}"
repeats=${3:-3}
grid=(--grid c=1.0:2.6:200 --grid a4=-0.1:0.5:200 --set a3=0.05)
points=40000
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl_vader_single_copy_mechanism=none

first() { local IFS=,; echo "${cpus[*]:0:$1}"; }
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
best() { sort -g | head -n 1; }

declare -A runs
for ((r = 0; r < repeats; r++)); do
  for n in 1 2 4 8; do
    runs[threads $n]+="$(seconds taskset -c "$(first "$n")" "$vorn" scan "${grid[@]}" --threads "$n" -o /dev/null) "
    runs[ranks $n]+="$(seconds mpirun -n "$n" --cpu-set "$(first "$n")" --bind-to core \
                         "$vorn" scan "${grid[@]}" --threads 1 -o /dev/null) "
    # Start-up and end of a job: about one shape per rank.
    runs[start $n]+="$(seconds mpirun -n "$n" --cpu-set "$(first "$n")" --bind-to core \
                         "$vorn" scan --grid "c=1:2:$((n + 1))" --threads 1 -o /dev/null) "
  done
done

printf '| cores | threads: s | shapes/s | ranks: s | shapes/s | efficiency | start-up: s | efficiency after start-up | overhead per point |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
base=$(tr ' ' '\n' <<< "${runs[ranks 1]}" | grep . | best)
base_start=$(tr ' ' '\n' <<< "${runs[start 1]}" | grep . | best)
for n in 1 2 4 8; do
  t=$(tr ' ' '\n' <<< "${runs[threads $n]}" | grep . | best)
  m=$(tr ' ' '\n' <<< "${runs[ranks $n]}" | grep . | best)
  s=$(tr ' ' '\n' <<< "${runs[start $n]}" | grep . | best)
  # Efficiency of P ranks against one rank; overhead: the core time per point
  # the ranks spend beyond the threads, start-up excluded.
  printf '| %d | %.2f | %.0f | %.2f | %.0f | %.0f %% | %.2f | %.0f %% | %.1f µs |\n' "$n" "$t" "$(bc -l <<< "$points / $t")" \
    "$m" "$(bc -l <<< "$points / $m")" "$(bc -l <<< "100 * $base / ($n * $m)")" "$s" \
    "$(bc -l <<< "100 * ($base - $base_start) / ($n * ($m - $s))")" "$(bc -l <<< "1000000 * $n * (($m - $s) - $t) / $points")"
done
