#!/usr/bin/env bash
# Builds n2n's edge for Linux from n2n's unchanged source archive, with this
# machine's C compiler and Debian's hardening flags (dpkg-buildflags), as the
# Linux package and scripts/run.sh use it. Nothing in the archive is changed;
# the build runs in a scratch folder. The result is kept in OUT_DIR/<key>/edge,
# keyed by the archive's checksum, the compiler and the flags, so a second
# build is quick. Prints the path of the built edge on standard output.
#   scripts/build-linux-edge.sh ARCHIVE OUT_DIR
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 ARCHIVE OUT_DIR" >&2
  exit 2
fi
archive="$1" out_dir="$2"
fail() { echo "build-linux-edge: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/edge-build-common.sh"
[[ -f "$archive" ]] || fail "no source archive $archive"
for tool in gcc make autoreconf dpkg-buildflags; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done

# The archive's one top folder: n2n-<version>.
n2n_top "$archive"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flag() { dpkg-buildflags --get "$1" | sed 's/-ffile-prefix-map=[^ ]*//'; }
cflags="$(flag CFLAGS) $(flag CPPFLAGS)" ldflags="$(flag LDFLAGS)"
key="$(sha256sum "$archive" | cut -c1-16)-$(printf '%s\n' "$(gcc --version | head -n1)" "$cflags" "$ldflags" |
  sha256sum | cut -c1-8)"
out="$out_dir/$key"
print_kept "$out/edge"

unpack "$archive"
echo "build-linux-edge: building edge from $(basename "$archive")" >&2
if ! (
  cd "$work/$top"
  autoreconf -if
  ./configure CFLAGS="$cflags -ffile-prefix-map=$work/$top=." LDFLAGS="$ldflags"
  make -j"$(nproc)" edge
) >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  fail "the edge's build failed"
fi
mkdir -p "$out"
install -m 755 "$work/$top/edge" "$out/edge"
echo "$out/edge"
