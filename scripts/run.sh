#!/usr/bin/env bash
# Installs what is missing, builds, starts the gateway and then the client.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
echo "run: the client program is not built yet; the gateway and libraries are." >&2
