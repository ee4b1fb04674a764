#!/bin/sh
# Installs the browser tests' npm packages into <folder> (no browser download:
# the tests drive the Debian chromium). Quiet and quick when they are there.
set -e
dir="$1"
src="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$dir"
cp "$src/package.json" "$dir/package.json"
want=$(sed -n 's/.*"playwright-core": "\(.*\)".*/\1/p' "$src/package.json")
have=$(sed -n 's/.*"version": "\(.*\)".*/\1/p' "$dir/node_modules/playwright-core/package.json" 2>/dev/null || true)
[ "$want" = "$have" ] && exit 0
cd "$dir"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --loglevel=error
