#!/usr/bin/env bash
# Makes a delay-import library for a DLL from MinGW-w64's import library of
# it, with dlltool --output-delaylib: the same functions, but the DLL is
# loaded by mingw-w64's delay-load helper (in libmingwex, linked into every
# program) at the first call, after the program has restricted its DLL search
# to System32, instead of by Windows' loader before main. Put in a folder that
# is searched before the tool chain's own (-L), it takes the import library's
# place under the same name.
#   scripts/make-delay-import-lib.sh CC DLL OUT
# CC is the tool chain's C compiler (its nm and dlltool are taken beside it);
# DLL the DLL's file name as programs import it (OPENGL32.dll); OUT the
# library to write (lib<name>.a).
set -euo pipefail
if (($# != 3)); then
  echo "usage: $0 CC DLL OUT" >&2
  exit 2
fi
cc="$1" dll="$2" out="$3"
fail() { echo "make-delay-import-lib: $*" >&2; exit 1; }
prefix="$("$cc" -dumpmachine)"
name="$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")"
import_lib="$("$cc" -print-file-name="lib$name.a")"
[[ -f "$import_lib" ]] || fail "the tool chain has no import library lib$name.a"

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-delaylib.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The import library's functions are its text symbols (each a jump through
# __imp_<name>). A DLL that exports data cannot be delay-loaded.
"$prefix-nm" -g --defined-only "$import_lib" 2>/dev/null | awk '$2 == "T" { print $3 }' | sort -u >"$work/functions"
[[ -s "$work/functions" ]] || fail "$import_lib has no functions"
data="$("$prefix-nm" -g --defined-only "$import_lib" 2>/dev/null |
  awk '$2 == "I" && $3 ~ /^__imp_/ { print substr($3, 7) }' | sort -u | comm -23 - "$work/functions")"
[[ -z "$data" ]] || fail "$dll exports data ($(echo $data)): it cannot be delay-loaded"
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  cat "$work/functions"
} >"$work/$name.def"
mkdir -p "$(dirname "$out")"
# Run where it writes: dlltool names the library's symbols after its path.
(cd "$work" && "$prefix-dlltool" --input-def "$name.def" --dllname "$dll" --output-delaylib "lib$name.a")
mv "$work/lib$name.a" "$out"
