#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux
# build, the core tests under ASan+UBSan and under TSan, and the Windows
# cross build with its tests under Wine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
# DEMO KEY: tests run with a placeholder key; none is ever printed.
export KESTRUNE_KEY="${KESTRUNE_KEY:-demokeyxx}"
jobs="$(nproc)"

step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

# The real n2n edge and supernode, for the tests that run them: built from
# ../shared/peers when it is there (the tests skip, saying why, when not).
peers="$here/../shared/peers"
if [[ -x "$peers/build-n2n.sh" ]]; then
  step "real n2n (Linux)"
  bash "$peers/build-n2n.sh" linux "$here/build/n2n/linux"
fi

step "Linux build"
cmake --preset dev -DKESTRUNE_WERROR=ON >/dev/null
cmake --build --preset dev -j "$jobs"
step "Linux tests"
ctest --preset dev -j "$jobs"

for preset in asan tsan; do
  step "core tests under $preset"
  cmake --preset "$preset" -DKESTRUNE_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
step "Windows"
bash scripts/test-windows.sh
step "all tests passed"
