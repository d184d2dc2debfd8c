#!/usr/bin/env bash
# Runs the benchmarks of a built tree (build/ by default, or ZEM_BUILD_DIR) and prints each one's last line,
#   ratio <ours / reference> (goal <= <g>)
# starting only the test servers the chosen benches need (scripts/services.sh), and stopping them after.
#   scripts/bench.sh              every bench
#   scripts/bench.sh NAME...      those named (e.g. data_bench playback_bench)
# Each bench's whole output goes to $ZEM_BENCH_LOGS (default /tmp/zem-bench.<pid>)/<name>.log. The exit status
# is non-zero when a bench failed or gave no ratio line.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${ZEM_BUILD_DIR:-$root/build}"
logs="${ZEM_BENCH_LOGS:-/tmp/zem-bench.$$}"

# name, then the test servers it needs ("-": none; the others start their own fixtures)
benches=(
    "analytics_bench -"
    "live_analytics_bench -"
    "decode_bench -"
    "display_bench -"
    "list_bench -"
    "tree_bench -"
    "event_cell_bench -"
    "kovra_bench -"
    "mgmt_bench -"
    "playback_bench -"
    "pb_drag_bench -"
    "data_bench mariadb"
    "store_bench mariadb"
    "client_store_bench mariadb"
    "search_bench mariadb"
    "correct_search_bench mariadb"
    "startup_bench mariadb"
)

chosen=()
for entry in "${benches[@]}"; do
    name=${entry%% *}
    if [[ $# -eq 0 || " $* " == *" $name "* ]]; then
        chosen+=("$entry")
    fi
done
if [[ ${#chosen[@]} -eq 0 ]]; then
    echo "bench: no bench of that name; the benches: $(printf '%s ' "${benches[@]%% *}")" >&2
    exit 2
fi

needs=()
for entry in "${chosen[@]}"; do
    peer=${entry#* }
    if [[ $peer != - && " ${needs[*]:-} " != *" $peer "* ]]; then
        needs+=("$peer")
    fi
done

mkdir -p "$logs"
services=""
if [[ ${#needs[@]} -gt 0 ]]; then
    services="$logs/services"
    if ! bash "$here/services.sh" start "$services" "${needs[@]}" >"$logs/services.log" 2>&1; then
        echo "bench: the test servers did not start (${needs[*]}): see $logs/services.log" >&2
        bash "$here/services.sh" stop "$services" >/dev/null 2>&1
        exit 1
    fi
    # shellcheck disable=SC1091
    source "$services/env"
fi
trap '[[ -n $services ]] && bash "$here/services.sh" stop "$services" >/dev/null 2>&1' EXIT

failed=0
for entry in "${chosen[@]}"; do
    name=${entry%% *}
    program=$(find "$build/bench" -type f -name "$name" -perm -u+x 2>/dev/null | head -n 1)
    if [[ -z $program ]]; then
        printf '%-22s not built (in %s)\n' "$name" "$build"
        failed=1
        continue
    fi
    status=0
    "$program" >"$logs/$name.log" 2>&1 </dev/null || status=$?
    last=$(grep -v '^[[:space:]]*$' "$logs/$name.log" | tail -n 1)
    if [[ $status -ne 0 || ! $last =~ ratio\ [0-9.]+\ \(goal\ \<=\ [0-9.]+\)$ ]]; then
        printf '%-22s FAILED (exit %d): %s\n' "$name" "$status" "$last"
        failed=1
    else
        printf '%-22s %s\n' "$name" "$last"
    fi
done
echo "bench: logs in $logs"
exit $failed
