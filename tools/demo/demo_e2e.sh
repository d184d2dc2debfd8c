#!/usr/bin/env bash
# The demo installation end to end, as an operator meets it: scripts/run.sh --headless on a built tree, the client
# logged in, the monitors shown, an analytics event of the fixture taking an event-monitor cell with its camera
# live (not black, moving); Return over its cell shows the cell alone and hands the event to the detail monitor,
# whose playback plays the event's moment from the recorder and where a double click shows the live panel's cell
# alone and another its grid again; the operator's corrective measure is stored; the measure search finds it and
# plays its moment; the playback bar's export hands the moment to the export program (camera, times); the
# intelligent search finds the walks of the last hour, shows their pictures and plays a found moment, whose capture
# is saved as a GIF file through the program's save dialog and reads back as the cell's picture; the face search
# with a walker's face picture finds that walker's stored faces; the event monitor's strip shows an event's
# picture; Return brings the event monitor's grid back with the events raised meanwhile in its cells; no error line
# in the client's log; Ctrl+C then stops every process the script started
# and the client's exit removes its watchdog marker. A second run starts from the same seeded state; its client
# crashes (SIGSEGV), leaves its report, and the watchdog's new client shows live video again. In a third
# the X server goes away under the live picture: the client ends by itself, in order, without a crash.
# Screenshots of the X server are kept in OUT.
#
#   demo_e2e.sh BUILD OUT      (ZEM_DEMO_DISPLAY=N: the demo's X server on :N)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
out="$2"
mkdir -p "$out"
state="$(mktemp -d /tmp/zem-demo-e2e.XXXXXX)"
failures=0
# shellcheck source=demo_run.sh
source "$here/demo_run.sh"

check() { # message condition...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}
finish() { finish_demo site/Log/zem.log run/recorder-wire.log; }
trap finish EXIT

shot() { import -display "$display" -window root "$out/$1.png" 2>/dev/null; }
# The mean brightness (0..1) of a region of a screenshot, and how far two screenshots differ there (0..1).
mean_of() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }
differ() { compare -metric RMSE -crop "$3" "$1" "$2" null: 2>&1 | sed -E 's/.*\(([0-9.e-]+)\).*/\1/'; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Ctrl+C: SIGINT to the whole foreground group, the script and what it started there; the script ends with 130 (or
# 0 when the client had ended first).
stop_demo() {
    kill -INT -- "-$runner" 2>/dev/null
    local rc=0
    wait "$runner" || rc=$?
    runner=""
    [[ $rc -eq 130 || $rc -eq 0 ]]
}
no_process_left() {
    ! pgrep -f "$state" >/dev/null && [[ -z "$(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$state/*" 2>/dev/null)" ]]
}

# ---- the operator's road through the detail monitor, driven as the operator does: clicks and keys at the places
# the monitor's fixed layout puts its parts (the X server's screen is the demo's, its size fixed)
sql() { mariadb --no-defaults --socket="$state/run/mysqld.sock" -uroot -N -B zem_demo -e "$1" 2>/dev/null; }
window_of() { DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# The window's place on the screen, WxH+X+Y (nothing when it is not there).
window_box() { # window
    DISPLAY=$display xdotool getwindowgeometry --shell "$1" 2>/dev/null |
        awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END { if (w > 0) printf "%dx%d+%d+%d", w, h, x, y }'
}
wait_window() { # seconds name: the window's id once it is shown
    local w
    for ((i = 0; i < $1 * 10; i++)); do
        w=$(window_of "$2")
        [[ -n $w ]] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}
# Clicks at x y inside a window (count 2: a double click).
click_in() { # window x y [count]
    local X Y
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y)=')"
    DISPLAY=$display xdotool mousemove $((X + $2)) $((Y + $3)) click --repeat "${4:-1}" --delay 80 1
}
type_text() { DISPLAY=$display xdotool type --delay 30 "$1"; }
# A click at x y in a window and the dialog of that title it opens, given the seconds to settle: sets opened (empty
# when none came).
open_dialog() { # window x y title what seconds
    click_in "$1" "$2" "$3"
    opened=$(wait_window 20 "$4")
    check "$5" test -n "$opened"
    [[ -n $opened ]] && sleep "$6"
}
wait_until() { # seconds command...: the command's outcome, tried every 0.2 s
    local n=$(( $1 * 5 )); shift
    for ((i = 0; i < n; i++)); do "$@" && return 0; sleep 0.2; done
    return 1
}
lines_of() { grep -c -- "$2" "$1" 2>/dev/null || true; }
more_lines() { (( $(lines_of "$1" "$2") > $3 )); }

# Two screenshots a second apart until the region moves (a busy machine may hold the first pictures back for a
# few seconds): sets brightness and movement of the last pair.
playback_moves() { # name box
    local try
    for ((try = 0; try < 8; try++)); do
        shot "$1_1"
        sleep 1
        shot "$1_2"
        brightness=$(mean_of "$out/$1_2.png" "$2")
        movement=$(differ "$out/$1_1.png" "$out/$1_2.png" "$2")
        above "$movement" 0.001 && return 0
    done
    return 1
}

# The chosen event's moment plays back in the playback panel, from the recorder's recording. Looked at as soon as
# the detail monitor has taken the event: the moment's playback stops at its end, which a busy machine may reach
# during the steps that follow.
event_playback() {
    local detail x wire box brightness movement
    detail=$(window_of "Detail Monitor")
    x=$(DISPLAY=$display xdotool getwindowgeometry --shell "$detail" | sed -n "s/^X=//p")
    wire="$state/run/recorder-wire.log"
    check "the event's moment plays back from the recorder" wait_until 30 more_lines "$wire" "answer forward frames=[1-9]" 0
    grep "answer forward frames=[1-9]" "$wire" | head -1
    box="470x510+$((x + 525))+100"
    sleep 2
    playback_moves playback "$box"
    echo "playback panel $box: brightness $brightness, change $movement"
    cp -f "$wire" "$out/recorder-wire-playback.log"
    check "the playback panel is not black" above "$brightness" 0.05
    check "the playback moves" above "$movement" 0.001
}

operator_road() {
    local today detail measure rows dialog wire box x
    today=$(date +%Y%m%d)
    detail=$(window_of "Detail Monitor")
    x=$(DISPLAY=$display xdotool getwindowgeometry --shell "$detail" | sed -n "s/^X=//p")
    wire="$state/run/recorder-wire.log"
    box="470x510+$((x + 525))+100"
    local brightness movement
    # The corrective measure: what was done, chosen in the alarm information panel's list of the installation's action
    # items (its first), then Save.
    measure="Checked on the camera"
    click_in "$detail" 1118 348
    click_in "$detail" 1230 649
    saved() {
        rows=$(sql "SELECT QelDeviceID, UserID, IsProcessed, DATE_FORMAT(DateTimeDetected, '%Y%m%d%H%i%s')
                    FROM TBL_QelEventActionHistory_$today WHERE Description = '$measure'")
        [[ -n $rows ]]
    }
    check "the corrective measure is stored for the event" wait_until 20 saved
    echo "stored (device, user, processed, detected): $rows"
    check "the stored measure is the operator's (user 2) and marks the event processed" \
        test "$(cut -f2,3 <<<"$rows" | head -1)" = "$(printf '2\t1')"
    local device detected camera group
    device=$(cut -f1 <<<"$rows" | head -1)
    detected=$(cut -f4 <<<"$rows" | head -1)
    camera=$(sql "SELECT DeviceID FROM TBL_QelDevice WHERE QelDeviceID = '$device'")
    group=$(sql "SELECT camera_group_no FROM TBL_Camera_Group_Camera_List WHERE camera_no = '$camera' LIMIT 1")
    check "the event's camera ($camera) and its group ($group) are found" test -n "$camera" -a -n "$group"
    shot measure_stored
    # The corrective-measure search: its page and its conditions dialog, which takes the operator's input over
    # the monitor.
    click_in "$detail" 255 47
    sleep 1
    click_in "$detail" 283 691
    dialog=$(wait_window 20 "Corrective measure search")
    check "the search conditions dialog opens" test -n "$dialog"
    [[ -n $dialog ]] || return
    gone() { [[ -z $(window_of "Corrective measure search") ]]; }
    sleep 2
    shot search_conditions
    # The stored measure's camera group (the camera list shows the groups in their order, 1 and 2, one row each),
    # every event kind, only the events handled: then OK searches.
    click_in "$dialog" 110 $((277 + (${group:-1} - 1) * 16))
    sleep 0.3
    click_in "$dialog" 172 756
    click_in "$dialog" 899 381
    click_in "$dialog" 975 497
    sleep 0.5
    shot search_chosen
    click_in "$dialog" 935 807
    check "the conditions dialog takes the camera and closes (OK)" wait_until 10 gone
    check "the search finds the stored measure" wait_grep 60 "Search finished: 1 found" "$log"
    grep -a "Search finished" "$log" | tail -1
    sleep 1
    shot search_found
    # Playback of the found moment: a double click on the result (the list's first row, under its header).
    local forwards
    forwards=$(lines_of "$wire" "answer forward frames=[1-9]")
    click_in "$detail" 300 745 2
    check "the found measure's moment plays back from the recorder" \
        wait_until 30 more_lines "$wire" "answer forward frames=[1-9]" "$forwards"
    grep "answer forward frames=[1-9]" "$wire" | tail -1
    sleep 2
    playback_moves found_playback "$box"
    echo "found playback $box: brightness $brightness, change $movement"
    check "the found moment's playback is not black" above "$brightness" 0.05
    check "the found moment's playback moves" above "$movement" 0.001
    # Export of the moment: the playback bar's export button, the reason, Export; the export program takes the task.
    # The port is fixed: with another demo on the machine holding it, the task goes to that demo's program.
    local own_export=1
    grep -q "export program's port .* is taken" "$out/run1.log" && own_export=""
    local export_dialog exports reason task
    exports="$state/run/export-wire.log"
    # (the search area's bar has no report button: the export button is the second from the right)
    open_dialog "$detail" 961 643 "^Export$" "the playback bar's export button opens the export dialog" 1 || return
    export_dialog=$opened
    shot export_dialog
    reason="Handed to the police"
    click_in "$export_dialog" 200 75
    type_text "$reason"
    click_in "$export_dialog" 226 545
    export_gone() { [[ -z $(window_of "^Export$") ]]; }
    if [[ -z $own_export ]]; then
        sleep 2
        shot export_handed
        DISPLAY=$display xdotool key Return
        check "the export dialog hands the task over and closes" wait_until 20 export_gone
        echo "not checked: the task the export program received (port 8090 held by another program, see run1.log)"
        return
    fi
    # (a connection that sends nothing, as another demo's probe of port 8090, is logged as a request with no text)
    handed() { grep '"event": "request"' "$exports" | grep -qv '"raw": ""'; }
    check "the export is handed to the export program" wait_until 20 handed
    sleep 1
    shot export_handed
    # The message saying so, closed as the operator does.
    DISPLAY=$display xdotool key Return
    check "the export dialog closes" wait_until 20 export_gone
    task=$(grep '"event": "request"' "$exports" | grep -v '"raw": ""' | tail -1)
    [[ -n $task ]] || return
    # The task's camera, times and password as the export program received them (one JSON record a request).
    local camera_id from to userpw
    read -r camera_id from to userpw < <(python3 -c '
import json, re, sys
raw = json.loads(sys.stdin.read())["raw"]
field = lambda pattern: (re.search(pattern, raw, re.S) or [None, "-"])[1]
print(field(r"<Camera>\s*<id>(\d+)</id>"), field(r"<from>(\d+)</from>"), field(r"<to>(\d+)</to>"),
      field(r"<userpw>(.*?)</userpw>"))' <<<"$task")
    echo "export task: camera $camera_id, from $from to $to (event $detected on camera $camera)"
    check "the export task names the event's camera" test "$camera_id" = "$camera"
    check "the export task's times hold the event's moment" \
        test "$from" != - -a "$to" != - -a "$from" -le "$detected" -a "$detected" -le "$to"
    check "the export program's log keeps no password" test "$userpw" = "***"
}

# ---- the pop-up video dialogs, as the operator opens them. The playback panel's pop-up button plays the event's
# moment in the pop-up playback dialog, with the panel's bar and the event's stored box (its red frame in the
# picture's green column); the bar's pause holds the picture, a click on its slider shows another moment, its capture
# saves the picture into the capture folder under the event's rule. An event cell's menu opens the pop-up live
# video of the site's cameras, live.
playback_popup() {
    local detail popup W H before after box=""
    detail=$(window_of "Detail Monitor")
    DISPLAY=$display xdotool windowraise "$detail"
    click_in "$detail" 995 643
    popup=$(wait_window 20 "^Playback - ")
    check "the playback bar's pop-up button opens the pop-up playback dialog" test -n "$popup"
    [[ -n $popup ]] || return
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$popup" | grep -E '^(WIDTH|HEIGHT)=')"
    W=$WIDTH H=$HEIGHT
    echo "pop-up playback dialog $(window_box "$popup") ($(DISPLAY=$display xdotool getwindowname "$popup"))"
    # The moment plays round at x2 (about 16 s a round, longer on a busy machine), the stored box shown for half a
    # second to a second of each: the column is recorded, 4 pictures a second for up to six rounds, and the pictures
    # are searched as they come (in one call for all that came). On a busy machine the recorder fell seconds behind
    # the screen and its repeated pictures hid that: the box's moment passed between two real pictures round after
    # round. So only the pictures it took are kept, it runs before the search (at a higher priority where the system
    # allows it; elsewhere nice says so and it runs as it is), and the search gives way to the client and to it.
    local rec="$out/popup_recorded" recorder checked=0 ended frames counts k n waiting started
    rm -rf "$rec"
    mkdir -p "$rec"
    started=$(date +%s)
    nice -n -10 ffmpeg -nostdin -v error -f x11grab -framerate 4 -video_size 400x850 -i "$display+470,100" \
        -fps_mode passthrough -t 100 "$rec/%04d.png" 2>"$out/popup_recorded.log" &
    recorder=$!
    while [[ -z $box ]]; do
        ended=""
        kill -0 "$recorder" 2>/dev/null || ended=1
        frames=("$rec"/*.png)
        [[ -e ${frames[0]} ]] || frames=()
        # While the recording runs, its newest picture may not be written whole yet.
        waiting=$(( ${#frames[@]} - checked - (ended ? 0 : 1) ))
        # ImageMagick holds every picture of one call in memory: a call takes 8 at most, so that a search
        # that fell behind the recording stays within its resource limits; the rest follow without a pause.
        n=$(( waiting > 8 ? 8 : waiting ))
        if (( n > 0 )); then
            frames=("${frames[@]:checked:n}")
            mapfile -t counts < <(nice -n 10 convert "${frames[@]}" -fuzz 25% -fill white -opaque '#E00000' \
                -fill black +opaque white -format '%[fx:int(mean*w*h+0.5)]\n' info:)
            for ((k = 0; k < ${#counts[@]}; k++)); do
                if (( counts[k] > 1800 )); then
                    box=1
                    cp -f "${frames[k]}" "$out/popup_playback_stored_box.png"
                    break
                fi
            done
            checked=$(( checked + n ))
            (( waiting > n )) && continue
        fi
        [[ -n $ended ]] && break
        sleep 1
    done
    kill "$recorder" 2>/dev/null
    wait "$recorder" 2>/dev/null
    echo "pop-up recorded: $checked pictures searched in $(( $(date +%s) - started )) s"
    [[ -z $box ]] || rm -rf "$rec"  # kept when the box was not seen, to be looked at
    shot popup_playback
    check "the pop-up plays the moment with the event's stored box" test -n "$box"
    check "the pop-up playback is not black" above "$(mean_of "$out/popup_playback.png" "2400x900+50+50")" 0.05
    # The bar along the bottom: pause (the second button from the left), the slider, the capture (the second from
    # the right).
    click_in "$popup" 57 $((H - 31))
    sleep 1
    shot popup_paused_1
    sleep 1
    shot popup_paused_2
    check "the bar's pause holds the picture" test "$(differ "$out/popup_paused_1.png" "$out/popup_paused_2.png" "2400x900+50+50")" = 0
    click_in "$popup" $((W * 3 / 10)) $((H - 31))
    moved() { shot popup_seek; above "$(differ "$out/popup_paused_2.png" "$out/popup_seek.png" "2400x900+50+50")" 0.01; }
    check "a click on the bar's slider shows another moment" wait_until 10 moved
    captured() { find "$state/site/CapturedImage" -name '*.jpeg' 2>/dev/null | sort; }
    before=$(captured | wc -l)
    click_in "$popup" $((W - 60)) $((H - 31))
    more_captures() { (( $(captured | wc -l) > before )); }
    check "the bar's capture saves the picture into the capture folder" wait_until 10 more_captures
    after=$(captured | tail -1)
    echo "captured: ${after#"$state/site/"}"
    check "the capture is a picture named after the event's rule" \
        bash -c '[[ $1 != *"Unknown event"* ]] && identify "$1" >/dev/null' _ "$after"
    # The caption bar's close button.
    click_in "$popup" $((W - 24)) 16
    popup_gone() { [[ -z $(window_of "^Playback - ") ]]; }
    check "the caption bar's close button ends the pop-up" wait_until 10 popup_gone
}
live_popup() {
    local monitor popup X Y W
    monitor=$(window_of "Event Monitor")
    DISPLAY=$display xdotool windowraise "$monitor"
    # The top right cell's menu; its fifth entry (an alarm event's) is the pop-up of the site's cameras.
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$monitor" | grep -E '^(X|Y)=')"
    DISPLAY=$display xdotool mousemove $((X + 1020)) $((Y + 340)) click 3
    sleep 1
    for ((i = 0; i < 5; i++)); do
        DISPLAY=$display xdotool key Down
        sleep 0.1
    done
    DISPLAY=$display xdotool key Return
    popup=$(wait_window 20 "^Site cameras - ")
    check "an event cell's menu opens the pop-up live video of the site's cameras" test -n "$popup"
    [[ -n $popup ]] || return
    echo "pop-up live video $(window_box "$popup") ($(DISPLAY=$display xdotool getwindowname "$popup"))"
    local brightness movement
    playback_moves popup_live "1400x900+20+50"
    check "the pop-up's camera is live" above "$movement" 0.001
    W=$(window_box "$popup" | cut -dx -f1)
    click_in "$popup" $((W - 24)) 16
    live_gone() { [[ -z $(window_of "^Site cameras - ") ]]; }
    check "the caption bar's close button ends the pop-up" wait_until 10 live_gone
}

# ---- the capture of the intelligent search's playback, as the operator saves it: the capture button of the playback
# bar pauses the picture and opens the program's save dialog; a name typed with ".gif" and Return save a GIF file,
# which reads back as the picture the paused cell shows (compared at the cell's size: a picture of another moment or
# a mirrored one lies far off)
is_gif() { [[ $(identify -format %m "$1" 2>/dev/null) == GIF ]]; }
capture_as_gif() { # detail-monitor window, its x
    local gif cell difference
    gif="$state/capture.gif"
    open_dialog "$1" 1252 1014 "^Save As$" "the playback bar's capture opens the save dialog" 0.5 || return
    shot capture_dialog
    type_text "$gif"
    DISPLAY=$display xdotool key Return
    dialog_gone() { [[ -z $(window_of "^Save As$") ]]; }
    check "the save dialog closes" wait_until 10 dialog_gone
    check "the capture is saved as a GIF file" wait_until 10 is_gif "$gif"
    is_gif "$gif" || return
    cp -f "$gif" "$out/capture.gif"
    shot capture_saved
    cell="1248x914+$(($2 + 16))+73"
    convert "$out/capture_saved.png" -crop "$cell" +repage "$out/capture_cell.png"
    convert "$gif" -resize "${cell%%+*}!" "$out/capture_at_cell_size.png"
    difference=$(compare -metric RMSE "$out/capture_at_cell_size.png" "$out/capture_cell.png" null: 2>&1 |
        sed -E 's/.*\(([0-9.e-]+)\).*/\1/')
    echo "the saved GIF ($(identify -format '%wx%h' "$gif")) against the cell $cell: difference $difference"
    check "the GIF file reads back as the cell's picture" above 0.2 "$difference"
}

# ---- the intelligent search, as the operator runs it on the detail monitor: the People tree's person over both
# camera groups for the last hour (the search page's default), then the result grid and a double click on a result
saturation_of() { convert "$1" -crop "$2" +repage -colorspace HSL -channel G -separate -format '%[fx:mean]' info:; }
# The search page's two camera groups added in turn, a screenshot, then the search: it ends with its message box over
# the detail monitor (box) and the count the page shows is in the log (found).
search_both_groups() { # detail screenshot
    local before group
    for group in 397 413; do
        click_in "$1" 263 "$group"
        click_in "$1" 291 1017
    done
    sleep 0.5
    shot "$2"
    before=$(lines_of "$log" "Search finished: ")
    click_in "$1" 1234 1058
    box=$(wait_window 60 "^Search results$")
    found=$(grep -a "Search finished: " "$log" | tail -n +"$((before + 1))" |
        sed -n 's/.*Search finished: \([0-9]*\) found.*/\1/p' | tail -1)
}
intelligent_search_road() {
    local detail x box found
    detail=$(window_of "Detail Monitor")
    x=$(DISPLAY=$display xdotool getwindowgeometry --shell "$detail" | sed -n "s/^X=//p")
    click_in "$detail" 425 47
    sleep 1
    # The People tree (its mode button), its person ticked, over both camera groups.
    click_in "$detail" 994 220
    click_in "$detail" 779 291
    search_both_groups "$detail" intelligent_search
    check "the intelligent search ends with its message box" test -n "$box"
    echo "the intelligent search found ${found:-nothing} (as the page says)"
    check "the object search over the demo's cameras for the last hour finds the walks" test "${found:-0}" -ge 1
    [[ -n $box ]] || return
    sleep 0.5
    shot search_finished_box
    local bx dx
    bx=$(window_box "$box" | awk -F'[x+]' '{ print $3 + $1 / 2 }')
    dx=$(window_box "$detail" | awk -F'[x+]' '{ print $3 + $1 / 2 }')
    echo "message box centred at x $bx, detail monitor at x $dx"
    check "the message box is centred on the detail monitor that opened it" test $((bx - dx)) -ge -2 -a $((bx - dx)) -le 2
    DISPLAY=$display xdotool key Return
    box_gone() { [[ -z $(window_of "^Search results$") ]]; }
    check "Enter closes the message box" wait_until 10 box_gone
    sleep 1
    shot search_results
    # The first result's picture: the walk's snapshot (colour bars), not the grey placeholder.
    local saturation
    saturation=$(saturation_of "$out/search_results.png" "150x80+$((x + 20))+160")
    echo "first result's picture: saturation $saturation"
    check "the result grid shows the walk's picture, not the placeholder" above "$saturation" 0.3
    # A double click on it plays its moment from the recorder on the playback page.
    local wire forwards brightness movement
    wire="$state/run/recorder-wire.log"
    forwards=$(lines_of "$wire" "answer forward frames=[1-9]")
    click_in "$detail" 95 200 2
    check "a double click on a result plays its moment from the recorder" \
        wait_until 30 more_lines "$wire" "answer forward frames=[1-9]" "$forwards"
    sleep 2
    playback_moves found_walk "1100x800+$((x + 60))+120"
    echo "the found walk's playback: brightness $brightness, change $movement"
    check "the found walk's playback is not black" above "$brightness" 0.05
    check "the found walk's playback moves" above "$movement" 0.001
    capture_as_gif "$detail" "$x"
    # Back to the results: the playback ends.
    click_in "$detail" 1234 1058
}

# ---- the face search on the same page, as the operator runs it: from the results back to the settings, the menu's
# face search, a walker's face picture (the run's faces folder) chosen in the face panel's file dialog, both camera
# groups, the last hour. The client's face library (the stand-in in its installation folder) makes the picture's
# feature, and the search finds exactly the faces of that walker the analytics server stored in the searched hour.
face_search_road() {
    local detail dialog box found range from to day within feature stored=0 all=0 n
    detail=$(window_of "Detail Monitor")
    click_in "$detail" 1234 1058
    sleep 1
    click_in "$detail" 59 191
    sleep 1
    click_in "$detail" 997 463
    dialog=$(wait_window 20 "^Open$")
    check "the face panel's button opens the file dialog" test -n "$dialog"
    [[ -n $dialog ]] || return
    sleep 1
    type_text "$state/faces/face-1.png"
    DISPLAY=$display xdotool key Return
    ready() { grep -a -q "INFO - The face library $state/site/libinsightfacecpu.so is ready." "$log"; }
    check "the face library of the installation folder is loaded" wait_until 10 ready
    search_both_groups "$detail" face_search
    check "the face search ends with its message box" test -n "$box"
    # The walker's stored faces in the searched hour (the search's range as its log line says), and all faces.
    range=$(grep -a "Start qel meta event search. from " "$log" | tail -1 |
        sed -n 's/.* from \([0-9-]* [0-9:]*\) to \([0-9-]* [0-9:]*\).*/\1|\2/p')
    from=${range%|*}
    to=${range#*|}
    feature=$(cat "$state/faces/face-1.txt")
    for day in $(printf '%s\n%s\n' "${from%% *}" "${to%% *}" | tr -d - | sort -u); do
        within="AdditionalType = 1 AND DateTimeDetected BETWEEN '$from' AND '$to'"
        n=$(sql "SELECT COUNT(*) FROM TBL_QelMetaAdditional_$day WHERE $within AND AdditionalString = '$feature'")
        stored=$((stored + ${n:-0}))
        n=$(sql "SELECT COUNT(*) FROM TBL_QelMetaAdditional_$day WHERE $within")
        all=$((all + ${n:-0}))
    done
    echo "the face search from $from to $to found ${found:-nothing}; the walker's stored faces there:" \
        "$stored, all stored faces: $all"
    check "the face search finds the walker's stored faces" test "${found:-0}" -ge 1 -a "${found:-0}" -eq "$stored"
    check "the other walkers' faces are not found" test "$all" -gt "$stored"
    [[ -n $box ]] || return
    sleep 0.5
    shot face_search_results
    DISPLAY=$display xdotool key Return
}

# The event monitor's thumbnail strip, once more events came than it has cells: the strip unfolds on the left,
# its newest item the walk's snapshot (colour bars from grey to blue, the person in its colours), not "NO IMAGE".
strip_shows_a_picture() {
    local monitor grey blue
    monitor=$(window_of "Event Monitor")
    strip_picture() {
        shot strip
        grey=$(convert "$out/strip.png" -crop 20x60+12+150 +repage -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info:)
        blue=$(convert "$out/strip.png" -crop 20x60+215+150 +repage -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info:)
        awk -v g="$grey" -v b="$blue" 'BEGIN { split(g, G, " "); split(b, B, " ");
            exit !(G[1] > 0.6 && G[1] - G[3] < 0.05 && G[3] - G[1] < 0.05 && B[3] > 0.6 && B[1] < 0.2 && B[2] < 0.2) }'
    }
    [[ -n $monitor ]] && DISPLAY=$display xdotool windowraise "$monitor"
    # The fifth event that is not handled takes the strip: up to two minutes into the run (an event each 20 s).
    strip_within() { for ((i = 0; i < 150; i++)); do strip_picture && return 0; sleep 1; done; return 1; }
    check "the event monitor's strip shows an event's picture" strip_within
    echo "strip picture: left bar $grey, right bar $blue"
}

# ---- the single-cell view of a detail-monitor panel: a double click on the live panel's first cell, where the
# chosen event's camera is live (its colour bars, where an empty cell is grey), shows it alone over the panel's whole
# wall, its empty cells too; another brings the grid back
in_colour() { above "$(saturation_of "$out/$1.png" "$2")" 0.3; }
detail_live_alone() {
    local detail x first rest
    detail=$(window_of "Detail Monitor")
    x=$(DISPLAY=$display xdotool getwindowgeometry --shell "$detail" | sed -n "s/^X=//p")
    first="120x90+$((x + 40))+130"
    rest="200x200+$((x + 270))+350"
    live_first() { shot detail_live; in_colour detail_live "$first"; }
    check "the detail monitor's live panel shows the event's camera" wait_until 30 live_first
    # A machine busy enough can space the two clicks wider than a double click: the cell is then double-clicked
    # again, at most twice more, each time after the view had seconds to change.
    double_click_until() { # command
        for _ in 1 2 3; do
            click_in "$detail" 100 170 2
            wait_until 10 "$1" && return 0
        done
        return 1
    }
    panel_alone() { shot detail_live_alone; in_colour detail_live_alone "$rest"; }
    check "a double click on the live panel's cell shows it alone" double_click_until panel_alone
    panel_grid() { shot detail_live_grid; ! in_colour detail_live_grid "$rest"; }
    check "another brings the live panel's grid back" double_click_until panel_grid
    echo "live panel $rest: saturation $(saturation_of "$out/detail_live_alone.png" "$rest") alone," \
        "$(saturation_of "$out/detail_live_grid.png" "$rest") in the grid"
}

# ---- back on the event monitor, which showed one cell alone all this while: Return over the wall brings the 2 x 2
# grid back, with the events raised meanwhile (one each 20 s) live in its other cells
grid_comes_back() {
    local monitor box grey=0
    monitor=$(window_of "Event Monitor")
    DISPLAY=$display xdotool windowraise "$monitor" windowfocus "$monitor" mousemove $cell click 1 2>/dev/null
    sleep 1
    DISPLAY=$display xdotool key Return 2>/dev/null
    grid_again() { shot grid_again; in_grid grid_again; }
    check "Return over the wall again brings the 2 x 2 grid back" wait_until 10 grid_again
    # Places inside the top right and the two bottom cells, whether the strip beside the wall is folded or not.
    for box in $(window_box "$monitor" | awk -F'[x+]' '{ printf "100x80+%d+%d 100x80+%d+%d 100x80+%d+%d",
                     $3 + 970, $4 + 300, $3 + 460, $4 + 790, $3 + 970, $4 + 790 }'); do
        echo "event monitor cell $box: saturation $(saturation_of "$out/grid_again.png" "$box")"
        in_colour grid_again "$box" || grey=$((grey + 1))
    done
    check "the events raised while one cell was shown are live in the grid's other cells" test "$grey" -eq 0
}

# ---- a crash of the client, as an installation meets it: the client leaves its stack report in the Dump folder,
# its watchdog starts a new client (ByWatchdog=1), which shows live video again; the demo goes on with it
crash_and_restart() {
    local old new pictures started region
    old=$(cat "$state/run/zem.pid")
    pictures=$(lines_of "$log" "First live picture")
    started=$(date +%s)
    kill -SEGV "$old"
    report() { grep -l "Stack of the faulting thread" "$state/site/Dump/"*.dmp >/dev/null 2>&1; }
    check "the crash leaves a stack report in the Dump folder" wait_until 20 report
    restarted() {
        new=$(cat "$state/run/zem.pid" 2>/dev/null)
        [[ -n $new && $new != "$old" ]] && tr '\0' ' ' <"/proc/$new/cmdline" 2>/dev/null | grep -q "ByWatchdog=1"
    }
    check "the watchdog starts a new client (ByWatchdog=1)" wait_until 30 restarted
    grep "watchdog started it again" "$out/run2.log"
    check "the new client shows live video again within 30 s" wait_until 30 more_lines "$log" "First live picture" "$pictures"
    echo "live again $(( $(date +%s) - started )) s after the crash"
    sleep 2
    shot restarted_1
    sleep 1
    shot restarted_2
    region=$(window_box "$(window_of "Event Monitor")")
    region=${region:-1280x1080+0+0}
    check "the new client's monitors are on the screen" test -s "$out/restarted_1.png" -a -s "$out/restarted_2.png"
    check "the new client's live picture is not black" above "$(mean_of "$out/restarted_2.png" "$region")" 0.05
    check "the new client's live picture moves" above "$(differ "$out/restarted_1.png" "$out/restarted_2.png" "$region")" 0.001
    # The report goes with the test's output; the next run starts without one.
    mkdir -p "$out/Dump"
    mv -f "$state/site/Dump/"* "$out/Dump/" 2>/dev/null
}

# ---- first run
# The export program's port is fixed (8090): another demo on this machine holding it would take this demo's export
# task. Wait a while for it to end.
port_taken() { (exec 3<>/dev/tcp/127.0.0.1/8090) 2>/dev/null; }
for ((i = 0; i < 300; i++)); do port_taken || break; sleep 1; done
port_taken && echo "the export program's port 8090 stays taken by another program"
start_demo "$out/run1.log"
if ! wait_grep 120 "display :" "$out/run1.log"; then
    cat "$out/run1.log"
    echo "FAILED: the demo's peers did not start"
    exit 1
fi
display=$(sed -n 's/^run.sh: display \(:[0-9]*\)$/\1/p' "$out/run1.log")
log="$state/site/Log/zem.log"
check "the client logs in and shows the monitors" wait_grep 90 "The monitors are shown" "$log"
shot monitors
check "an analytics event takes a cell and its camera is live" wait_grep 90 "First live picture" "$log"
# The event monitor in front (the two monitors share the one screen side by side).
monitor=$(DISPLAY=$display xdotool search --name "Event Monitor" 2>/dev/null | head -1)
[[ -n $monitor ]] && DISPLAY=$display xdotool windowraise "$monitor"
sleep 2
shot event_live_1
sleep 1
shot event_live_2
region=$(window_box "$monitor")
region=${region:-1920x1080+0+0}
brightness=$(mean_of "$out/event_live_2.png" "$region")
movement=$(differ "$out/event_live_1.png" "$out/event_live_2.png" "$region")
echo "event monitor $region: brightness $brightness, change between two screenshots $movement"
check "the event monitor is not black" above "$brightness" 0.05
check "the live picture moves" above "$movement" 0.001
# A double click on the event's cell hands the event to the detail monitor, which comes up with its input area.
cell=$(awk -F'[x+]' '{ printf "%d %d", $3 + $1 / 4, $4 + $2 / 3 }' <<<"$region")
# A wall shortcut: a click gives the event monitor's wall the keyboard, then G selects its next cell, the top
# right one, whose frame turns the selection's blue.
blue_in() { # screenshot box: pixels of the selection frame's colour
    convert "$1" -crop "$2" +repage -fuzz 8% -fill black +opaque '#3296FA' -fill white -opaque '#3296FA' \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
next_cell=$(awk -F'[x+]' '{ printf "%dx%d+%d+%d", $1 / 2 - 40, $2 / 2, $3 + $1 / 2 + 20, $4 }' <<<"$region")
DISPLAY=$display xdotool windowfocus "$monitor" mousemove $cell click 1 2>/dev/null
sleep 1
shot shortcut_before
before=$(blue_in "$out/shortcut_before.png" "$next_cell")
DISPLAY=$display xdotool key g 2>/dev/null
selection_moved() { shot shortcut_after; (( $(blue_in "$out/shortcut_after.png" "$next_cell") > before + 200 )); }
check "the wall's shortcut G selects the event monitor's next cell" wait_until 10 selection_moved
echo "selection-blue pixels in the next cell $next_cell: $before before G, $(blue_in "$out/shortcut_after.png" "$next_cell") after"
# Return over the selected cell (a click selects the top left one again) shows that cell alone and hands its event
# to the detail monitor. Alone, the selection's blue frame runs along the wall's right edge, also beside the
# bottom right cell of the grid, whose frame is not the selection's.
edge=$(awk -F'[x+]' '{ printf "20x%d+%d+%d", $2 / 2 - 100, $3 + $1 - 20, $4 + $2 / 2 + 60 }' <<<"$region")
alone_in() { (( $(blue_in "$out/$1.png" "$edge") > 400 )); }
in_grid() { (( $(blue_in "$out/$1.png" "$edge") < 100 )); }
DISPLAY=$display xdotool mousemove $cell click 1 2>/dev/null
sleep 1
shot grid_before
check "in the grid the wall's right edge beside the bottom right cell is not the selection's" in_grid grid_before
DISPLAY=$display xdotool key Return 2>/dev/null
check "Return over the selected event cell asks the detail monitor to take its event" \
    wait_grep 10 "disp_ch = 0 | event_key" "$log"
focused() { [[ "$(DISPLAY=$display xdotool getwindowfocus getwindowname 2>/dev/null)" == *"Detail Monitor"* ]]; }
wait_focus() { for _ in $(seq 50); do focused && return 0; sleep 0.1; done; return 1; }
check "the detail monitor comes up for the event" wait_focus
alone() { shot event_chosen; alone_in event_chosen; }
check "the event monitor shows the cell alone" wait_until 10 alone
echo "selection-blue pixels at the wall's right edge $edge: $(blue_in "$out/grid_before.png" "$edge") in the grid," \
    "$(blue_in "$out/event_chosen.png" "$edge") with the cell alone"
event_playback
playback_popup
detail_live_alone
operator_road
intelligent_search_road
face_search_road
strip_shows_a_picture
grid_comes_back
live_popup
check "Ctrl+C ends the demo" stop_demo
check "the client's exit removed its watchdog marker" test -z "$(ls "$state/site" | grep '^safe_')"
check "no process of the demo is left" no_process_left
# Error lines: every one is a fault (the absent GPU and the settings files the demo's folder lacks are information).
error_lines() { # log
    grep -a -n -E "ERROR|Error -" "$1"
}
errors=$(error_lines "$log")
check "no error line in the client's log, its exit included" test -z "$errors"
[[ -n $errors ]] && echo "$errors" | head -20
mv -f "$log" "$out/zem-run1.log"

# ---- second run: re-seeded, not duplicated
start_demo "$out/run2.log"
check "a second run shows the monitors again" wait_grep 120 "The monitors are shown" "$log"
display=$(sed -n 's/^run.sh: display \(:[0-9]*\)$/\1/p' "$out/run2.log")
cameras=$(mariadb --no-defaults --socket="$state/run/mysqld.sock" -uroot -N -e \
    "SELECT COUNT(*) FROM zem_demo.TBL_Camera; SELECT COUNT(*) FROM zem_demo.TBL_User" 2>/dev/null | tr '\n' ' ')
check "the second run's database holds the seed once (8 cameras, 2 users): $cameras" test "$cameras" = "8 2 "
check "the second run shows live video" wait_grep 120 "First live picture" "$log"
crash_and_restart
check "Ctrl+C ends the second run" stop_demo
errors=$(error_lines "$log")
check "no error line in the client's log on the second run, its exit included" test -z "$errors"
[[ -n $errors ]] && echo "$errors" | head -20
check "no process of the second run is left" no_process_left
mv -f "$log" "$out/zem-run2.log"

# ---- third run: the X server goes away while the event monitor shows live video
ulimit -c unlimited 2>/dev/null
start_demo "$out/run3.log"
check "a third run shows live video" wait_grep 120 "First live picture" "$log"
xvfb=$(pgrep -P "$runner" -x Xvfb)
check "the demo's X server is found" test -n "$xvfb"
sleep 1
[[ -n $xvfb ]] && kill -KILL "$xvfb"
rc=0
wait "$runner" || rc=$?
runner=""
check "the client ends by itself with exit code 1, not a crash ($(grep 'the client ended' "$out/run3.log"))" \
    grep -q "the client ended (1)" "$out/run3.log"
check "the client ended in order" grep -q "Exit Program (no display)" "$log"
check "no watchdog marker, crash report or core is left" \
    test -z "$(ls "$state/site" | grep -E '^(safe_|core)')$(ls "$state/site/Dump" 2>/dev/null)"
check "no process of the third run is left" no_process_left
mv -f "$log" "$out/zem-run3.log"

echo "$((failures == 0 ? 1 : 0)) passed, $((failures > 0 ? 1 : 0)) failed"
exit $((failures > 0))
