#!/usr/bin/env bash
# Builds n2n's edge.exe for the Windows package from n2n's unchanged source
# archive, with the C tool chain of the Windows build (the one that built
# kestrune.exe, as the build's configure step wrote it down). Nothing in the archive is
# changed; the build runs in a scratch folder. Two link options make the
# edge load DLLs only from System32, as kestrune.exe does: an object of ours
# (packaging/edge/system32_dll_search.c) restricts the DLL search before the
# edge's main, and a folder searched first (-L) holds delay-import libraries
# for the DLLs it imports that are not Known DLLs (iphlpapi), made by
# scripts/make-delay-import-lib.sh. The result is kept in
# BUILD_DIR/n2n-edge/, keyed by the archive's checksum and the compiler, so a
# second package of the same build is quick.
# Prints the path of the built edge.exe on standard output.
#   scripts/build-windows-edge.sh ARCHIVE BUILD_DIR
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 ARCHIVE BUILD_DIR" >&2
  exit 2
fi
archive="$1" build="$2"
fail() { echo "build-windows-edge: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/edge-build-common.sh"
[[ -f "$archive" ]] || fail "no source archive $archive"
toolchain="$build/windows-toolchain.env"
[[ -f "$toolchain" ]] || fail "no $toolchain: configure the windows preset first"

tool() { sed -n "s/^$1=//p" "$toolchain" | head -n1; }
cc="$(tool CC)" ar="$(tool AR)" ranlib="$(tool RANLIB)"
[[ -n "$cc" && -n "$ar" && -n "$ranlib" ]] || fail "$toolchain names no C compiler, ar or ranlib"
command -v "$cc" >/dev/null || fail "the build's C compiler $cc is not installed"
host="$("$cc" -dumpmachine)"
[[ "$host" == x86_64-*-mingw32 ]] || fail "the build's C compiler makes programs for $host, not 64-bit Windows"

# The archive's one top folder: n2n-<version>.
n2n_top "$archive"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dll_search="$here/packaging/edge/system32_dll_search.c"
delay_loaded=(IPHLPAPI.dll)
key="$(sha256sum "$archive" | cut -c1-16)-$({ printf '%s\n' "$cc" "$("$cc" --version | head -n1)" "${delay_loaded[@]}"
  cat "$dll_search" "$here/scripts/make-delay-import-lib.sh"; } | sha256sum | cut -c1-8)"
out="$build/n2n-edge/$key"
print_kept "$out/edge.exe"

unpack "$archive"
tools=(CC="$cc" AR="$ar" RANLIB="$ranlib")
"$cc" -O2 -Wall -Wextra -c -o "$work/system32_dll_search.o" "$dll_search" >"$log" 2>&1 ||
  { cat "$log" >&2; fail "cannot compile $dll_search"; }
for dll in "${delay_loaded[@]}"; do
  lib="lib$(tr '[:upper:]' '[:lower:]' <<<"${dll%.dll}").a"
  bash "$here/scripts/make-delay-import-lib.sh" "$cc" "$dll" "$work/delay-imports/$lib" ||
    fail "cannot make the delay-import library for $dll"
done
link_flags="-L$work/delay-imports $work/system32_dll_search.o"
echo "build-windows-edge: building edge.exe from $(basename "$archive") with $(basename "$cc")" >&2
if ! (
  cd "$work/$top"
  autoreconf -if
  env "${tools[@]}" LDFLAGS="$link_flags" ./configure --host="$host"
  make -j"$(nproc)" CONFIG_TARGET=mingw "${tools[@]}" src/edge
) >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  fail "the edge's build failed"
fi
imports="$("$host-objdump" -p "$work/$top/src/edge.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')"
for dll in "${delay_loaded[@]}"; do
  grep -qx "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" <<<"$imports" && fail "edge.exe still imports $dll before its main"
done
mkdir -p "$out"
install -m 755 "$work/$top/src/edge.exe" "$out/edge.exe"
echo "$out/edge.exe"
