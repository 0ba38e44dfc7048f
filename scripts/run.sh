#!/usr/bin/env bash
# Installs what is missing, builds Kestrune and starts it in run/, where n2n's
# `edge` is looked for and kestrune.log is written. Without an edge there, one
# is built from n2n's source archive when there is one (--n2n-archive FILE,
# else $KESTRUNE_N2N_ARCHIVE, else ../shared/peers/n2n-3.1.1.tar.gz) and given
# its capability (through sudo).
#   scripts/run.sh [--n2n-archive FILE]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
archive="${KESTRUNE_N2N_ARCHIVE:-$here/../shared/peers/n2n-3.1.1.tar.gz}"
if [[ "${1:-}" == --n2n-archive ]]; then
  (($# == 2)) || { echo "usage: $0 [--n2n-archive FILE]" >&2; exit 2; }
  archive="$2"
  [[ -f "$archive" ]] || { echo "run: no n2n source archive $archive" >&2; exit 1; }
fi
bash scripts/install-deps.sh
# DEMO KEY: a placeholder so that a fresh clone builds. Give your community's
# real key with KESTRUNE_KEY=... (it is compiled in, never logged).
export KESTRUNE_KEY="${KESTRUNE_KEY:-demokeyxx}"
cmake --preset dev -DKESTRUNE_BUILD_TESTS=OFF >/dev/null
cmake --build --preset dev --target kestrune
mkdir -p run
bash scripts/run-edge.sh "$archive" run
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: Kestrune needs one. Start it under a virtual X server, e.g." >&2
  echo "  xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
cd run
exec "$here/build/dev/kestrune-gui/kestrune"
