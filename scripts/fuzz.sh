#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with ASan and UBSan) and runs each
# from its seeds for a bounded time. Fails on any finding: a broken property,
# a crash, a sanitizer report, a hang or a leak; the input that found it is
# kept in build/fuzz-findings/. Prints each target's executions.
#   scripts/fuzz.sh                     every target for 15 s, one after another (about 3 min)
#   scripts/fuzz.sh --seconds 300 --jobs 3   the longer run: 5 min each, three at a time
#   scripts/fuzz.sh --only peer_row     one target
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
seconds=15 jobs=1 only=""
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
# DEMO KEY: the fuzz build never uses the key; a placeholder lets it configure.
export KESTRUNE_KEY="${KESTRUNE_KEY:-demokeyxx}"
cmake --preset fuzz >/dev/null
build_log="$(mktemp)"
cmake --build --preset fuzz -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" >"$build_log" 2>&1 || { cat "$build_log"; exit 1; }
rm -f "$build_log"

bin="$here/build/fuzz/kestrune-gui/tests/fuzz"
seeds="$here/kestrune-gui/tests/fuzz/corpus"
findings="$here/build/fuzz-findings"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
targets=()
for program in "$bin"/*_fuzz; do
  name="$(basename "$program" _fuzz)"
  [[ -z "$only" || "$only" == "$name" ]] && targets+=("$name")
done
((${#targets[@]})) || { echo "no fuzz target ${only}" >&2; exit 2; }

# One target: a fresh corpus grows in the work folder, the seeds stay as they are.
run_one() {
  local name="$1" dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local status=0
  "$bin/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$seeds/$name" >"$dir/log" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if ((running >= jobs)); then wait -n || true; running=$((running - 1)); fi
done
wait

failed=0
printf '%-18s %14s  %s\n' target executions result
for name in "${targets[@]}"; do
  dir="$work/$name"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n1)
  if [[ "$(cat "$dir/status")" == 0 ]]; then
    printf '%-18s %14s  %s\n' "$name" "${runs:-?}" "no finding in ${seconds} s"
  else
    failed=1
    mkdir -p "$findings/$name"
    cp "$dir/log" "$findings/$name/log"
    cp "$dir"/artifacts/* "$findings/$name/" 2>/dev/null || true
    printf '%-18s %14s  %s\n' "$name" "${runs:-?}" "FINDING: see build/fuzz-findings/$name/"
    grep -m3 -E 'property broken|ERROR: |runtime error' "$dir/log" | sed 's/^/    /' || true
  fi
done
exit "$failed"
