#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build (cmake --preset fuzz) for a bounded time each.
#   scripts/fuzz.sh [BUILD_DIR]      default build-fuzz; ZEM_FUZZ_SECONDS sets the time per target (60)
# A crash, sanitizer report or leak is a finding: the reproducer is kept under BUILD_DIR/fuzz-findings
# and the script exits non-zero.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${ZEM_FUZZ_SECONDS:-60}"

mapfile -t targets < <(find "$build" -type f -name '*_fuzzer' -perm -u+x -not -path '*/CMakeFiles/*' | sort)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "fuzz.sh: no fuzz targets under $build" >&2
    exit 1
fi

findings="$build/fuzz-findings"
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
    name="$(basename "$target")"
    corpus="$(mktemp -d "/tmp/zem-corpus-$name.XXXXXX")"
    echo "fuzz.sh: $name for ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-" "$corpus" >"$findings/$name.log" 2>&1; then
        echo "fuzz.sh: $name found a problem:" >&2
        tail -n 60 "$findings/$name.log" >&2
        status=1
    else
        grep -E '^(Done|stat::number_of_executed_units)' "$findings/$name.log" || true
    fi
    rm -rf "$corpus"
done
exit $status
