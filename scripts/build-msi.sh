#!/usr/bin/env bash
# Builds Kestrune's Windows Installer package from the package's folder (the
# one the zip holds) with msitools' wixl, from packaging/kestrune.wxs: per
# machine into C:\Program Files\Kestrune, a Start-menu shortcut "Kestrune"
# that starts in that folder, an entry in "Apps" with the program's icon and
# size. wixl has no RemoveFile element, so the row that takes kestrune.log
# away on removal is put into the package's RemoveFile table with msibuild.
#   scripts/build-msi.sh FOLDER ICON VERSION MSI
set -euo pipefail
if (($# != 4)); then
  echo "usage: $0 FOLDER ICON VERSION MSI" >&2
  exit 2
fi
folder="$1" icon="$2" version="$3" msi="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fail() { echo "build-msi: $*" >&2; exit 1; }
for tool in wixl msibuild msiinfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh --windows)"
done
[[ -f "$icon" ]] || fail "no icon $icon: build the windows preset first"
for file in kestrune.exe README.txt THIRD-PARTY-NOTICES.txt; do
  [[ -f "$folder/$file" ]] || fail "$folder holds no $file"
done

# wixl takes only relative paths to the files it packs: they are named from
# the scratch folder.
defines=(-D "Version=$version" -D SourceDir=files -D IconFile=kestrune.ico)
if [[ -f "$folder/edge.exe" ]]; then
  archives=("$folder"/n2n-*.tar.gz)
  [[ -f "${archives[0]}" && -f "$folder/COPYING" ]] || fail "edge.exe without n2n's COPYING and source archive"
  defines+=(-D Edge=yes -D "N2nArchive=$(basename "${archives[0]}")")
else
  defines+=(-D Edge=no)
fi
# What "Apps" shows as the size: the installed files, in KiB.
bytes="$(find "$folder" -maxdepth 1 -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"
defines+=(-D "SizeKB=$(((bytes + 1023) / 1024))")

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-msi.XXXXXX")"
trap 'rm -rf "$work"' EXIT
ln -s "$(cd "$folder" && pwd)" "$work/files"
cp "$icon" "$work/kestrune.ico"
(cd "$work" && wixl -a x64 "${defines[@]}" -o kestrune.msi "$here/packaging/kestrune.wxs") >"$work/wixl.log" 2>&1 ||
  fail "wixl failed: $(cat "$work/wixl.log")"
# The whole RemoveFile table: the install folder and the log Kestrune wrote
# there, both on removal (mode 2).
printf '%s\r\n' $'FileKey\tComponent_\tFileName\tDirProperty\tInstallMode' $'s72\ts72\tL255\ts72\ti2' \
  $'RemoveFile\tFileKey' $'RemoveInstallDir\tProgram\t\tINSTALLDIR\t2' \
  $'RemoveLog\tProgram\tkestrune.log\tINSTALLDIR\t2' >"$work/RemoveFile.idt"
(cd "$work" && msibuild kestrune.msi -i RemoveFile.idt) || fail "msibuild cannot write the RemoveFile table"
msiinfo export "$work/kestrune.msi" RemoveFile | grep -q $'^RemoveLog\tProgram\tkestrune.log\t' ||
  fail "the package's RemoveFile table lacks kestrune.log"
mkdir -p "$(dirname "$msi")"
mv "$work/kestrune.msi" "$msi"
