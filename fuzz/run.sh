#!/usr/bin/env bash
# Runs each fuzz target for a set time on a working copy of its seed corpus, after replaying
# every kept finding once. A crash, leak or time-out fails the run and names the input that
# caused it (copied below the build folder's artifacts/).
#
#   fuzz/run.sh BIN_DIR WORK_DIR SECONDS [TARGET...]
#
# BIN_DIR holds fuzz_layout and fuzz_convert; WORK_DIR receives the grown corpora (kept between
# runs, so a longer `make fuzz` starts where the last one stopped) and the artifacts.
set -uo pipefail

bin=${1:?usage: run.sh BIN_DIR WORK_DIR SECONDS [TARGET...]}
work=${2:?usage: run.sh BIN_DIR WORK_DIR SECONDS [TARGET...]}
seconds=${3:?usage: run.sh BIN_DIR WORK_DIR SECONDS [TARGET...]}
shift 3
targets=("$@")
((${#targets[@]})) || targets=(layout convert)
here=$(cd "$(dirname "$0")" && pwd)

# Leaks inside system libraries (fonts, Qt's platform plugin) are not ours.
export LSAN_OPTIONS="suppressions=$here/../tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

status=0
for t in "${targets[@]}"; do
  exe=$bin/fuzz_$t
  [[ -x $exe ]] || { echo "fuzz: $exe is not built"; status=1; continue; }
  corpus=$work/corpus/$t
  artifacts=$work/artifacts/$t/
  mkdir -p "$corpus" "$artifacts"
  cp -n "$here/corpus/$t"/* "$corpus"/ 2>/dev/null || true

  # Every input that once failed is a test case for good.
  shopt -s nullglob
  kept=("$here/regressions/$t"/*)
  shopt -u nullglob
  if ((${#kept[@]})); then
    echo "== fuzz_$t: replaying ${#kept[@]} kept finding(s)"
    if ! "$exe" -rss_limit_mb=4096 -timeout=25 "${kept[@]}" >"$work/replay-$t.log" 2>&1; then
      tail -n 40 "$work/replay-$t.log"
      echo "fuzz_$t: a kept finding fails again"
      status=1
      continue
    fi
  fi

  echo "== fuzz_$t: ${seconds}s"
  log=$work/fuzz-$t.log
  # One process, no forks: a smoke run on two shared cores must not take both.
  if "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=8192 \
       -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' "$log" | tr '\n' ' '
    echo
  else
    tail -n 60 "$log"
    echo "fuzz_$t: FAILED; the input is in $artifacts (keep it in fuzz/regressions/$t once fixed)"
    status=1
  fi
done
exit $status
