#!/usr/bin/env bash
# Packs dist/kestrune-<version>-win64.zip from the Windows build: kestrune.exe
# (without debug information) and README.txt for users, in a folder
# kestrune-<version>/. First checks that the program is a 64-bit GUI program
# that imports no DLL a clean Windows lacks, and that it carries its manifest
# and version information (scripts/check-exe-resources.sh).
#   scripts/package-windows.sh [BUILD_DIR]     (default build/windows)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/windows}"
exe="$build/kestrune-gui/kestrune.exe"
[[ -f "$exe" ]] || { echo "package-windows: $exe not found: build the windows preset first" >&2; exit 1; }

version="$(sed -n 's/^project(kestrune VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
[[ -n "$version" ]] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
name="kestrune-$version"
zip_file="$here/dist/$name-win64.zip"

stage="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-package.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name"
x86_64-w64-mingw32-strip -o "$stage/$name/kestrune.exe" "$exe"

kind="$(file -b "$stage/$name/kestrune.exe")"
[[ "$kind" == "PE32+ executable (GUI) x86-64"* ]] || { echo "package-windows: kestrune.exe is \"$kind\"" >&2; exit 1; }

# DLLs that every 64-bit Windows 10/11 installation has.
system_dlls=(advapi32 bcrypt comdlg32 crypt32 dwmapi gdi32 imm32 kernel32 msvcrt mswsock ntdll ole32 oleaut32
  opengl32 secur32 setupapi shell32 shlwapi user32 userenv uxtheme version winhttp winmm ws2_32)
imports="$(x86_64-w64-mingw32-objdump -p "$stage/$name/kestrune.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')"
for dll in $imports; do
  lower="$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")"
  [[ " ${system_dlls[*]} " == *" $lower "* ]] ||
    { echo "package-windows: kestrune.exe imports $dll, which a clean Windows lacks" >&2; exit 1; }
done

# The application manifest and the version information, read back from the
# exe as Windows and Explorer will read them.
bash "$here/scripts/check-exe-resources.sh" "$stage/$name/kestrune.exe" "$version"

# Windows line ends for the people who open it in Notepad.
sed 's/$/\r/' "$here/packaging/README-windows.txt" >"$stage/$name/README.txt"

mkdir -p "$here/dist"
rm -f "$zip_file"
(cd "$stage" && zip -q -X -r "$zip_file" "$name")
echo "$zip_file: $kind; imports $(echo $imports)"
