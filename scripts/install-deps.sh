#!/usr/bin/env bash
# Installs the Debian packages Kestrune needs, then fetches and unpacks the
# Debian source packages of Dear ImGui and GLFW into .deps/.
# Idempotent: when everything is present it only checks and returns.
#   scripts/install-deps.sh            Linux build, run and tests
#   scripts/install-deps.sh --windows  also the MinGW-w64 cross tool chain and Wine
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  libboost1.81-dev libboost-json1.81-dev libssl-dev ca-certificates openssl
  libglfw3-dev libgl-dev libgl1-mesa-dri libx11-dev libxrandr-dev libfontconfig-dev libsystemd-dev dbus-daemon
  fonts-dejavu-core fonts-symbola fonts-wqy-microhei
  libgtest-dev libgmock-dev googletest
  xvfb xauth x11-utils xdotool xclip imagemagick tesseract-ocr
  libcap2-bin iproute2 util-linux gdb
  autoconf automake make fakeroot lintian desktop-file-utils appstream adduser procps
)
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 zip file
    icoutils libxml2-utils autoconf automake make unzip wixl msitools)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Source packages, unpacked once into .deps/src. apt reads a private copy of
# the machine's own source list with deb-src, so the system's set-up stays untouched.
deps="$here/.deps"
src="$deps/src"
mkdir -p "$src"
fetch_source() { # name, directory glob expected after unpacking
  local name="$1" glob="$2"
  compgen -G "$src/$glob" >/dev/null && return 0
  local apt="$deps/apt"
  mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/dl"
  local found=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" > "$apt/parts/$(basename "$f")"
    found=1
  done
  if [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt/parts/main.list"
    found=1
  fi
  ((found)) || { echo "no apt source list found" >&2; exit 1; }
  local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/parts"
              -o "Dir::State::Lists=$apt/lists" -o Debug::NoLocking=1)
  [[ -f "$apt/lists/.updated" ]] || { apt-get "${opts[@]}" update -qq 2>/dev/null; touch "$apt/lists/.updated"; }
  (cd "$apt/dl" && apt-get "${opts[@]}" source -qq --download-only "$name" 2>/dev/null)
  local dsc
  dsc=$(ls "$apt/dl/${name}"_*.dsc | head -n1)
  (cd "$src" && dpkg-source --no-check -x "$dsc" >/dev/null 2>&1) || (cd "$src" && dpkg-source -x "$dsc" >/dev/null)
}
fetch_source imgui 'imgui-1.86*'
if [[ "${1:-}" == "--windows" ]]; then
  fetch_source glfw3 'glfw3-3.3*'
fi
echo "dependencies ready"
