#!/usr/bin/env bash
# Builds Relvex and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELVEX_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh"
exec "$build/app/relvex" "$@"
