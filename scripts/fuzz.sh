#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz build (cmake --preset fuzz) within one fixed total time.
#   scripts/fuzz.sh [BUILD_DIR]      default build-fuzz; ZEM_FUZZ_TOTAL_SECONDS is the wall time the whole
#                                    step may take (60); ZEM_FUZZ_SECONDS fixes the time per target instead
# Targets run side by side, one per processor; the more targets and the fewer processors, the less time each
# gets. When that would fall under ZEM_FUZZ_MIN_SECONDS (5), the step runs only as many targets as fit, taking
# turns by the day, so that the total stays fixed and every target is fuzzed over a few days' runs.
# Each target starts from an empty corpus of its own and, where it has them, its seeds (<target>.seeds beside it),
# with the longest input its build gives it (<target>.max_len beside it).
# A crash, sanitizer report or leak is a finding: the reproducer is kept under BUILD_DIR/fuzz-findings and the
# script exits non-zero.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-fuzz}"
total="${ZEM_FUZZ_TOTAL_SECONDS:-60}"
parallel="${ZEM_FUZZ_JOBS:-$(nproc)}"

mapfile -t targets < <(find "$build" -type f -name '*_fuzzer' -perm -u+x -not -path '*/CMakeFiles/*' | sort)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "fuzz.sh: no fuzz targets under $build" >&2
    exit 1
fi

if [[ -n "${ZEM_FUZZ_SECONDS:-}" ]]; then
    seconds=$ZEM_FUZZ_SECONDS
else
    least="${ZEM_FUZZ_MIN_SECONDS:-5}"
    fit=$(( parallel * (total / least) ))
    (( fit >= 1 )) || fit=1
    if (( ${#targets[@]} > fit )); then
        # Today's turn: a window of the sorted list that moves on by its own length each day.
        first=$(( ($(date +%s) / 86400 * fit) % ${#targets[@]} ))
        rotated=("${targets[@]:first}" "${targets[@]:0:first}")
        echo "fuzz.sh: ${#targets[@]} targets, $fit fit in ${total}s; the others take their turn on other days:"
        for target in "${rotated[@]:fit}"; do echo "    $(basename "$target")"; done
        targets=("${rotated[@]:0:fit}")
    fi
    rounds=$(( (${#targets[@]} + parallel - 1) / parallel ))
    seconds=$(( total / rounds ))
fi

findings="$build/fuzz-findings"
mkdir -p "$findings"

run_one() { # target -> exit status of the fuzzer
    local target="$1" name corpus rc=0 seeds=()
    name="$(basename "$target")"
    corpus="$(mktemp -d "/tmp/zem-corpus-$name.XXXXXX")"
    # The target's seeds (zem_fuzzer SEEDS), read beside the corpus it grows.
    [[ -d "$target.seeds" ]] && seeds=("$target.seeds")
    local longest=()
    [[ -s "$target.max_len" ]] && longest=(-max_len="$(tr -dc 0-9 <"$target.max_len")")
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 "${longest[@]}" \
        -artifact_prefix="$findings/$name-" "$corpus" "${seeds[@]}" >"$findings/$name.log" 2>&1 || rc=$?
    rm -rf "$corpus"
    return $rc
}

echo "fuzz.sh: ${#targets[@]} target(s), ${seconds}s each, $parallel at a time"
declare -A running=()
status=0
report() { # target rc
    local name; name="$(basename "$1")"
    if [[ $2 -ne 0 ]]; then
        echo "fuzz.sh: $name found a problem:" >&2
        tail -n 60 "$findings/$name.log" >&2
        status=1
    else
        echo "fuzz.sh: $name: $(grep -E '^Done' "$findings/$name.log" || echo done)"
    fi
}
reap_one() { # waits for the next target to end and reports it
    local done_pid rc=0
    wait -n -p done_pid || rc=$?
    report "${running[$done_pid]}" "$rc"
    unset "running[$done_pid]"
}
for target in "${targets[@]}"; do
    while [[ ${#running[@]} -ge $parallel ]]; do
        reap_one
    done
    run_one "$target" &
    running[$!]="$target"
done
while [[ ${#running[@]} -gt 0 ]]; do
    reap_one
done
exit $status
