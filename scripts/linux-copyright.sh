#!/usr/bin/env bash
# Writes the Linux package's /usr/share/doc/kestrune/copyright (Debian's
# machine-readable format) from packaging/linux/copyright.in, with each
# copyright line and licence text taken from its source: the unpacked Debian
# source package of Dear ImGui in .deps/src, Boost's installed copyright file,
# and n2n's source archive. Refuses (exit 1) when one is missing or empty.
#   scripts/linux-copyright.sh OUT N2N_ARCHIVE
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(($# == 2)) || { echo "usage: $0 OUT N2N_ARCHIVE" >&2; exit 2; }
out="$1" archive="$2"
fail() { echo "linux-copyright: $*" >&2; exit 1; }
imgui_dirs=("$here"/.deps/src/imgui-1.86*/)
imgui="${imgui_dirs[0]%/}"
imgui_copyright="$imgui/debian/copyright"
boost_copyright=/usr/share/doc/libboost1.81-dev/copyright
for f in "$imgui_copyright" "$imgui/imgui_draw.cpp" "$boost_copyright" "$archive"; do
  [[ -f "$f" ]] || fail "$f not found (scripts/install-deps.sh)"
done

# The "Copyright:" value of the paragraph "Files: PATTERNS" of a Debian copyright file.
files_copyright() { # file, patterns
  awk -v files="Files: $2" '$0 == files { on = 1; next } on && /^Copyright: / { print substr($0, 12); exit }
    /^$/ { on = 0 }' "$1"
}
# The text of the stand-alone "License: NAME" paragraph, its lines as they are.
license_text() { # file, name
  awk -v name="License: $2" '/^Files:/ { in_files = 1 } /^$/ { in_files = 0 }
    $0 == name && !in_files { on = 1; next } on && !/^[ \t]/ { exit } on { print }' "$1"
}
# The "//" comment lines of a source file from the line TEXT on, as a
# licence's text lines.
comment_text() { # file, text
  awk -v first="$2" '$0 == first { on = 1 } on && !/^\/\// { exit }
    on { sub(/^\/\/ ?/, ""); if ($0 == "" || $0 ~ /^-+$/) $0 = "."; print " " $0 }' "$1"
}
top="$(tar -tzf "$archive" 2>/dev/null | head -n1 || true)"
top="${top%%/*}"
# n2n's holders, from the notice of its edge's main file: " * (C) 2007-22 - ntop.org and contributors".
n2n_holders="$(tar -xzOf "$archive" "$top/src/edge.c" | sed -n 's/^ \* (C) \([0-9-]*\) - \(.*\)$/\1 \2/p' | head -n1)"

declare -A value=(
  [COPYRIGHT imgui]="$(files_copyright "$imgui_copyright" '*')"
  [COPYRIGHT imgui_stb]="$(files_copyright "$imgui_copyright" 'imstb_*.h')"
  [COPYRIGHT n2n]="$n2n_holders"
  [TEXT expat]="$(license_text "$imgui_copyright" Expat)"
  [TEXT public-domain]="$(license_text "$imgui_copyright" public-domain)"
  [TEXT bsl]="$(license_text "$boost_copyright" BSL-1.0)"
  [TEXT proggyclean]="$(comment_text "$imgui/imgui_draw.cpp" '// ProggyClean.ttf' | sed -n '1,/upperbounds.net$/p')"
)
for name in "${!value[@]}"; do
  [[ -n "$(tr -d '[:space:].' <<<"${value[$name]}")" ]] || fail "nothing found for @$name@"
done

result=""
while IFS= read -r line; do
  if [[ "$line" =~ ^@(TEXT [a-z-]+)@$ ]]; then
    result+="${value[${BASH_REMATCH[1]}]}"$'\n'
    continue
  fi
  while [[ "$line" =~ @(COPYRIGHT [a-z0-9_]+)@ ]]; do
    line="${line//"@${BASH_REMATCH[1]}@"/"${value[${BASH_REMATCH[1]}]}"}"
  done
  result+="$line"$'\n'
done <"$here/packaging/linux/copyright.in"
grep -q '@[A-Z]* [a-z0-9_-]*@' <<<"$result" && fail "copyright.in names a value this script does not know"
printf '%s' "$result" >"$out"
