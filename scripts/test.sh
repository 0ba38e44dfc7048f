#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux
# build and package, the core tests under ASan+UBSan, under TSan and built by clang with
# warnings as errors, a short run of every fuzz target, and the Windows cross
# build with its tests under Wine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
# DEMO KEY: tests run with a placeholder key; none is ever printed.
export KESTRUNE_KEY="${KESTRUNE_KEY:-demokeyxx}"
jobs="$(nproc)"

step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

# The layout and clang-tidy first: a slip fails here, in minutes, not after the tests.
step "format (clang-format)"
bash scripts/check-format.sh
step "lint (clang-tidy)"
bash scripts/lint.sh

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
# The Linux package, which the package tests check, install and run.
if [[ -f "$peers/n2n-3.1.1.tar.gz" ]]; then
  step "Linux package"
  bash scripts/package-linux.sh
fi
step "Linux tests"
ctest --preset dev -j "$jobs"

for preset in asan tsan clang; do
  step "core tests under $preset"
  cmake --preset "$preset" -DKESTRUNE_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
step "fuzz targets, 15 s each"
# Each target is one process on one core: they run side by side.
bash scripts/fuzz.sh --seconds 15 --jobs "$jobs"
step "Windows"
bash scripts/test-windows.sh
step "all tests passed"
