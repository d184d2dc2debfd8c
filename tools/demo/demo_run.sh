# Sourced by the scripts that run the demo installation (demo_e2e.sh, notice_flood.sh). They set root (the
# repository), build (the built tree), out (where results go) and state (the demo's state folder); runner is the
# running scripts/run.sh, empty when none runs.
runner=""

# Starts the demo headless on the built tree, its output in the log.
start_demo() { # log
    # Emptied first: what an earlier test left in it is not this run's.
    : >"$1"
    # As from a terminal: a script's background job would ignore SIGINT (Ctrl+C), and the script leads a process
    # group of its own, as a terminal's foreground job does.
    setsid env --default-signal=INT bash "$root/scripts/run.sh" --headless --no-build --build-dir "$build" \
        --state "$state" >"$1" 2>&1 &
    runner=$!
}

# Whether the pattern appears in the file within the seconds, while the demo runs.
wait_grep() { # seconds pattern file
    local n=$(( $1 * 10 ))
    for ((i = 0; i < n; i++)); do
        grep -q -- "$2" "$3" 2>/dev/null && return 0
        kill -0 "$runner" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Ends the demo (Ctrl+C to its process group) if it still runs, keeps the named files of the state folder in out
# and removes the state folder and the database it kept in memory.
finish_demo() { # state-relative file...
    if [[ -n $runner ]] && kill -0 "$runner" 2>/dev/null; then
        kill -INT -- "-$runner" 2>/dev/null
        wait "$runner" 2>/dev/null
    fi
    local file memory
    for file in "$@"; do
        cp -f "$state/$file" "$out/$(basename "$file")" 2>/dev/null
    done
    memory=$(cat "$state/memdata" 2>/dev/null)
    [[ $memory == /dev/shm/zem-demo-* ]] && rm -rf "$memory"
    rm -rf "$state"
}
