# What scripts/build-linux-edge.sh and scripts/build-windows-edge.sh share;
# sourced by them after they define fail().

# The archive's one top folder (n2n-<version>), into $top.
n2n_top() {
  top="$(tar -tzf "$1" 2>/dev/null | head -n1 || true)"
  top="${top%%/*}"
  [[ "$top" == n2n-* ]] || fail "$1 is not an n2n source archive (its top folder is \"$top\")"
}

# An edge kept from an earlier build with the same key: printed, and the script ends.
print_kept() {
  if [[ -x "$1" ]]; then
    echo "$1"
    exit 0
  fi
}

# The archive unpacked into a scratch folder $work, removed on exit; $log is there.
unpack() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-edge-build.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  tar -xzf "$1" -C "$work"
  log="$work/build.log"
}
