#!/usr/bin/env bash
# clang-tidy's bugprone checks (configured in .clang-tidy) over the library,
# the tool and the examples, against the release build's compile database.
set -euo pipefail
cd "$(dirname "$0")/.."

database=build/release/compile_commands.json
[ -f "$database" ] || { echo "lint: run the release configure first ($database missing)" >&2; exit 1; }
ls src/*/*.cpp tools/vorn/*.cpp tools/vorn/*/*.cpp examples/*.cpp |
  xargs -P "$(nproc)" -n 4 clang-tidy -p build/release --quiet 2>&1 |
  tee build/release/clang-tidy.log | grep -E "(warning|error):" && { echo "lint: clang-tidy findings above" >&2; exit 1; }
echo "lint: clang-tidy bugprone checks clean"
