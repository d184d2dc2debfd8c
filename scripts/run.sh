#!/usr/bin/env bash
# Builds everything and starts the client.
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
echo "The client program is not built yet. Built so far:"
find build -maxdepth 4 -type f \( -name '*.a' -o -name '*.so' -o -perm -u+x \) \
    -not -path '*/CMakeFiles/*' -not -name '*.sh' | sort
