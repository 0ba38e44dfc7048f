#!/usr/bin/env bash
# Runs every benchmark and prints one table: each figure for Kestrune, for its
# reference, their ratio and the goal. Progress and single runs go to stderr.
#   bench/run_suite.sh --app KESTRUNE_TEST_APP --bare BARE_WINDOW --fake-edge FAKE_EDGE
#                      --bin-dir DIR_OF_BENCH_PROGRAMS [--n2n-dir REAL_N2N_DIR] [--smoke]
# --smoke: tiny sizes, one run each; shows that every benchmark works, measures nothing.
set -uo pipefail
app="" bare="" fake_edge="" bin="" n2n="" smoke=0
while (($#)); do
  case "$1" in
    --app) app="$2"; shift 2 ;;
    --bare) bare="$2"; shift 2 ;;
    --fake-edge) fake_edge="$2"; shift 2 ;;
    --bin-dir) bin="$2"; shift 2 ;;
    --n2n-dir) n2n="$2"; shift 2 ;;
    --smoke) smoke=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x "$app" && -x "$bare" && -x "$fake_edge" && -d "$bin" ]] || { echo "missing programs; see the usage in $0" >&2; exit 2; }

if ((smoke)); then
  mode="smoke run, tiny sizes (not a measurement)"
  window_args=(--frame-runs 1 --runs 1 --warmup-s 1 --idle-s 1 --flood-lines 10000 --long-line-kib 1024 --memory-runs 1
               --close-runs 1 --rest-runs 1 --rest-cycles 1 --reports 2 --forward-runs 1 --forward-lines 10000)
  lines_args=(--lines 10000 --runs 1)
  cycle_args=(--cycles 20 --warmup 20)
  real_edge_args=(--runs 1 --user-runs 1)
  glyph_args=(--lines 400 --rate 400 --warmup-s 0.5 --settle-s 0.5 --runs 1)
  view_args=(--peers 5000 --runs 1 --seconds 3)
else
  mode="medians: first frame of 31 runs, memory under a flood, CJK lines and a view of 5000 peers of 3, a report or a"
  mode+=" click at rest of 24 or 8, lines forwarded of 15 pairs, the view's CPU of 11, CPU at rest over 20 s of 3,"
  mode+=" the real edge's endings as a user of 3, the rest of 7; runs alternating"
  window_args=(--frame-runs 31 --runs 3 --warmup-s 2 --idle-s 20 --flood-lines 1000000 --long-line-kib 102400
               --memory-runs 3 --close-runs 7 --rest-runs 2 --rest-cycles 2 --reports 6 --forward-runs 15
               --forward-lines 5000000)
  lines_args=(--lines 1000000 --runs 7)
  cycle_args=(--cycles 500 --warmup 100)
  real_edge_args=(--runs 7 --user-runs 3)
  glyph_args=(--lines 400 --rate 100 --warmup-s 1 --settle-s 2 --runs 3)
  view_args=(--peers 5000 --runs 3 --seconds 8)
fi

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
status=0
run() {
  echo "== $1" >&2
  "$@" >>"$rows" || { echo "!! $1 failed (exit $?)" >&2; status=1; }
}
run "$bin/kestrune_bench_window" --kestrune "$app" --bare "$bare" --fake-edge "$fake_edge" "${window_args[@]}"
run "$bin/kestrune_bench_edge_lines" --fake-edge "$fake_edge" "${lines_args[@]}"
run "$bin/kestrune_bench_start_stop" --fake-edge "$fake_edge" "${cycle_args[@]}"
run "$bin/kestrune_bench_real_edge" --app "$app" --n2n-dir "${n2n:-/nonexistent}" "${real_edge_args[@]}"
run "$bin/kestrune_bench_glyphs" "${glyph_args[@]}"
run "$bin/kestrune_bench_edge_view" --fake-edge "$fake_edge" "${view_args[@]}"
view_window_args=(--cpu-runs 11 --cpu-s 10 --memory-runs 3); ((smoke)) && view_window_args=(--cpu-runs 1 --memory-runs 1 --warmup-s 0.5 --cpu-s 1 --settle-s 0.5)
run "$bin/kestrune_bench_edge_view_window" --kestrune "$app" --fake-edge "$fake_edge" "${view_window_args[@]}"
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "Kestrune benchmarks: $mode; $(nproc) cores; load average at start $load_start, at end $load_end"
echo
{
  printf 'figure\tKestrune\treference\tratio\tgoal\tverdict\n'
  grep '^row' "$rows" | cut -f2-
} | awk -F'\t' '
  { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR; if (NF > nf) nf = NF }
  function line(r,   i, s) { s = "|"; for (i = 1; i <= nf; ++i) s = s sprintf(" %-*s |", w[i], cell[r, i]); print s }
  END {
    line(1)
    s = "|"; for (i = 1; i <= nf; ++i) { d = ""; for (j = 0; j < w[i] + 2; ++j) d = d "-"; s = s d "|" } print s
    for (r = 2; r <= n; ++r) line(r)
  }'
exit $status
