#!/usr/bin/env bash
# clang-tidy (Debian 12's clang-tidy 14) with the tree's .clang-tidy over the
# project's own sources (kestrune-gui/src, kestrune-gui/tests, bench) and the
# headers they include; not the generated files nor Debian's sources. The flags
# come from a compile database of the dev preset, configured (not built) in
# build/lint with the benchmarks switched on, so that they are in it too, and
# for the fuzz targets from the fuzz preset's (build/lint-fuzz).
# Prints each finding once, as file:line:column, and fails on any.
#   scripts/lint.sh                 every file, over all cores
#   scripts/lint.sh FILE...         only these (paths from the tree's top)
#   scripts/lint.sh -j 3 [FILE...]  on three cores
#   scripts/lint.sh --windows       the files only the Windows build compiles, from
#                                   the windows preset's database (build/lint-windows),
#                                   parsed by clang for MinGW-w64 with its C++ library
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
tidy=clang-tidy-14
command -v "$tidy" >/dev/null || { echo "$tidy is missing: run scripts/install-deps.sh" >&2; exit 2; }
# DEMO KEY: configuring needs a key; the lint compiles nothing and prints no key.
export KESTRUNE_KEY="${KESTRUNE_KEY:-demokeyxx}"

jobs="$(nproc)" windows=0
while (($#)); do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    --windows) windows=1; shift ;;
    *) break ;;
  esac
done

own="^$here/(kestrune-gui/(src|tests)|bench)/"
sources_of() { # the project's files in a compile database, each once
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" | grep -E "$own" | sort -u
}
# Each file goes with the database it is taken from.
declare -A db_of=()
linux_db="$here/build/lint"
cmake --preset dev -B "$linux_db" -DKESTRUNE_BUILD_BENCH=ON >/dev/null
# The generated files that sources include: the tray icon's pictures.
cmake --build "$linux_db" --target kestrune_tray_pixels >/dev/null
mapfile -t linux_files < <(sources_of "$linux_db")
extra=()
if ((windows)); then
  cxx=x86_64-w64-mingw32-g++-posix
  command -v "$cxx" >/dev/null || { echo "$cxx is missing: run scripts/install-deps.sh --windows" >&2; exit 2; }
  db="$here/build/lint-windows"
  cmake --preset windows -B "$db" >/dev/null
  while read -r f; do db_of[$f]="$db"; done < <(comm -13 <(printf '%s\n' "${linux_files[@]}") <(sources_of "$db"))
  # clang finds MinGW-w64's headers but not GCC's C++ library beside them: the
  # tool chain's own C++ include folders are given instead.
  extra=(--extra-arg-before=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
  while read -r dir; do extra+=("--extra-arg=-isystem$dir"); done < <(
    "$cxx" -std=c++20 -x c++ -E -v - </dev/null 2>&1 | sed -n 's/^ \(.*\/c++.*\)$/\1/p')
else
  for f in "${linux_files[@]}"; do db_of[$f]="$linux_db"; done
  # The fuzz targets are built by clang's libFuzzer only: from the fuzz preset's database.
  fuzz_db="$here/build/lint-fuzz"
  cmake --preset fuzz -B "$fuzz_db" >/dev/null
  while read -r f; do db_of[$f]="$fuzz_db"; done < <(sources_of "$fuzz_db" | grep -F "$here/kestrune-gui/tests/fuzz/")
fi
mapfile -t files < <(printf '%s\n' "${!db_of[@]}" | sort)

if (($#)); then
  wanted=()
  for f in "$@"; do
    path="$(realpath -m "$f")"
    [[ -n "${db_of[$path]:-}" ]] || { echo "not in the compile database: $f" >&2; exit 2; }
    wanted+=("$path")
  done
  files=("${wanted[@]}")
fi
((${#files[@]})) || { echo "no source files in the compile databases" >&2; exit 2; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# One file per job; each writes its own report, so that parallel output never mixes.
tidy_one() { # report folder, clang-tidy and its options..., database folder, source file
  local folder="$1" db="${@: -2:1}" file="${@: -1}"
  "${@:2:$#-3}" -p "$db" "$file" >"$folder/$(printf '%s' "$file" | tr '/' '_').txt" 2>&1 || echo "$file" >>"$folder/failed"
}
export -f tidy_one
started=$SECONDS
for f in "${files[@]}"; do printf '%s\0%s\0' "${db_of[$f]}" "$f"; done |
  xargs -0 -n 2 -P "$jobs" bash -c 'tidy_one "$@"' _ "$out" "$tidy" --quiet "${extra[@]}" || true

# A header's finding comes once per file that includes it: each is shown once,
# with its notes and source lines, paths from the tree's top.
findings="$(cat "$out"/*.txt | awk '
  /^[^ ].*:[0-9]+:[0-9]+: (warning|error): / { skip = ($0 in seen); if (!skip) { seen[$0] = 1; order[++n] = $0; at = $0 } }
  /^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$/ || /^Error while processing / || /^Suppressed [0-9]+ warnings/ { next }
  !skip && at != "" { text[at] = text[at] $0 "\n" }
  END { for (i = 1; i <= n; i++) printf "%s", text[order[i]] }')"
findings="${findings//"$here/"/}"
elapsed=$((SECONDS - started))
if [[ -n "$findings" || -f "$out/failed" ]]; then
  printf '%s\n' "$findings"
  [[ -f "$out/failed" ]] && echo "clang-tidy failed on $(sort -u "$out/failed" | wc -l) files" >&2
  echo "lint: findings above (${#files[@]} files, ${elapsed} s)" >&2
  exit 1
fi
echo "lint: ${#files[@]} files pass .clang-tidy (${elapsed} s)"
