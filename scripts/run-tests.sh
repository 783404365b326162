#!/usr/bin/env bash
# Runs the test suite of each given build folder with ctest, then one closing line for all.
set -uo pipefail
passed=0 failed=0
for dir in "$@"; do
  echo "== tests in $dir"
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure --timeout 900 -j2 2>&1 | tee "$log"
  total=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/p' "$log" | tail -n1)
  bad=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$log" | tail -n1)
  if [[ -z $total ]]; then
    echo "ctest gave no summary for $dir"
    failed=$((failed + 1))
  else
    passed=$((passed + total - bad)); failed=$((failed + bad))
  fi
  rm -f "$log"
done
echo "all suites: $passed passed, $failed failed"
[[ $failed -eq 0 && $passed -gt 0 ]]
