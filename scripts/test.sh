#!/usr/bin/env bash
# Builds everything and runs every test against real test services. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
# Tests spend much of their time waiting (on servers, timers, other processes): at one test per core the
# lead's 8-core runs kept 5 of 8 cores busy (plain 1034 s cpu in 207 s, TSan 618 in 116, ASan 519 in 93). Half
# as many again keep the cores busy without the load that timing tests could not bear.
test_jobs="${ZEM_TEST_JOBS:-$(( jobs + (jobs + 1) / 2 ))}"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# Each step's wall time and the processor time of what it ran, said when it ends and again in a table at the end:
# on a machine with fewer cores the steps with the most processor time grow the most.
step_name=""
step_start=0
step_cpu=0
step_lines=()
ticks=$(getconf CLK_TCK)
cpu_seconds() { # [pid]: processor time (user + system) of the children this script (or the shell pid) has
                # waited for, in whole seconds
    awk -v ticks="$ticks" '{ printf "%d", ($16 + $17) / ticks }' "/proc/${1:-$$}/stat"
}
step_line() { # name start end cpu
    local line
    line="$(printf '%6ss wall %7ss cpu  from %4ss  %s' "$(($3 - $2))" "$4" "$2" "$1")"
    step_lines+=("$line")
    printf '== %s\n' "$line"
}
end_step() {
    [[ -n $step_name ]] || return 0
    step_line "$step_name" "$step_start" "$SECONDS" "$(($(cpu_seconds) - step_cpu))"
    step_name=""
}
step() {
    end_step
    step_name="$1"
    step_start=$SECONDS
    step_cpu=$(cpu_seconds)
    printf '\n== %s (%ss)\n' "$1" "$SECONDS"
}
summary_said=""
summary() {
    [[ -z $summary_said ]] || return 0
    summary_said=1
    end_step
    printf '\n== step times\n'
    printf '%s\n' "${step_lines[@]}"
    printf 'test.sh: total %ss wall, %ss cpu, on %s cores (tests %s at a time)\n' "$SECONDS" \
        "$(($(cpu_seconds) + ${background_cpu:-0}))" "$jobs" "$test_jobs"
}

step "configure"
# The benchmarks that no test runs build at the end, in the background (below).
cmake --preset default -DZEM_BENCH=OFF >/dev/null

# The test services start beside the builds, which do not need them.
services_dir="$(mktemp -d /tmp/zem-services.XXXXXX)"
step "start test services (in the background)"
bash scripts/services.sh start "$services_dir" >"$services_dir/start.log" 2>&1 &
services_pid=$!
kill_tree() { # pid: the process and all its descendants
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do kill_tree "$child"; done
    kill -TERM "$1" 2>/dev/null || true
}
cleanup() {
    if [[ -n ${background_pid:-} ]] && kill -0 "$background_pid" 2>/dev/null; then
        # Stopped early: the background builds end with the script.
        kill_tree "$background_pid"
    fi
    if [[ -n ${fuzz_pid:-} ]] && kill -0 "$fuzz_pid" 2>/dev/null; then
        kill_tree "$fuzz_pid"
    fi
    rm -rf "${background_dir:-}"
    wait "$services_pid" 2>/dev/null || true
    bash "$root/scripts/services.sh" stop "$services_dir" || true
    rm -rf "$services_dir"
    summary
}
trap cleanup EXIT INT TERM

# The sanitizer trees configure and build in the background at the lowest priority while the plain tree
# builds and its tests run: builds wait on links and tests wait on servers and timers, and on 2 cores those
# idle moments were a third of the run. The plain tree keeps its priority, so its tests see the machine as
# before.
background_dir="$(mktemp -d /tmp/zem-builds.XXXXXX)"
background_step() { # name command...: runs the command, its output in name.log, its start, end, processor
                   # time and status in name.done; the status is the command's
    local name="$1" start=$SECONDS me=$BASHPID cpu0 rc=0
    shift
    cpu0=$(cpu_seconds "$me")
    "$@" >"$background_dir/$name.log" 2>&1 || rc=$?
    printf '%s %s %s %s\n' "$start" "$SECONDS" "$(($(cpu_seconds "$me") - cpu0))" "$rc" >"$background_dir/$name.done"
    return $rc
}
configure_and_build() { # preset jobs
    cmake --preset "$1" >/dev/null && cmake --build "build-$1" -j"$2"
}
background_builds() {
    local preset
    renice -n 19 -p "$BASHPID" >/dev/null  # and so everything it starts
    # Both sanitizer trees build at once: one after the other, the second started only once the first had linked,
    # and it then built alone while the first tree's tests left cores idle (8 cores: 222 s at the end of the run).
    # Together they take what the plain tree leaves from the start, half the jobs each (they take about as much
    # processor time; 8 cores: 1136 s and 1152 s).
    for preset in tsan fuzz; do
        background_step "build-$preset" configure_and_build "$preset" "$(( jobs > 1 ? jobs / 2 : 1 ))" &
    done
    wait
    # The benchmarks still have to compile; they go in the plain tree once its own build has ended.
    while [[ ! -e $background_dir/build.done ]]; do sleep 1; done
    background_step build-bench cmake --build build --target zem_benches -j"$jobs" || true
}
# Started as an orphan, so that its processor time is not counted in whichever step of this script happens to
# be running when it ends (the wait below counts it in its own lines).
( background_builds & echo $! >"$background_dir/pid" )
background_pid="$(cat "$background_dir/pid")"
background_cpu=0

step "build"
cmake --build build -j"$jobs"
touch "$background_dir/build.done"

step "test services"
services_status=0
wait "$services_pid" || services_status=$?
cat "$services_dir/start.log"
if [[ $services_status -ne 0 ]]; then
    echo "test.sh: the test services did not start" >&2
    exit 1
fi
# shellcheck disable=SC1091
source "$services_dir/env"

status=0
# A test that fails is run once more: on a shared machine a timing test can miss once. Every such miss
# is listed at the end, so it is seen and mended, not hidden.
# A test server that ended is said once, with its last log lines, right after the step it ended in; the
# servers then start anew and the step's failed tests run once more against them, so that one crash of a
# server does not fail every later step. The end of the run says that a server ended.
server_ended=""
restart_services() {
    bash scripts/services.sh stop "$services_dir" || true
    rm -rf "$services_dir"
    services_dir="$(mktemp -d /tmp/zem-services.XXXXXX)"
    if ! bash scripts/services.sh start "$services_dir" >"$services_dir/start.log" 2>&1; then
        cat "$services_dir/start.log"
        echo "test.sh: the test services did not start again" >&2
        return 1
    fi
    cat "$services_dir/start.log"
    # shellcheck disable=SC1091
    source "$services_dir/env"
}
run_tests() { # build dir
    local rc=0 failed="$1/Testing/Temporary/LastTestsFailed.log"
    rm -f "$failed"  # ctest leaves an earlier run's list when all pass
    ctest --test-dir "$1" --output-on-failure -j"$test_jobs" --repeat until-pass:2 2>&1 | tee "$1/ctest-output.log" || rc=1
    if ! bash scripts/services.sh check "$services_dir"; then
        server_ended=1
        echo "test.sh: a test server ended during this step: the servers start again and the failed tests run once more" >&2
        rc=1
        if restart_services; then
            rc=0
            if [[ -s $failed ]]; then
                ctest --test-dir "$1" --output-on-failure -j"$test_jobs" --rerun-failed 2>&1 | tee -a "$1/ctest-output.log" || rc=1
            fi
            bash scripts/services.sh check "$services_dir" || rc=1
            if [[ $rc -eq 0 ]]; then rm -f "$failed"; fi
        fi
    fi
    return $rc
}
wait_background() { # name step-name pid [all]: waits for a background step started by pid, says its time and
                   # its output (the last lines, or all of it with "all" or when it failed); returns its status
    local name="$1" done="$background_dir/$1.done" start end cpu rc
    end_step
    while [[ ! -e $done ]]; do
        if ! kill -0 "$3" 2>/dev/null && [[ ! -e $done ]]; then
            echo "test.sh: the background steps ended before $name was done" >&2
            cat "$background_dir/$name.log" 2>/dev/null || true
            return 1
        fi
        sleep 1
    done
    read -r start end cpu rc <"$done"
    printf '\n== %s (in the background from %ss)\n' "$2" "$start"
    if [[ $rc -ne 0 || ${4:-} == all ]]; then
        cat "$background_dir/$name.log"
    else
        tail -n 3 "$background_dir/$name.log"
    fi
    step_line "$2" "$start" "$end" "$cpu"
    background_cpu=$((background_cpu + cpu))
    if [[ $rc -ne 0 ]]; then
        echo "test.sh: $2 failed" >&2
        return 1
    fi
}
wait_background_build() { # dir step-name: waits for a background build; the run ends when it failed
    wait_background "$1" "$2" "$background_pid" || exit 1
}
step "tests"
run_tests build || status=1
# The smaller tree is built first: its tests, and its fuzzers' fixed time, run while the larger one still links.
wait_background_build build-fuzz "build with AddressSanitizer, UBSan and the fuzz targets"
# The fuzzers run beside the tests of the sanitizer trees, at the lowest priority: their budget is a fixed time,
# and what the tests leave of the processors is a third of the machine that otherwise idled at the end of the run.
( background_step fuzzing nice -n 19 bash scripts/fuzz.sh build-fuzz & echo $! >"$background_dir/fuzz-pid" )
fuzz_pid="$(cat "$background_dir/fuzz-pid")"
step "tests under AddressSanitizer and UBSan"
run_tests build-fuzz || status=1
wait_background_build build-tsan "build with ThreadSanitizer"
step "tests under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan/suppressions.txt ${TSAN_OPTIONS:-}" \
    run_tests build-tsan || status=1
wait_background fuzzing "fuzzing (beside the tests under the sanitizers)" "$fuzz_pid" all || status=1
fuzz_pid=""
wait_background_build build-bench "build the benchmarks"
background_pid=""

summary
for dir in build build-tsan build-fuzz; do
    missed="$(grep -E '\*\*\*(Failed|Timeout|Exception)|Subprocess aborted' "$dir/ctest-output.log" 2>/dev/null |
        sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/' | sort -u || true)"
    if [[ -n $missed ]]; then
        echo "test.sh: failed at least once in $dir (run again when it failed):" >&2
        sed 's/^/    /' <<<"$missed" >&2
    fi
done
if [[ -n $server_ended ]] || ! bash scripts/services.sh check "$services_dir" >/dev/null; then
    echo "test.sh: a test server ended during the run (the \"services:\" lines above say which and why)" >&2
fi
if [[ $status -ne 0 ]]; then
    # Repeat the failures last, where a truncated log still shows them.
    for dir in build build-tsan build-fuzz; do
        failed="$dir/Testing/Temporary/LastTestsFailed.log"
        if [[ -s $failed ]]; then
            echo "test.sh: failed in $dir:" >&2
            sed 's/^/    /' "$failed" >&2
        fi
    done
    echo "test.sh: FAILED" >&2
fi
exit $status
