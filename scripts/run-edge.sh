#!/usr/bin/env bash
# Puts n2n's edge, built from ARCHIVE (scripts/build-linux-edge.sh), into
# FOLDER for scripts/run.sh, and gives it cap_net_admin (as root, or through
# sudo) so that it may create its network device. An edge already in FOLDER
# stays as it is; without ARCHIVE nothing happens but a word on where an edge
# comes from.
#   scripts/run-edge.sh ARCHIVE FOLDER
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
(($# == 2)) || { echo "usage: $0 ARCHIVE FOLDER" >&2; exit 2; }
archive="$1" folder="$2"
[[ -e "$folder/edge" || -L "$folder/edge" ]] && exit 0
if [[ ! -f "$archive" ]]; then
  echo "run: no edge in $folder and no n2n source archive at $archive: put an n2n 3 edge there" \
    "(README: Where an n2n 3 edge comes from), or give the archive with --n2n-archive" >&2
  exit 0
fi
built="$(bash "$here/scripts/build-linux-edge.sh" "$archive" "$here/build/n2n-edge")"
install -m 755 "$built" "$folder/edge"
echo "run: $folder/edge built from $(basename "$archive")" >&2
if (($(id -u) != 0)); then
  sudo setcap cap_net_admin+ep "$folder/edge" ||
    echo "run: give the edge its capability: sudo setcap cap_net_admin+ep $folder/edge" >&2
fi
