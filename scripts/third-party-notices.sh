#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt for the Windows package: the licence texts of
# everything kestrune.exe is built from besides Kestrune's own code, each taken
# from its source (the unpacked Debian source packages in .deps/src, the
# installed packages' copyright files), as packaging/third-party-notices.list
# names them. Refuses (exit 1) when a text is missing or empty, and, given the
# linker's map of kestrune.exe, when a static library linked into it is
# covered by no entry (Kestrune's own libraries aside).
#   scripts/third-party-notices.sh OUT [LINK_MAP [LIST]]
# LIST defaults to packaging/third-party-notices.list.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(($# >= 1)) || { echo "usage: $0 OUT [LINK_MAP [LIST]]" >&2; exit 2; }
out="$1" map="${2:-}" list="${3:-$here/packaging/third-party-notices.list}"
fail() { echo "third-party-notices: $*" >&2; exit 1; }
trim() { local s="$1"; s="${s#"${s%%[![:space:]]*}"}"; echo "${s%"${s##*[![:space:]]}"}"; }

# The stand-alone "License: NAME" paragraph of a Debian copyright file: its
# text lines, with the " ." paragraph marks as empty lines.
debian_license() { # file, name
  awk -v name="$2" '
    /^License: / && !in_files && substr($0, 10) == name { on = 1; next }
    on && /^[^ \t]/ { exit }
    on && /^$/ { exit }
    on { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
    /^Files:/ { in_files = 1 } /^$/ { in_files = 0 }' "$1"
}

# The "//" comment lines of a source file from the first line that is TEXT on.
source_comment() { # file, text
  awk -v first="$2" '$0 == first { on = 1 } on && !/^\/\// { exit } on { print }' "$1"
}

headings=() patterns=()
body="$(mktemp)"
trap 'rm -f "$body"' EXIT
while IFS='|' read -r heading file part archives; do
  heading="$(trim "$heading")"
  [[ -z "$heading" || "$heading" == \#* ]] && continue
  file="$(trim "$file")" part="$(trim "$part")" archives="$(trim "$archives")"
  [[ "$file" == /* ]] || file="$here/$file"
  # shellcheck disable=SC2206 # a glob on purpose
  matches=($file)
  source="${matches[0]}"
  [[ -f "$source" ]] || fail "no licence text for \"$heading\": $file not found (scripts/install-deps.sh --windows)"
  case "$part" in
    whole) text="$(cat "$source")" ;;
    license\ *) text="$(debian_license "$source" "${part#license }")" ;;
    comment\ *) text="$(source_comment "$source" "${part#comment }")" ;;
    *) fail "unknown part \"$part\" for \"$heading\"" ;;
  esac
  [[ -n "$(tr -d '[:space:]' <<<"$text")" ]] || fail "the licence text of \"$heading\" is empty (${part} of $source)"
  {
    printf '%s\n' "================================================================================"
    printf '%s\n' "$heading"
    printf '%s\n' "(from ${source#"$here/"})"
    printf '%s\n\n' "================================================================================"
    printf '%s\n\n' "$text"
  } >>"$body"
  headings+=("$heading")
  if [[ "$archives" != - ]]; then
    read -r -a more <<<"$archives"  # globs kept as they are
    patterns+=("${more[@]}")
  fi
done <"$list"
((${#headings[@]})) || fail "$list names nothing"

if [[ -n "$map" ]]; then
  [[ -f "$map" ]] || fail "no link map $map"
  # "path/libname.a(member.o)" lines of the map: the archives the linker took members from.
  # The map names the tool chain's archives with "..", the build's own
  # relative to the build folder: those are matched as "/<path>".
  while read -r archive; do
    case "$(basename "$archive")" in libkestrune_*) continue ;; esac
    if [[ "$archive" == /* ]]; then archive="$(realpath -m "$archive")"; else archive="/$archive"; fi
    covered=0
    for pattern in "${patterns[@]}"; do
      # shellcheck disable=SC2053 # a glob on purpose
      [[ "$archive" == $pattern ]] && { covered=1; break; }
    done
    ((covered)) || fail "kestrune.exe links $archive, which $list does not cover"
  done < <(grep -oE '^[^ (]+\.a\(' "$map" | sed 's/($//' | sort -u)
fi

{
  echo "Third-party notices for Kestrune"
  echo
  echo "kestrune.exe contains code of the following projects. Their licences ask"
  echo "that these notices go with every copy. n2n's edge.exe, when it lies beside"
  echo "kestrune.exe, is a program of its own under the GNU General Public License"
  echo "version 3: see COPYING and n2n's source archive beside it."
  echo
  printf '  - %s\n' "${headings[@]}"
  echo
  cat "$body"
} >"$out"
