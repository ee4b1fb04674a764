#!/usr/bin/env bash
# Installs the Debian packages, configures and builds Korvell, then starts the
# server in the console with a ready local configuration.
#   ./build.sh              install, build, run korvelld -console
#   ./build.sh --no-server  install and build only
#   KORVELL_SANITIZE=1 ./build.sh --no-server   AddressSanitizer + UBSan build
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
run_server=1
[[ "${1:-}" == "--no-server" ]] && run_server=0

./tools/install-packages.sh

build_dir="${KORVELL_BUILD_DIR:-build}"
sanitize=OFF
[[ "${KORVELL_SANITIZE:-0}" == "1" ]] && sanitize=ON
cmake -S . -B "$build_dir" -G Ninja -DKORVELL_SANITIZE="$sanitize"
cmake --build "$build_dir" -j "$(nproc)"

if (( run_server )) && [[ -x "$build_dir/bin/korvelld" ]]; then
  exec ./tools/run-server.sh "$build_dir"
fi
