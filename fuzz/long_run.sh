#!/usr/bin/env bash
# Grows the committed fuzz corpus: every harness (or those named) fuzzes for
# SECONDS into build/fuzz/long_run/<harness>, five at a time, then whatever
# reaches new code is merged into fuzz/corpus/<harness> (-merge=1 keeps the
# corpus minimal).  Needs the fuzz preset's build.
#   bash fuzz/long_run.sh SECONDS [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: long_run.sh SECONDS [HARNESS...]}
shift
bin=build/fuzz/fuzz
work=build/fuzz/long_run
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  for dir in fuzz/corpus/*/; do harnesses+=("$(basename "$dir")"); done
fi
parallel=${VORN_FUZZ_JOBS:-5}

grow() {
  local name=$1 max_len=384
  [[ $name == large_counts ]] && max_len=8192  # 160 entries and 512 angles
  mkdir -p "$work/$name/new"
  "$bin/fuzz_$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/$name/" "$work/$name/new" "fuzz/corpus/$name" \
    >"$work/$name/log" 2>&1 || { echo "fuzz_$name: FINDING, see $work/$name/"; return 1; }
  "$bin/fuzz_$name" -merge=1 "fuzz/corpus/$name" "$work/$name/new" >>"$work/$name/log" 2>&1
  echo "fuzz_$name: $(grep -m1 -o 'stat::average_exec_per_sec: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$') inputs/s," \
       "$(ls "fuzz/corpus/$name" | wc -l) files in fuzz/corpus/$name"
}

status=0 running=0
for name in "${harnesses[@]}"; do
  grow "$name" &
  running=$((running + 1))
  if ((running >= parallel)); then wait -n || status=1; running=$((running - 1)); fi
done
while ((running > 0)); do wait -n || status=1; running=$((running - 1)); done
du -sh --apparent-size fuzz/corpus
exit $status
