#!/usr/bin/env bash
# Installs what is missing, builds the release build with the benchmarks and
# runs them. Prints one table: each figure for Kestrune, for its reference
# (built in this tree) and their ratio, measured side by side in the same run.
#   scripts/bench.sh           the full suite, about twenty minutes; run it on a quiet machine
#   scripts/bench.sh --smoke   tiny sizes, one run each, well under a minute
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh >&2
# DEMO KEY: the benchmarks never use the built-in key; a placeholder lets the build configure.
export KESTRUNE_KEY="${KESTRUNE_KEY:-demokeyxx}"
# The real n2n for the real-edge row, when ../shared/peers is there.
if [[ -x "$here/../shared/peers/build-n2n.sh" ]]; then
  bash "$here/../shared/peers/build-n2n.sh" linux "$here/build/n2n/linux" >&2
fi
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_programs >&2
mapfile -t programs < build/bench/bench/suite-programs
exec bench/run_suite.sh "${programs[@]}" "$@"
