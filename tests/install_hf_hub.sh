#!/usr/bin/env bash
# Installs the Hub's JavaScript client (@huggingface/hub, major version 2) from the
# npm registry into the scratch folder $1 (kept between runs), for the cache
# interoperability test. Runs outside the test network namespace: the registry is
# the one remote address it reaches.
set -euo pipefail
scratch=$1
mkdir -p "$scratch"
cd "$scratch"
manifest=node_modules/@huggingface/hub/package.json
version() { node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).version)' "$manifest"; }
if [ -f "$manifest" ] && version | grep -q '^2\.'; then
  exit 0
fi
[ -f package.json ] || echo '{"private": true}' > package.json
npm install --no-audit --no-fund --loglevel=error @huggingface/hub@2
echo "@huggingface/hub $(version)"
