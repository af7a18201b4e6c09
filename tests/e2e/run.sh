#!/usr/bin/env bash
# The browser test: installs the pinned npm packages and runs the scenario
# in a network namespace of its own, where port 8189 and loopback are its
# alone. Needs root (for the namespace), Chromium and a built key tool.
set -euo pipefail
cd "$(dirname "$0")"

# playwright-core needs Node 20; an older one fails here, not halfway.
npm ci --engine-strict --no-audit --no-fund --loglevel=error
exec unshare -n bash -c 'ip link set lo up && exec node run.mjs'
