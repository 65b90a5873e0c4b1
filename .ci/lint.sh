#!/usr/bin/env bash
# clang-tidy's bugprone checks (configured in .clang-tidy) over the library,
# the tool and the examples, against the release build's compile database.
set -euo pipefail
cd "$(dirname "$0")/.."

database=build/release/compile_commands.json
[ -f "$database" ] || { echo "lint: run the release configure first ($database missing)" >&2; exit 1; }
# The findings decide, not clang-tidy's exit status: under pipefail a failing
# clang-tidy used to skip the check below and report "clean".
ls src/*/*.cpp tools/vorn/*.cpp tools/vorn/*/*.cpp examples/*.cpp |
  xargs -P "$(nproc)" -n 4 clang-tidy -p build/release --quiet >build/release/clang-tidy.log 2>&1 || true
if grep -E "(warning|error):" build/release/clang-tidy.log; then
  echo "lint: clang-tidy findings above" >&2
  exit 1
fi
echo "lint: clang-tidy bugprone checks clean"
