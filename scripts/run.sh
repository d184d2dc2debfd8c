#!/usr/bin/env bash
# Builds everything and starts the client (until it exists, the live wall demonstration).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
cmake --preset default >/dev/null
cmake --build build -j"$(nproc)"

if [[ -x build/apps/zem/zem ]]; then
    exec build/apps/zem/zem "$@"
fi
# Until the client exists: the live wall demonstration, GStreamer test cameras on a video wall.
echo "The client program is not built yet: showing the live wall demonstration (live_wall --demo 4)."
exec build/bench/live_wall/live_wall --demo 4 "$@"
