#!/usr/bin/env bash
# Builds n2n's edge.exe for the Windows package from n2n's unchanged source
# archive, with the C tool chain of the Windows build (the one that built
# kestrune.exe, as the build's configure step wrote it down). Nothing in the archive is
# changed; the build runs in a scratch folder. The result is kept in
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
top="$(tar -tzf "$archive" 2>/dev/null | head -n1 || true)"
top="${top%%/*}"
[[ "$top" == n2n-* ]] || fail "$archive is not an n2n source archive (its top folder is \"$top\")"

key="$(sha256sum "$archive" | cut -c1-16)-$(printf '%s\n' "$cc" "$("$cc" --version | head -n1)" | sha256sum | cut -c1-8)"
out="$build/n2n-edge/$key"
if [[ -x "$out/edge.exe" ]]; then
  echo "$out/edge.exe"
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-edge-build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tar -xzf "$archive" -C "$work"
log="$work/build.log"
tools=(CC="$cc" AR="$ar" RANLIB="$ranlib")
echo "build-windows-edge: building edge.exe from $(basename "$archive") with $(basename "$cc")" >&2
if ! (
  cd "$work/$top"
  autoreconf -if
  env "${tools[@]}" ./configure --host="$host"
  make -j"$(nproc)" CONFIG_TARGET=mingw "${tools[@]}" src/edge
) >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  fail "the edge's build failed"
fi
mkdir -p "$out"
install -m 755 "$work/$top/src/edge.exe" "$out/edge.exe"
echo "$out/edge.exe"
