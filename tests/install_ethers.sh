#!/usr/bin/env bash
# Installs ethers v6 from the npm registry into the scratch folder $1 (kept between
# runs), for the differential test of the wallet jobs. Runs outside the test network
# namespace: the registry is the one remote address it reaches.
set -euo pipefail
scratch=$1
mkdir -p "$scratch"
cd "$scratch"
if node -e 'process.exit(require("ethers").version.startsWith("6.") ? 0 : 1)' 2>/dev/null; then
  exit 0
fi
[ -f package.json ] || echo '{"private": true}' > package.json
npm install --no-audit --no-fund --loglevel=error ethers@6
node -e 'console.log("ethers " + require("ethers").version)'
