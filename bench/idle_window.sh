#!/usr/bin/env bash
# What an idle window costs: the main window against a bare ImGui window built
# the same way, each run alone in a private Xvfb. Reports CPU seconds per
# second and peak resident memory, medians of several runs, and the ratios.
#   bench/idle_window.sh KESTRUNE BARE_WINDOW [RUNS=5] [SECONDS=5]
set -euo pipefail
kestrune=$(realpath "$1") bare=$(realpath "$2") runs="${3:-5}" seconds="${4:-5}"
warmup=2
tick=$(getconf CLK_TCK)

display=""
for n in $(seq 120 199); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n "$display" ]] || { echo "no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done

# utime + stime of all the process's threads, in clock ticks.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# One run: "cpu_seconds_per_second peak_rss_kib".
run_once() {
  local program="$1" dir pid t0 t1 s0 s1 hwm
  dir=$(mktemp -d)
  (cd "$dir" && exec env DISPLAY=":$display" NO_COLOR=1 "$program" >"$dir/out" 2>&1) &
  pid=$!
  sleep "$warmup"
  t0=$(cpu_ticks "$pid"); s0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(cpu_ticks "$pid"); s1=$(date +%s.%N)
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  [[ -n "${KEEP:-}" ]] && cat "$dir/out" >&2
  rm -rf "$dir"
  awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v tick="$tick" -v hwm="$hwm" \
    'BEGIN { printf "%.4f %d\n", (t1 - t0) / tick / (s1 - s0), hwm }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

k_cpu=() k_rss=() b_cpu=() b_rss=()
for i in $(seq "$runs"); do
  read -r c r < <(run_once "$kestrune"); k_cpu+=("$c"); k_rss+=("$r")
  read -r c r < <(run_once "$bare"); b_cpu+=("$c"); b_rss+=("$r")
  echo "run $i: kestrune ${k_cpu[-1]} cpu-s/s ${k_rss[-1]} KiB, bare ${b_cpu[-1]} cpu-s/s ${b_rss[-1]} KiB"
done

kc=$(printf '%s\n' "${k_cpu[@]}" | median); bc=$(printf '%s\n' "${b_cpu[@]}" | median)
kr=$(printf '%s\n' "${k_rss[@]}" | median); br=$(printf '%s\n' "${b_rss[@]}" | median)
echo
echo "idle window, medians of $runs runs of ${seconds} s (after ${warmup} s), Xvfb 1280x800:"
printf '  %-10s %10s %14s\n' "" "cpu-s/s" "peak RSS KiB"
printf '  %-10s %10.3f %14d\n' kestrune "$kc" "$kr" bare "$bc" "$br"
awk -v kc="$kc" -v bc="$bc" -v kr="$kr" -v br="$br" \
  'BEGIN { printf "  ratio      %10.3f %14.3f   (goals: cpu <= 1.10, rss <= 1.25)\n", kc / bc, kr / br }'
