#!/usr/bin/env bash
# Runs the test suite of each given build folder with ctest; fails when any suite fails.
set -uo pipefail
failed=()
for dir in "$@"; do
  echo "== tests in $dir"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 900 -j2 || failed+=("$dir")
done
if ((${#failed[@]} > 0)); then
  echo "test suites with failures: ${failed[*]}"
  exit 1
fi
echo "all test suites passed: $*"
