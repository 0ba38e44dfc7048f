#!/usr/bin/env bash
# Runs Windows programs under Wine, in a Wine prefix of their own.
#   scripts/wine-run.sh PREFIX PROGRAM [ARGS...]   run PROGRAM; its exit status is returned
#   scripts/wine-run.sh PREFIX --display           print the session's X display (":N")
#   scripts/wine-run.sh PREFIX --server-stop       end the session and every program in it
# PREFIX is created on first use. A session is one run of the wine server; it
# ends KESTRUNE_WINESERVER_PERSIST seconds after its last program (default 60)
# or with --server-stop. Each session is started here, under a lock:
#  - the wine server and the session's system processes with their standard
#    streams on /dev/null. Started by Wine for a program, they inherit that
#    program's pipes and keep them open for the whole session (ctest and
#    gtest_discover_tests read the programs' output through pipes and wait
#    for their end);
#  - a private Xvfb for the session, ended with it; every program of the
#    session runs on it. Wine's desktop process takes the display driver of
#    the program that starts it, and every later program takes the desktop's:
#    a desktop started without a display leaves all windows (and consoles)
#    failing, one started on a test's own X server dies with it.
#    KESTRUNE_WINE_SCREEN sets its screen (default 1920x1080x24) when a new
#    session starts.
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 PREFIX PROGRAM [ARGS...] | PREFIX --display | PREFIX --server-stop" >&2
  exit 2
fi
prefix="$1"
shift
[[ "$prefix" == /* ]] || prefix="$PWD/$prefix"

export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
wineserver=/usr/lib/wine/wineserver64
[[ -x "$wineserver" ]] || wineserver="$(command -v wineserver)"
wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine="$(command -v wine64 || command -v wine)"
export WINESERVER="$wineserver" WINELOADER="$wine"
session_file="$prefix.session"  # "<display number> <Xvfb pid> <wine server's mark>"

# No inherited streams (fd 9 is the prefix lock).
quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

# The session's X server still runs: its process is still that Xvfb, with the
# session's display on its command line. Its socket file proves nothing: an X
# server of another network namespace may have replaced it (see start_xvfb).
xvfb_alive() { # display, pid
  [[ -n "$1" && -n "$2" ]] || return 1
  local cmdline
  cmdline="$(tr '\0' ' ' 2>/dev/null <"/proc/$2/cmdline")" || return 1
  [[ "$cmdline" == "Xvfb :$1 "* ]]
}

# Starts the session's X server; sets number and pid. Its display number is
# taken from 100 up, under a lock shared by every session on the machine: an X
# server started with -displayfd (the window tests' own) takes the lowest
# number whose abstract socket is free in its network namespace and replaces
# the socket file of a server of another namespace with that number. Some
# Wine sessions run inside a namespace of their own, so they keep out of that
# range, and out of each other's way.
start_xvfb() {
  local display_file n ready="" deadline
  display_file="$(mktemp "${TMPDIR:-/tmp}/kestrune-wine-display.XXXXXX")"
  exec 8>/tmp/kestrune-wine-displays.lock
  flock 8
  for n in $(seq 100 299); do
    [[ -e "/tmp/.X11-unix/X$n" ]] && continue
    : >"$display_file"
    # Xvfb writes the number to fd 3 once it listens.
    Xvfb ":$n" -displayfd 3 -screen 0 "${KESTRUNE_WINE_SCREEN:-1920x1080x24}" -nolisten tcp \
      3>"$display_file" </dev/null >/dev/null 2>&1 8>&- 9>&- &
    pid=$!
    deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
      [[ -s "$display_file" ]] && { ready=yes; break; }
      sleep 0.05
    done
    [[ -n "$ready" ]] && break
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  flock -u 8
  exec 8>&-
  rm -f "$display_file"
  [[ -n "$ready" ]] || { echo "wine-run: Xvfb did not start" >&2; exit 1; }
  number="$n"
}

if [[ "$1" == --server-stop ]]; then
  [[ -d "$prefix" ]] || exit 0
  quiet "$wineserver" -k || true
  quiet "$wineserver" -w || true
  exec 9>"$prefix.lock"
  flock 9
  if read -r number pid _ 2>/dev/null <"$session_file" && xvfb_alive "$number" "$pid"; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$session_file"
  exit 0
fi

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

# Create the prefix once.
if [[ ! -f "$prefix/.kestrune-ready" ]]; then
  rm -rf "$prefix"
  quiet env -u DISPLAY "$wine" wineboot -i || true
  quiet "$wineserver" -w || true
  [[ -f "$prefix/system.reg" ]] || { echo "wine-run: cannot create the Wine prefix $prefix" >&2; exit 1; }
  touch "$prefix/.kestrune-ready"
fi

# The session's X server: the one recorded while it runs, else a new one (a
# desktop process of the old one has ended with it; the next program that
# needs one starts it on the new display).
number="" pid="" mark=""
read -r number pid mark 2>/dev/null <"$session_file" || true
if ! xvfb_alive "$number" "$pid"; then
  start_xvfb
  echo "$number $pid $mark" >"$session_file"
fi
export DISPLAY=":$number"

# A new wine server: its system processes now, and the X server ends with it.
# A server that is ending may leave its X server to the next one: the new
# server marks the session as its own, and the X server goes only with the
# server that last marked it (checked under the lock, so that a display that
# was found alive stays alive for the program that found it). An X server
# started while a server runs ends with that server.
if quiet "$wineserver" -p"${KESTRUNE_WINESERVER_PERSIST:-60}"; then
  mark="$(date +%s%N)-$$"
  echo "$number $pid $mark" >"$session_file"
  quiet "$wine" wineboot || true
  (
    quiet "$wineserver" -w
    exec 9>"$prefix.lock"
    flock 9
    read -r current_number current_pid current 2>/dev/null <"$session_file" || current=""
    if [[ "$current" == "$mark" ]]; then
      xvfb_alive "$current_number" "$current_pid" && kill "$current_pid" 2>/dev/null
      rm -f "$session_file"
    fi
  ) </dev/null >/dev/null 2>&1 9>&- &
fi
flock -u 9
exec 9>&-

if [[ "$1" == --display ]]; then
  echo "$DISPLAY"
  exit 0
fi
exec "$wine" "$@"
