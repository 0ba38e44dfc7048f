#!/usr/bin/env bash
# Packs dist/kestrune-<version>-win64.zip from the Windows build, in a folder
# kestrune-<version>/, and the installer dist/kestrune-<version>-win64.msi
# with the same files (scripts/build-msi.sh):
#   kestrune.exe              without debug information
#   edge.exe                  n2n's edge, built from n2n's unchanged source
#                             archive with kestrune.exe's tool chain
#   COPYING, n2n-*.tar.gz     n2n's licence (GPL-3.0) and that source archive
#   THIRD-PARTY-NOTICES.txt   the licences of what kestrune.exe is built from
#   README.txt                for the Windows user
# Both programs are checked first: 64-bit Windows programs that import no DLL
# a clean Windows lacks; kestrune.exe a GUI program with its manifest, icon and
# version information (scripts/check-exe-resources.sh).
#   scripts/package-windows.sh [--n2n-archive ARCHIVE] [BUILD_DIR]   (default build/windows)
# The n2n source archive: --n2n-archive, else $KESTRUNE_N2N_ARCHIVE, else
# ../shared/peers/n2n-3.1.1.tar.gz beside the project. A given archive that is
# not there is an error; without the default one the zip is built without
# edge.exe, and the step says so.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
archive="${KESTRUNE_N2N_ARCHIVE:-}"
archive_given=0
[[ -n "$archive" ]] && archive_given=1
if [[ "${1:-}" == --n2n-archive ]]; then
  (($# >= 2)) || { echo "usage: $0 [--n2n-archive ARCHIVE] [BUILD_DIR]" >&2; exit 2; }
  archive="$2" archive_given=1
  shift 2
fi
((archive_given)) || archive="$here/../shared/peers/n2n-3.1.1.tar.gz"
build="${1:-$here/build/windows}"
fail() { echo "package-windows: $*" >&2; exit 1; }
# Only the default archive may be absent: a zip without edge.exe was not asked for.
if ((archive_given)) && [[ ! -f "$archive" ]]; then fail "the given n2n source archive $archive does not exist"; fi
exe="$build/kestrune-gui/kestrune.exe"
[[ -f "$exe" ]] || fail "$exe not found: build the windows preset first"

version="$(sed -n 's/^project(kestrune VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
[[ -n "$version" ]] || fail "no version in CMakeLists.txt"
name="kestrune-$version"
zip_file="$here/dist/$name-win64.zip"
msi_file="$here/dist/$name-win64.msi"

stage="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-package.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
folder="$stage/$name"
mkdir -p "$folder"
x86_64-w64-mingw32-strip -o "$folder/kestrune.exe" "$exe"

# DLLs that every 64-bit Windows 10/11 installation has.
system_dlls=(advapi32 bcrypt comdlg32 crypt32 dwmapi gdi32 imm32 iphlpapi kernel32 msvcrt mswsock ntdll ole32
  oleaut32 opengl32 secur32 setupapi shell32 shlwapi user32 userenv uxtheme version winhttp winmm ws2_32)
# A 64-bit Windows program of the given subsystem (GUI, console) that imports
# only system DLLs. Prints its kind and imports.
check_program() { # file, subsystem
  local file="$1" subsystem="$2" kind imports dll lower
  kind="$(file -b "$file")"
  [[ "$kind" == "PE32+ executable ($subsystem) x86-64"* ]] || fail "$(basename "$file") is \"$kind\""
  imports="$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')"
  for dll in $imports; do
    lower="$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")"
    [[ " ${system_dlls[*]} " == *" $lower "* ]] ||
      fail "$(basename "$file") imports $dll, which a clean Windows lacks"
  done
  echo "$(basename "$file"): $kind; imports $(echo $imports)"
}
summary=("$(check_program "$folder/kestrune.exe" GUI)")

# The application manifest, the icon and the version information, read back
# from the exe as Windows and Explorer will read them.
bash "$here/scripts/check-exe-resources.sh" "$folder/kestrune.exe" "$version"

# n2n's edge, its licence and its source.
if [[ -f "$archive" ]]; then
  edge="$(bash "$here/scripts/build-windows-edge.sh" "$archive" "$build")"
  x86_64-w64-mingw32-strip -o "$folder/edge.exe" "$edge"
  summary+=("$(check_program "$folder/edge.exe" console)")
  bash "$here/scripts/check-exe-resources.sh" --imports "$folder/edge.exe"
  top="$(tar -tzf "$archive" 2>/dev/null | head -n1 || true)"
  top="${top%%/*}"
  tar -xzOf "$archive" "$top/COPYING" >"$folder/COPYING" || fail "$archive holds no $top/COPYING"
  [[ -s "$folder/COPYING" ]] || fail "$archive's COPYING is empty"
  cp "$archive" "$folder/$top.tar.gz"
else
  echo "package-windows: no n2n source archive at $archive: the zip is built WITHOUT edge.exe" \
    "(give one with --n2n-archive or KESTRUNE_N2N_ARCHIVE)" >&2
fi

# Windows line ends for the people who open them in Notepad.
bash "$here/scripts/third-party-notices.sh" "$stage/notices.txt" "$build/kestrune-gui/kestrune.map" ||
  fail "THIRD-PARTY-NOTICES.txt cannot be written"
sed 's/$/\r/' "$stage/notices.txt" >"$folder/THIRD-PARTY-NOTICES.txt"
sed 's/$/\r/' "$here/packaging/README-windows.txt" >"$folder/README.txt"

mkdir -p "$here/dist"
rm -f "$zip_file"
(cd "$stage" && zip -q -X -r "$zip_file" "$name")
rm -f "$msi_file"
bash "$here/scripts/build-msi.sh" "$folder" "$build/kestrune-gui/generated/kestrune.ico" "$version" "$msi_file"
printf '%s\n' "${summary[@]}"
echo "$zip_file:"
unzip -l "$zip_file" | sed -n '4,/^---------/p' | sed '$d'
echo "$msi_file: $(stat -c %s "$msi_file") bytes, installs into C:\Program Files\Kestrune"
