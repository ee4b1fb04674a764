#!/usr/bin/env bash
# Runs the server in the console with a ready local configuration:
#   tools/run-server.sh [build folder]     (default: build)
# The product configuration is the one the build writes beside the programs
# (<build>/bin/korvelld.qzv; its root folder is the build folder). The user's
# configuration folders are kept under <build>/run. Control port 9140, web
# console port 8140. ESC or Ctrl-C stops the server.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$here/build}" && pwd)"
program="$build_dir/bin/korvelld"
product_config="$build_dir/bin/korvelld.qzv"
if [[ ! -x "$program" ]]; then
  echo "run-server: $program is missing; build first" >&2
  exit 1
fi
if [[ ! -f "$product_config" ]]; then
  echo "run-server: $product_config is missing; build the product-config target" >&2
  exit 1
fi
run_dir="$build_dir/run"
mkdir -p "$run_dir/home" "$run_dir/config"
export HOME="$run_dir/home"
export XDG_CONFIG_HOME="$run_dir/config"
echo "Korvell Server: control port 9140, web console port 8140, folders under $run_dir"
exec "$program" -console -control_port 9140 -web_access_port 8140
