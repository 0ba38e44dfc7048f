#!/bin/sh
# The installed command: Kestrune runs ./edge from, and writes kestrune.log
# into, its working folder. Each user gets a folder of their own, in which
# ./edge is the package's edge (a link, so that the edge's file capability
# applies), and Kestrune starts there, from the menu as from a terminal.
set -eu
program=/usr/lib/kestrune/kestrune
edge=/usr/lib/kestrune/edge
: "${HOME:?kestrune: HOME is not set}"
# XDG: a relative XDG_STATE_HOME is to be ignored.
case "${XDG_STATE_HOME:-}" in
  /*) state="$XDG_STATE_HOME" ;;
  *) state="$HOME/.local/state" ;;
esac
folder="$state/kestrune"
mkdir -p "$folder"
cd "$folder"
# A user's own edge there (a file or a link) stays as it is.
if [ ! -e edge ] && [ ! -L edge ]; then
  ln -s "$edge" edge
fi
if [ ! -x "$edge" ]; then
  echo "kestrune: you may not run the VPN's edge yet: ask for membership of the group" \
    "kestrune (sudo adduser $(id -un) kestrune), then log out and in again" >&2
fi
exec "$program"
