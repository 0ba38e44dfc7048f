#!/usr/bin/env bash
# The Windows side of the test command: installs the MinGW-w64 tool chain and
# Wine when missing, cross-builds the program and its tests (preset windows),
# runs the tests under Wine, builds the real n2n edge.exe (when ../shared/peers
# is there), packs dist/kestrune-<version>-win64.zip and .msi (with n2n's
# edge.exe when ../shared/peers holds n2n's source archive), and runs the
# real-window tests of kestrune.exe under Wine inside Xvfb (with the stand-in
# edge, with the real one, from the zip and installed from the .msi).
# The Wine prefix lives in build/windows/wine-prefix; its session (wine server
# and Xvfb, see scripts/wine-run.sh) is stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh --windows
# DEMO KEY: tests run with a placeholder key; none is ever printed.
export KESTRUNE_KEY="${KESTRUNE_KEY:-demokeyxx}"
jobs="$(nproc)"
prefix="$here/build/windows/wine-prefix"

step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

step "lint of the Windows-only files (clang-tidy)"
bash scripts/lint.sh --windows

step "Wine prefix and session"
trap 'scripts/wine-run.sh "$prefix" --server-stop' EXIT
scripts/wine-run.sh "$prefix" --display >/dev/null

step "Windows build (MinGW-w64)"
cmake --preset windows -DKESTRUNE_WERROR=ON >/dev/null
cmake --build --preset windows -j "$jobs"

step "Windows tests under Wine"
ctest --preset windows -j "$jobs" -LE app

# The real n2n (edge.exe, and the Linux supernode it talks to) for the
# real-edge test; without ../shared/peers that test skips.
peers="$here/../shared/peers"
if [[ -f "$peers/build-n2n.sh" ]]; then
  step "real n2n 3.1.1: edge.exe and the Linux supernode"
  bash "$peers/build-n2n.sh" windows build/n2n/windows
  bash "$peers/build-n2n.sh" linux build/n2n/linux
else
  echo "no ../shared/peers beside the project: the test with the real edge.exe will be skipped"
fi

step "Windows package"
bash scripts/package-windows.sh build/windows

step "real-window tests of kestrune.exe under Wine in Xvfb"
ctest --preset windows -L app
step "Windows tests passed"
