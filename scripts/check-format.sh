#!/usr/bin/env bash
# Checks that the tree's C++ files (those git tracks) keep the layout of
# .clang-format, with Debian 12's clang-format 14, which the tree is formatted
# with. Prints file:line:column of each difference and fails; nothing is changed.
#   scripts/check-format.sh          every tracked C++ file
#   scripts/check-format.sh FILE...  only these
# Mend with: clang-format-14 -i FILE...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
format=clang-format-14
command -v "$format" >/dev/null || { echo "$format is missing: run scripts/install-deps.sh" >&2; exit 2; }

if (($#)); then
  files=("$@")
else
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.hpp' '*.c' '*.h' '*.cpp.in')
fi
((${#files[@]})) || { echo "no C++ files found" >&2; exit 2; }

if ! printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$format" --dry-run -Werror; then
  echo "format: the files above differ from .clang-format; mend with $format -i FILE..." >&2
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format lays them out"
