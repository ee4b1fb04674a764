#!/usr/bin/env bash
# Installs the Debian packages of packages.txt that are missing: both the
# run-time section "[run]" and the build and test section "[build]".
#   tools/install-packages.sh          all of them (build.sh, .ci/run)
#   tools/install-packages.sh --run    only what the programs need at run time
# A line "<package>|<command>" needs the package only when the command is not
# on PATH (npm, for example, that came with another build of Node.js).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
only_run=0
[[ "${1:-}" == "--run" ]] && only_run=1
missing=()
section=run
while read -r pkg; do
  pkg="${pkg%%#*}"
  pkg="${pkg//[[:space:]]/}"
  [[ -z "$pkg" ]] && continue
  if [[ "$pkg" == \[*\] ]]; then
    section="${pkg:1:${#pkg}-2}"
    continue
  fi
  (( only_run )) && [[ "$section" != run ]] && continue
  if [[ "$pkg" == *"|"* ]]; then
    command -v "${pkg#*|}" >/dev/null 2>&1 && continue
    pkg="${pkg%%|*}"
  fi
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$here/packages.txt"
if (( ${#missing[@]} )); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
