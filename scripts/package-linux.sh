#!/usr/bin/env bash
# Packs dist/kestrune_<version>_amd64.deb for Debian 12, with dpkg-deb:
#   /usr/bin/kestrune           starts Kestrune in the user's own working folder
#                               ($XDG_STATE_HOME/kestrune), where ./edge links to
#   /usr/lib/kestrune/edge      n2n's edge, built from n2n's unchanged source
#                               archive with this machine's tool chain; the
#                               postinst gives it cap_net_admin, for the group kestrune
#   /usr/lib/kestrune/kestrune  the release build of the program
#   the menu entry, its icons (hicolor), AppStream metainfo, a man page,
#   /usr/share/doc/kestrune/copyright (machine-readable), and n2n's COPYING
#   (GPL-3.0) and source archive in /usr/share/kestrune/n2n/.
# The dependencies are found from the binaries (dpkg-shlibdeps).
#   scripts/package-linux.sh [--n2n-archive ARCHIVE] [BUILD_DIR]   (default build/package-linux)
# The n2n source archive: --n2n-archive, else $KESTRUNE_N2N_ARCHIVE, else
# ../shared/peers/n2n-3.1.1.tar.gz beside the project. The package needs it.
# The build settings (KESTRUNE_KEY and the others) are taken as by any build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
archive="${KESTRUNE_N2N_ARCHIVE:-}"
if [[ "${1:-}" == --n2n-archive ]]; then
  (($# >= 2)) || { echo "usage: $0 [--n2n-archive ARCHIVE] [BUILD_DIR]" >&2; exit 2; }
  archive="$2"
  shift 2
fi
[[ -n "$archive" ]] || archive="$here/../shared/peers/n2n-3.1.1.tar.gz"
build="${1:-$here/build/package-linux}"
fail() { echo "package-linux: $*" >&2; exit 1; }
[[ -f "$archive" ]] || fail "no n2n source archive at $archive (give one with --n2n-archive or KESTRUNE_N2N_ARCHIVE)"
archive="$(realpath "$archive")"
for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags fakeroot cmake ninja gzip; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done

version="$(sed -n 's/^project(kestrune VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
[[ -n "$version" ]] || fail "no version in CMakeLists.txt"
arch="$(dpkg --print-architecture)"
[[ "$arch" == amd64 ]] || fail "this machine builds for $arch, the package is for amd64"
deb="$here/dist/kestrune_${version}_${arch}.deb"
maintainer="Kestrune <packages@kestrune.net>"
# Dates from the last commit, so that the same tree packs the same files.
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)}"
export SOURCE_DATE_EPOCH="$epoch"

# The release build of the program, with Debian's hardening flags. Not with
# warnings as errors: at -O3 GCC 12 sees overlaps in std::string that are not
# there (-Wrestrict); the test command builds the same code with -Werror.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_WERROR=OFF \
  "-DCMAKE_C_FLAGS=$(flags CFLAGS) $(flags CPPFLAGS)" "-DCMAKE_CXX_FLAGS=$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" >/dev/null
cmake --build "$build" --target kestrune kestrune_hicolor_icons
edge="$(bash "$here/scripts/build-linux-edge.sh" "$archive" "$here/build/n2n-edge")"

stage="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-deb.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
# dpkg-shlibdeps looks for the files in debian/<package>.
root="$stage/debian/kestrune"
pkg="$here/packaging/linux"
doc="$root/usr/share/doc/kestrune"
mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/kestrune" "$root/usr/share/applications" \
  "$root/usr/share/metainfo" "$root/usr/share/man/man1" "$root/usr/share/kestrune/n2n" "$doc"
strip_to() { strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$2" "$1"; }
strip_to "$build/kestrune-gui/kestrune" "$root/usr/lib/kestrune/kestrune"
strip_to "$edge" "$root/usr/lib/kestrune/edge"
install -m 755 "$pkg/kestrune.sh" "$root/usr/bin/kestrune"
install -m 644 "$pkg/net.kestrune.kestrune.desktop" "$root/usr/share/applications/"
day="$(date -u -d "@$epoch" +%Y-%m-%d)"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$day/" "$pkg/net.kestrune.kestrune.metainfo.xml" \
  >"$root/usr/share/metainfo/net.kestrune.kestrune.metainfo.xml"
(cd "$build/kestrune-gui/icons" && find hicolor -name '*.png' -print0 |
  xargs -0 -I{} install -D -m 644 {} "$root/usr/share/icons/{}")
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$day/" "$pkg/kestrune.1" | gzip -9n >"$root/usr/share/man/man1/kestrune.1.gz"
sed -e "s/@VERSION@/$version/" -e "s/@MAINTAINER@/$maintainer/" \
  -e "s/@DATE_RFC2822@/$(date -u -R -d "@$epoch")/" "$pkg/changelog.in" | gzip -9n >"$doc/changelog.gz"
bash "$here/scripts/linux-copyright.sh" "$doc/copyright" "$archive"
top="$(tar -tzf "$archive" 2>/dev/null | head -n1 || true)"
top="${top%%/*}"
tar -xzOf "$archive" "$top/COPYING" >"$root/usr/share/kestrune/n2n/COPYING" || fail "$archive holds no $top/COPYING"
[[ -s "$root/usr/share/kestrune/n2n/COPYING" ]] || fail "$archive's COPYING is empty"
install -m 644 "$archive" "$root/usr/share/kestrune/n2n/$top.tar.gz"
install -m 755 "$pkg/postinst" "$pkg/postrm" "$root/DEBIAN/"

# What the binaries link, as Debian's packages: dpkg-shlibdeps reads the
# package's name from a control file of the usual layout.

printf 'Source: kestrune\n\nPackage: kestrune\nArchitecture: %s\n' "$arch" >"$stage/debian/control"
shlibs="$(cd "$stage" && dpkg-shlibdeps -O -edebian/kestrune/usr/lib/kestrune/kestrune -edebian/kestrune/usr/lib/kestrune/edge)"
shlibs="${shlibs#shlibs:Depends=}"
[[ -n "$shlibs" ]] || fail "dpkg-shlibdeps found no dependencies"

find "$root" -type d -exec chmod 755 {} +
find "$root/usr" -type f ! -perm -u+x -exec chmod 644 {} +
find "$root" -exec touch -h -d "@$epoch" {} +
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/md5sums"
size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
cat >"$root/DEBIAN/control" <<CONTROL
Package: kestrune
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $shlibs, adduser, libcap2-bin
Section: net
Priority: optional
Description: window that starts, watches and stops the n2n VPN edge
 Kestrune starts, watches and stops the edge of the n2n VPN. Its one window
 shows the edge's state, a button that starts or stops it, what the running
 edge knows (its supernode, its address, its peers) and the edge's last
 output lines.
 .
 The package brings n2n 3.1.1's edge, allowed to create its network device
 for the members of the group kestrune.
CONTROL
touch -d "@$epoch" "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$here/dist"
rm -f "$deb"
fakeroot dpkg-deb -Zxz --root-owner-group --build "$root" "$deb" >/dev/null
echo "$deb: $(stat -c %s "$deb") bytes"
dpkg-deb --field "$deb" Depends Installed-Size
