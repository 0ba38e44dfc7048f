#!/usr/bin/env bash
# Installs what is missing, builds Kestrune and starts it in run/, where n2n's
# `edge` is looked for and kestrune.log is written.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
# DEMO KEY: a placeholder so that a fresh clone builds. Give your community's
# real key with KESTRUNE_KEY=... (it is compiled in, never logged).
export KESTRUNE_KEY="${KESTRUNE_KEY:-demokeyxx}"
cmake --preset dev -DKESTRUNE_BUILD_TESTS=OFF >/dev/null
cmake --build --preset dev --target kestrune
mkdir -p run
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: Kestrune needs one. Start it under a virtual X server, e.g." >&2
  echo "  xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
cd run
exec "$here/build/dev/kestrune-gui/kestrune"
