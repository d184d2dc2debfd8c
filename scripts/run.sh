#!/usr/bin/env bash
# Builds the client and starts the demo installation with it: a private MariaDB seeded with the demo site
# (tools/demo/demo_seed.sql after the client's own schema script), the management-server, recorder and
# analytics-server fixtures, the GStreamer test cameras, then the client logged in as the demo operator.
# Closing the client or Ctrl+C stops everything the script started. A client that crashes leaves its report in the
# installation's Dump folder and is started again by its watchdog, as in an installation: the demo goes on with it.
#
#   scripts/run.sh [--headless] [--no-build] [--state DIR] [--admin]
#     --headless   the client draws on a private X server (Xvfb) of its own: for CI and screenshots
#     --no-build   runs what build/ holds (the bench and the end-to-end test)
#     --state DIR  where the demo keeps its database, installation folder and logs (default BUILD/demo)
#     --build-dir BUILD  the build tree to run (default build; with --no-build)
#     --admin      logs in as the administrator instead of the operator
#   With --headless, ZEM_DEMO_DISPLAY=N takes the X display :N instead of a free one.
# It prints "run.sh: peers ready after S s" once the peers listen, and where the client's log is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
started=$(date +%s.%N)

headless=0
build=1
state=""
bin="$root/build"
login=operator
while [[ $# -gt 0 ]]; do
    case "$1" in
    --headless) headless=1 ;;
    --no-build) build=0 ;;
    --state) state="$2"; shift ;;
    --build-dir) bin="$(cd "$2" && pwd)"; shift ;;
    --admin) login=admin ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

if [[ $headless -eq 0 && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "run.sh: no display to show the client on: run scripts/run.sh --headless (a private X server)" >&2
    exit 2
fi
if [[ $build -eq 1 ]]; then
    bash scripts/setup.sh
    export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
    cmake --preset default >/dev/null
    cmake --build build -j"$(nproc)" --target zem watchdog faceprobe fakeinsightface
    started=$(date +%s.%N)
fi
state="${state:-$bin/demo}"
program="$bin/apps/zem/zem"
watchdog="$bin/apps/watchdog/watchdog"
face_check="$bin/apps/faceprobe/faceprobe"
schema="$bin/generated/tables/zem_tables.mariadb.sql"
face_library="$bin/tools/fakeinsightface/libinsightfacecpu.so"
for f in "$program" "$watchdog" "$face_check" "$schema" "$face_library"; do
    if [[ ! -e $f ]]; then
        echo "run.sh: $f is missing: build the tree first (scripts/run.sh without --no-build)" >&2
        exit 1
    fi
done

# The demo's passwords: the demo's own, said in the README.
declare -A passwords=([operator]=operator-pass [admin]=admin-pass)
run="$state/run"
site="$state/site"
mkdir -p "$state"
chmod 700 "$state"
if [[ -s $run/zem.pid ]] && kill -0 "$(cat "$run/zem.pid")" 2>/dev/null; then
    echo "run.sh: the demo of $state runs already (client pid $(cat "$run/zem.pid")); give another --state" >&2
    exit 1
fi
rm -rf "$run"
mkdir -p "$run" "$site/Setting" "$site/Language" "$state/media"

pids=()
xvfb=""
client=""
say() { echo "run.sh: $*"; }

# The installation's watchdogs: the processes whose program is its copy of the watchdog.
watchdogs() {
    find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$site/watchdog" 2>/dev/null | cut -d/ -f3
}

# The installation's clients: the one started here, or one its watchdog started in place of a crashed one.
clients() {
    find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$site/zem" 2>/dev/null | cut -d/ -f3
}

# The export programs of the installation (the one started here, or one the client started itself).
export_programs() {
    grep -lzxF "$site/Carvex/Carvex" /proc/[0-9]*/cmdline 2>/dev/null | cut -d/ -f3
}

# Ends the processes given: SIGTERM, up to 10 s to go, then SIGKILL.
end_processes() { # pids...
    local alive=() pid
    for pid in "$@"; do
        if kill -TERM "$pid" 2>/dev/null; then alive+=("$pid"); fi
    done
    for ((i = 0; i < 100 && ${#alive[@]} > 0; i++)); do
        sleep 0.1
        local still=()
        for pid in "${alive[@]}"; do kill -0 "$pid" 2>/dev/null && still+=("$pid"); done
        alive=("${still[@]}")
    done
    for pid in "${alive[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}

# Everything started here goes, whatever way the script ends, one stage after the other: the client first (its exit
# writes its rows), then its watchdog, which outlives it by design, and the export program, then the peers, and the
# private X server last, once nothing draws on it. (Ctrl+C reaches the client too, which then ends as closed; the
# peers and the X server run in sessions of their own, so that they end only here, in this order.)
stop_all() {
    trap - EXIT INT TERM
    local pid
    for pid in $client $(clients); do
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < 150; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
    end_processes $(watchdogs) $(export_programs)
    end_processes "${pids[@]}"
    end_processes $xvfb
    # A client a watchdog started meanwhile (in place of one that had to be killed) goes too.
    for pid in $(watchdogs) $(clients); do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wait_for() { # seconds pid command... (gives up at once when the process of pid has ended)
    local n=$(( $1 * 20 )) pid=$2; shift 2
    for ((i = 0; i < n; i++)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
port_open() { bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }
fail() { # message log...
    echo "run.sh: $1" >&2
    shift
    for log in "$@"; do [[ -f $log ]] && tail -n 20 "$log" >&2; done
    exit 1
}

read -r db_port live_port mgmt_port qel_port recorder_port interop_port <<<"$(bash scripts/services.sh ports 6)"

# The private MariaDB: its data folder is kept between runs (made once, on a memory file system when one has
# room: the schema's CREATE TABLEs cost seconds on a disk); the demo database is made anew each run.
# Where it is, is chosen on the first run and kept in the state folder.
user=${USER:-$(id -un)}
data="$state/mariadb"
[[ -s $state/memdata ]] && data=$(<"$state/memdata")
if [[ ! -d $data/mysql ]]; then
    data="$state/mariadb"
    avail=$(df --output=avail -k /dev/shm 2>/dev/null | tail -1 || true)
    if [[ $avail =~ ^[0-9]+$ && $avail -ge 1048576 ]]; then
        data="/dev/shm/zem-demo-$(id -u)-$(printf '%s' "$state" | md5sum | cut -c1-12)"
        echo "$data" >"$state/memdata"
    fi
    rm -rf "$data"
    mkdir -p "$data"
    mariadb-install-db --no-defaults --datadir="$data" --user="$user" --auth-root-authentication-method=socket \
        --skip-test-db >"$run/mariadb-install.log" 2>&1 || fail "the MariaDB data folder could not be made" \
        "$run/mariadb-install.log"
fi
sock="$run/mysqld.sock"
setsid mariadbd --no-defaults --datadir="$data" --socket="$sock" --pid-file="$run/mysqld.pid" --port="$db_port" \
    --bind-address=127.0.0.1 --user="$user" --skip-name-resolve --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_general_ci --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=0 \
    --innodb-file-per-table=0 --innodb-doublewrite=0 \
    --skip-log-bin --log-error="$run/mariadb.log" </dev/null >/dev/null 2>&1 &
pids+=($!)
maria_pid=$!

# The installation's own key, and the management server (the slowest peer to start) started at once.
key="$site/Setting/StringCipher.key"
if [[ ! -s $key ]]; then
    (umask 077; openssl rand -hex 24 | tr a-f A-F >"$key")
fi
chmod 600 "$key"

# The database password as the installation stores it: ARIA-192-ECB with the installation's key over the text
# padded with zero bytes, in Base64.
cipher() {
    local plain="$run/cipher.bin"
    printf '%s' "$1" >"$plain"
    truncate -s $(( (${#1} / 16 + 1) * 16 )) "$plain"
    openssl enc -aria-192-ecb -K "$(cat "$key")" -nopad -a -A -in "$plain"
    rm -f "$plain"
}

# The database's account (made when the database is seeded below) and the passwords as the installation stores
# them: made on the first run with the installation's key and kept beside it, readable by the user alone.
db_user=zemdemo
secrets="$state/secrets"
if [[ ! -s $secrets || $secrets -ot $key ]]; then
    db_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    (umask 077; printf '%s\n' "$db_password" "$(cipher "$db_password")" "$(cipher "${passwords[operator]}")" \
        "$(cipher "${passwords[admin]}")" >"$secrets")
fi
{ read -r db_password; read -r db_cipher; read -r operator_cipher; read -r admin_cipher; } <"$secrets"

# The management server names the demo database; it takes hashed passwords, as it announces.
cat >"$run/mgmt-scenario.json" <<JSON
{"hash_support": true,
 "users": [{"id": "operator", "password": "${passwords[operator]}", "hashed": true},
           {"id": "admin", "password": "${passwords[admin]}", "hashed": true}],
 "databases": [{"DBKind": "MARIADB", "Name": "main", "Address": "localhost", "Port": $db_port, "ID": "$db_user",
                "Password": "$db_cipher", "XUN_ID": "", "XUN_Password": "", "DBName": "zem_demo"}]}
JSON
chmod 600 "$run/mgmt-scenario.json"
setsid /usr/bin/python3 tools/mgmtserver/mgmt_server.py --scenario "$run/mgmt-scenario.json" --db "$state/mgmt.sqlite" \
    --cameras 0 --wire-log "$run/mgmt-wire.jsonl" --port "$mgmt_port" --port-file "$run/mgmt-ports.json" \
    </dev/null >"$run/mgmt.log" 2>&1 &
pids+=($!)
mgmt_pid=$!

# The GStreamer test cameras: a moving test pattern (made once) on the recorder's channels 1..8.
stream="$state/media/live.h264"
if [[ ! -s $stream ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 8 -c:v libx264 -preset veryfast -g 25 \
        -bf 0 -pix_fmt yuv420p -f h264 "$stream.new" && mv "$stream.new" "$stream" || fail "ffmpeg could not make the test stream"
fi
setsid /usr/bin/python3 tools/rtsp/recorder_live_server.py "$live_port" "$stream" 1 2 3 4 5 6 7 8 \
    </dev/null >"$run/cameras.log" 2>&1 &
pids+=($!)
live_pid=$!

# The analytics-server fixture: the demo's session streams a person through a region now and then.
# The walks' rows (events, objects, colours, snapshots, faces, plates) go into the demo database's day tables, as an
# analytics server stores them.
setsid /usr/bin/python3 tools/qel/qel_fixture.py --control-port "$qel_port" --log "$run/qel-wire.log" \
    --meta-sql-command "mariadb --no-defaults --socket=$(printf '%q' "$sock") -uroot zem_demo" \
    </dev/null >"$run/qel.log" 2>&1 &
pids+=($!)
qel_pid=$!

# The recorder fixture (its recordings around the present, for playback and export).
# The client signs in to the servers as the logged-in user.
setsid /usr/bin/python3 tools/recorder/recorder_fixture.py --port "$recorder_port" --password "${passwords[$login]}" \
    --recorded-around-now --log "$run/recorder-wire.log" </dev/null >"$run/recorder.log" 2>&1 &
pids+=($!)

# The export program, where the client looks for it beside itself (Carvex/Carvex): the export-program fixture on
# the port the client hands its tasks to. The client starts it only when it does not run.
export_port=8090
mkdir -p "$site/Carvex"
cat >"$site/Carvex/Carvex" <<PY
#!/usr/bin/python3
# The demo's export program: the export-program fixture, logging the tasks it takes.
import runpy, sys
sys.argv = ['export_fixture.py', '--port', '$export_port', '--log', '$run/export-wire.log']
runpy.run_path('$root/tools/exportprogram/export_fixture.py', run_name='__main__')
PY
chmod 755 "$site/Carvex/Carvex"
if port_open "$export_port"; then
    say "the export program's port $export_port is taken: exports go to what listens there"
else
    setsid "$site/Carvex/Carvex" </dev/null >"$run/export.log" 2>&1 &
    pids+=($!)
fi

if [[ $headless -eq 1 && -n ${ZEM_DEMO_DISPLAY:-} ]]; then
    # A display number of the caller's (machines where several people run X servers).
    setsid Xvfb ":$ZEM_DEMO_DISPLAY" -screen 0 2560x1080x24 -nolisten tcp -noreset </dev/null >"$run/xvfb.log" 2>&1 &
    xvfb=$!
    echo "$ZEM_DEMO_DISPLAY" >"$run/display"
elif [[ $headless -eq 1 ]]; then
    exec 5>"$run/display"
    setsid Xvfb -displayfd 5 -screen 0 2560x1080x24 -nolisten tcp -noreset </dev/null >"$run/xvfb.log" 2>&1 &
    xvfb=$!
    exec 5>&-
fi

# The installation folder: the program and its watchdog, the face library with its model files and the load check
# program the client starts it in first, the language files, the analytics classes' and colours' catalogues, and
# the settings naming the management server. (Copied when newer than the copies: the program is large.) The face
# library is the stand-in of tools/fakeinsightface, which finds in the walkers' face pictures (made into the state
# folder's faces/ for the operator to search with) the features the analytics fixture stores with their faces. The
# catalogues
# (tools/demo/Setting, their names in tools/demo/Language), the label database the corrective-measure search reads
# (class id to label id) and the keys of the intelligent search's result and playback pages are the demo's.
cp -u "$program" "$site/zem"
cp -u "$watchdog" "$site/watchdog"
cp -u "$face_check" "$site/faceprobe"
cp -u "$face_library" "$site/"
cp -rf tools/fakeinsightface/models/. "$site/"
/usr/bin/python3 tools/qel/qel_walks.py faces "$state/faces" || fail "the walkers' face pictures could not be made"
cp -u resources/lang/*.txt tools/demo/Language/*.txt "$site/Language/"
cp -f tools/demo/Setting/*.xml tools/demo/labeldb.xml tools/demo/ShortcutList.xml "$site/Setting/"
cat >"$site/Setting/ConnectionInfo.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<ConnectionInfo>
  <UserLoginID>$login</UserLoginID>
  <UserPW></UserPW>
  <ManagementServerAddress>127.0.0.1</ManagementServerAddress>
  <ManagementServerPort>$mgmt_port</ManagementServerPort>
  <AuthInfo>DIGEST</AuthInfo>
  <UseSecureSession>0</UseSecureSession>
  <ManagementServerConnFailed>0</ManagementServerConnFailed>
</ConnectionInfo>
XML
cat >"$site/Setting/AppSettings.xml" <<XML
<?xml version="1.0"?>
<AppSettings>
  <InteropServerPort>$interop_port</InteropServerPort>
</AppSettings>
XML


wait_for 60 "$maria_pid" mariadb-admin --no-defaults --socket="$sock" -uroot ping ||
    fail "mariadbd did not start" "$run/mariadb.log"
wait_for 20 "$qel_pid" curl -sf -o /dev/null "http://127.0.0.1:$qel_port/health" ||
    fail "the analytics-server fixture did not start" "$run/qel.log"
# The demo database, made anew: the client's schema script, then the demo seed, then the fixtures' ports, the
# users' passwords as the installation keeps them (encrypted), and today's tables of the analytics events.
today=$(date +%Y%m%d)
mariadb --no-defaults --socket="$sock" -uroot <<SQL || fail "the demo database could not be seeded" "$run/mariadb.log"
DROP DATABASE IF EXISTS zem_demo;
DROP DATABASE IF EXISTS zem_demo_fr;
CREATE DATABASE zem_demo CHARACTER SET utf8mb4;
CREATE DATABASE zem_demo_fr CHARACTER SET utf8mb4;
DROP USER IF EXISTS '$db_user'@'127.0.0.1', '$db_user'@'localhost';
CREATE USER '$db_user'@'127.0.0.1' IDENTIFIED BY '$db_password';
CREATE USER '$db_user'@'localhost' IDENTIFIED BY '$db_password';
GRANT ALL PRIVILEGES ON zem_demo.* TO '$db_user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON zem_demo.* TO '$db_user'@'localhost';
GRANT ALL PRIVILEGES ON zem_demo_fr.* TO '$db_user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON zem_demo_fr.* TO '$db_user'@'localhost';
-- The client checks that the analytics database has its stored function (SHOW CREATE FUNCTION).
GRANT SELECT ON mysql.proc TO '$db_user'@'127.0.0.1';
GRANT SELECT ON mysql.proc TO '$db_user'@'localhost';
USE zem_demo;
SOURCE $schema;
SOURCE $root/tools/demo/demo_seed.sql;
UPDATE TBL_Xun SET web_port = $recorder_port, service_port = $live_port, RtspPort = $live_port WHERE no = 1;
UPDATE TBL_User SET password = '$operator_cipher' WHERE id = 'operator';
UPDATE TBL_User SET password = '$admin_cipher' WHERE id = 'admin';
CREATE TABLE TBL_QelMeta_$today LIKE TBL_QelMeta;
CREATE TABLE TBL_QelEventActionHistory_$today LIKE TBL_QelEventActionHistory;
CREATE TABLE TBL_QelMetaObject_$today LIKE TBL_QelMetaObject;
-- The analytics server's database is the demo database: the client searches its stored events and actions there.
INSERT INTO TBL_QelDatabase (QelDatabaseID, DBName, Address, Port, LoginID, Password, RecordEnable)
VALUES (1, 'zem_demo', '127.0.0.1', $db_port, '$db_user', '$db_cipher', 1);
-- The analytics database's function that ranks plate texts by the letters they share (the tests make it from
-- the same file).
DELIMITER //
$(<"$root/tools/qel/sum_of_matched_letters.sql")
//
DELIMITER ;
CREATE TABLE zem_demo_fr.TBL_SystemSettings LIKE zem_demo.TBL_SystemSettings;
SQL


# The analytics server's session: a person walks through a region of the next camera every 20 s, and the walks of
# the last hour are in the demo database already (stored before the session answers), as for a server that has
# run that long; now and then a walker's face, and the plates of the cars passing the main gate.
qel_session=$(curl -sf -X POST "http://127.0.0.1:$qel_port/session" --data-binary @- <<JSON
{"auth": "digest", "users": [["operator", "${passwords[operator]}"], ["admin", "${passwords[admin]}"]],
 "status": {"parts": 1000000, "interval_ms": 2000},
 "meta": {"live": {"channels": [1, 2, 3, 4, 5, 6, 7, 8], "first_s": 0.2, "every_s": 20, "frames": 30,
                   "interval_ms": 100, "history_s": 3600, "face_every": 5, "plate_channels": [1]}}}
JSON
) || fail "the analytics-server fixture refused the demo's session" "$run/qel.log"
[[ $qel_session =~ \"web\":\ *([0-9]+) ]] || fail "the analytics-server fixture's session has no web port" "$run/qel.log"
qel_web=${BASH_REMATCH[1]}
mariadb --no-defaults --socket="$sock" -uroot zem_demo -e "UPDATE TBL_Qel SET WebPort = $qel_web WHERE QelID = 1" ||
    fail "the analytics server's port could not be stored" "$run/mariadb.log"

wait_for 30 "$mgmt_pid" test -s "$run/mgmt-ports.json" || fail "the management-server fixture did not start" "$run/mgmt.log"
wait_for 30 "$live_pid" port_open "$live_port" || fail "the GStreamer test cameras did not start" "$run/cameras.log"
if [[ $headless -eq 1 ]]; then
    wait_for 20 "$xvfb" test -s "$run/display" || fail "Xvfb did not start" "$run/xvfb.log"
    if [[ -n ${ZEM_DEMO_DISPLAY:-} ]]; then
        wait_for 20 "$xvfb" test -S "/tmp/.X11-unix/X$ZEM_DEMO_DISPLAY" || fail "Xvfb did not start" "$run/xvfb.log"
    fi
    export DISPLAY=":$(cat "$run/display")"
    export QT_QPA_PLATFORM=xcb
fi
ready=$(date +%s.%N)
say "peers ready after $(awk -v a="$started" -v b="$ready" 'BEGIN { printf "%.2f", b - a }') s" \
    "(MariaDB 127.0.0.1:$db_port, management server 127.0.0.1:$mgmt_port, cameras rtsp://127.0.0.1:$live_port," \
    "analytics server 127.0.0.1:$qel_web, recorder 127.0.0.1:$recorder_port)"
[[ $headless -eq 1 ]] && say "display $DISPLAY"
say "the client's log: $site/Log/zem.log"
say "the walkers' face pictures, for the face search: $state/faces"

"$site/zem" "-loginid=$login" "-password=${passwords[$login]}" </dev/null >"$run/zem.out" 2>&1 &
client=$!
echo "$client" >"$run/zem.pid"
say "client started (pid $client); close it or press Ctrl+C to stop the demo"

# The installation's clients but the one given (the one the watchdog started in place of a crashed one).
other_clients() { # pid
    clients | grep -vx "$1" || true
}
# The client ends in order (closed, or it ended itself) by removing its watchdog marker. One that ends otherwise
# (a crash: its marker is left, or it died of a signal) is started again by its watchdog: the demo goes on with the
# new client, which this script does not own, so it is watched until it ends.
rc=0
wait "$client" || rc=$?
while :; do
    crashed=0
    [[ -e $site/safe_$client || $rc -gt 128 ]] && crashed=1
    next=$(other_clients "$client" | head -1)
    for ((i = 0; i < 300 && crashed == 1; i++)); do
        [[ -z $next ]] || break
        sleep 0.1
        next=$(other_clients "$client" | head -1)
    done
    if [[ -z $next ]]; then
        break
    fi
    say "the client ended ($rc) without ending in order; its watchdog started it again (pid $next)"
    client=$next
    echo "$client" >"$run/zem.pid"
    while kill -0 "$client" 2>/dev/null; do sleep 0.2; done
    rc=0
    [[ -e $site/safe_$client ]] && rc=1
done
client=""
say "the client ended ($rc); stopping the demo"
exit "$rc"
