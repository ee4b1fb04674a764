#!/usr/bin/env bash
# Installs the Debian packages, configures and builds Korvell, then starts the
# server in the console with a ready local configuration.
#   ./build.sh              install, build, run korvelld -console
#   ./build.sh --no-server  install and build only
#   KORVELL_SANITIZE=1 ./build.sh --no-server   AddressSanitizer + UBSan build with
#                                               clang, which also checks the locks
#   KORVELL_WERROR=1 ./build.sh --no-server     every warning is an error (CI)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
run_server=1
[[ "${1:-}" == "--no-server" ]] && run_server=0

./tools/install-packages.sh

build_dir="${KORVELL_BUILD_DIR:-build}"
options=(-DKORVELL_SANITIZE=OFF)
[[ "${KORVELL_SANITIZE:-0}" == "1" ]] && options=(-DKORVELL_SANITIZE=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
[[ "${KORVELL_WERROR:-0}" == "1" ]] && options+=(-DKORVELL_WERROR=ON)
cmake -S . -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir" -j "$(nproc)"

if (( run_server )) && [[ -x "$build_dir/bin/korvelld" ]]; then
  exec ./tools/run-server.sh "$build_dir"
fi
