#!/usr/bin/env bash
# Reliability checks, run by .ci/run after the release build and its tests:
#   asan      the whole test suite built with ASan and UBSan (g++)
#   tsan      the concurrency tests built with ThreadSanitizer (g++)
#   fuzz      every libFuzzer harness for a bounded time (clang, ASan, UBSan)
#   valgrind  memcheck over the C program and the C-entry unit tests of the
#             release build: no error, no leak
# Usage: .ci/robustness.sh [stage ...]   (default: all four, in this order)
#
# Environment:
#   VORN_BUILD_PREFIX   prefix of the build trees (default build/: build/asan,
#                       build/tsan, build/fuzz and build/release, as the presets)
#   VORN_FUZZ_SECONDS   time per harness (default 20; 10 on two cores or fewer)
#   VORN_VALGRIND_TESTS gtest filter of the unit tests run under valgrind
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${VORN_BUILD_PREFIX:-build/}
jobs=$(nproc)
# On a two-core machine the harnesses get half the time each, so that the whole
# CI run stays within its budget there; longer runs: fuzz/long_run.sh.
if ((jobs <= 2)); then default_fuzz_seconds=10; else default_fuzz_seconds=20; fi
fuzz_seconds=${VORN_FUZZ_SECONDS:-$default_fuzz_seconds}
# The C-entry suites (CVorn*, CCompute*, CEntries*, their parameterised
# tables); death tests fork and abort, which memcheck would report as leaks.
valgrind_tests=${VORN_VALGRIND_TESTS:-'CCompute*:CEntr*:CVorn*:*CShapeOf*:*CRadiusGridOf*:*CEntr*:*CApi*:-*Death*'}

# The same sanitizer options as the asan and tsan test presets.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

stage() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

configure() {  # preset
  cmake --preset "$1" -B "${prefix}$1" >/dev/null
}

run_asan() {
  stage "ASan and UBSan: whole test suite"
  configure asan
  cmake --build "${prefix}asan" -j "$jobs"
  ctest --test-dir "${prefix}asan" --output-on-failure --no-tests=error -j "$jobs"
}

run_tsan() {
  stage "ThreadSanitizer: concurrency tests"
  configure tsan
  cmake --build "${prefix}tsan" -j "$jobs" --target vorn_unit_tests vorn_micro_levels_tests
  ctest --test-dir "${prefix}tsan" --output-on-failure --no-tests=error -R Concurren
}

run_fuzz() {
  stage "libFuzzer: ${fuzz_seconds} s per harness"
  configure fuzz
  cmake --build "${prefix}fuzz" -j "$jobs" --target fuzz
  local work="${prefix}fuzz/runs"
  rm -rf "$work"
  local -a harnesses=()
  for dir in fuzz/corpus/*/; do harnesses+=("$(basename "$dir")"); done
  local failed=0 running=0 name
  for name in "${harnesses[@]}"; do
    mkdir -p "$work/$name/corpus"
    # New inputs go to the scratch corpus (first directory); the seeds are read only.
    ( "${prefix}fuzz/fuzz/fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$work/$name/" "$work/$name/corpus" "fuzz/corpus/$name" \
        >"$work/$name/log" 2>&1 && echo "fuzz_$name: ok" ) || { echo "fuzz_$name: FAILED"; exit 1; } &
    running=$((running + 1))
    if ((running >= jobs)); then
      wait -n || failed=1
      running=$((running - 1))
    fi
  done
  while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
  done
  if ((failed)); then
    for name in "${harnesses[@]}"; do
      if ls "$work/$name"/crash-* "$work/$name"/timeout-* "$work/$name"/oom-* >/dev/null 2>&1; then
        echo "--- fuzz_$name"; tail -n 40 "$work/$name/log"; ls "$work/$name"/crash-* "$work/$name"/timeout-* "$work/$name"/oom-* 2>/dev/null
      fi
    done
    return 1
  fi
}

run_valgrind() {
  stage "valgrind memcheck: C program and C-entry unit tests"
  configure release
  cmake --build "${prefix}release" -j "$jobs" --target vorn_c_api_test vorn_unit_tests
  local memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible
                  --errors-for-leak-kinds=definite,indirect,possible)
  "${memcheck[@]}" "${prefix}release/tests/c/vorn_c_api_test" >/dev/null
  "${memcheck[@]}" "${prefix}release/tests/unit/vorn_unit_tests" --gtest_brief=1 --gtest_filter="$valgrind_tests"
}

stages=("$@")
((${#stages[@]})) || stages=(asan tsan fuzz valgrind)
for s in "${stages[@]}"; do
  case "$s" in
    asan|tsan|fuzz|valgrind) "run_$s" ;;
    *) echo "unknown stage: $s (asan, tsan, fuzz, valgrind)" >&2; exit 2 ;;
  esac
done
stage "all robustness checks passed"
