#!/usr/bin/env bash
# Starts or stops the real servers the integration tests talk to, on loopback and free ports.
#   scripts/services.sh start DIR [NAME...]   starts them (or only the named: mariadb apache rtsp mgmt recorder
#                                   hostile qel hitron export) with their data under DIR and writes DIR/env
#   scripts/services.sh check DIR   says of each server that has ended since (once) with its last log lines
#   scripts/services.sh stop DIR    stops what start left running
#   scripts/services.sh ports N     prints N free TCP ports of 127.0.0.1 (scripts/run.sh takes its ports so)
# DIR/env holds "export NAME=value" lines that scripts/test.sh sources before running ctest.
set -euo pipefail
cmd="${1:-}"
dir="${2:-}"
if [[ -z "$cmd" || -z "$dir" ]]; then
    echo "usage: $0 start|check|stop DIR" >&2
    exit 2
fi
shift 2
only=" $* "
wanted() { [[ $only == "  " || $only == *" $1 "* ]]; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# N free TCP ports on 127.0.0.1 on one line, all held until the last is chosen so that they differ.
# The system python: one call, as each start of a python3 found on PATH may cost a second.
# They lie below the kernel's ephemeral range: a port the kernel hands out for a bind to port 0 or a connection is
# free when chosen but may be taken by any other test's socket before its server listens, and the siege tests
# open thousands of such sockets.
free_ports() {
    /usr/bin/python3 - "$1" <<'PY'
import random, socket, sys
try:
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        ephemeral_low = int(f.read().split()[0])
except (OSError, ValueError, IndexError):
    ephemeral_low = 32768
held = []
tries = 0
while len(held) < int(sys.argv[1]):
    s = socket.socket()
    tries += 1
    try:
        if ephemeral_low > 20000 and tries < 10000:
            s.bind(("127.0.0.1", random.randrange(20000, ephemeral_low)))
        else:
            s.bind(("127.0.0.1", 0))
    except OSError:
        s.close()
        continue
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
}

random_secret() {
    head -c 18 /dev/urandom | base64 | tr -d '/+='
}

wait_for() { # seconds, command... (a command that answers 99 ends the wait at once)
    local n=$(( $1 * 10 )) rc; shift
    for ((i = 0; i < n; i++)); do
        rc=0
        "$@" >/dev/null 2>&1 || rc=$?
        if [[ $rc -eq 0 ]]; then return 0; fi
        if [[ $rc -eq 99 ]]; then return 1; fi
        sleep 0.1
    done
    return 1
}

# A folder for MariaDB's data on a memory file system when one has room: the tests make a database with every
# table per test, and on a disk the file syncs of each CREATE TABLE cost ten times the rest. The folder's name
# is kept in DIR/mariadb/memdata, so that stop removes it.
mariadb_data_folder() { # default folder
    local avail
    avail=$(df --output=avail -k /dev/shm 2>/dev/null | tail -1 || true)
    if [[ "$avail" =~ ^[0-9]+$ && "$avail" -ge 1048576 ]]; then
        mktemp -d /dev/shm/zem-mariadb.XXXXXX 2>/dev/null && return 0
    fi
    echo "$1"
}

# The second server (durable commits, its data on disk) is for the tests that freeze or kill the server.
start_mariadb() { # port [name flush-log-at-commit env-prefix]
    local name=${2:-mariadb} flush=${3:-0} prefix=${4:-ZEM_TEST_MARIADB}
    local d="$dir/$name"
    # Each server has its own temporary folder: two servers starting at once in one /tmp clashed on their
    # temporary files (a user created twice, a start that failed).
    mkdir -p "$d/run" "$d/tmp"
    local port=$1 user pass data="$d/data"
    if [[ $name == mariadb ]]; then data=$(mariadb_data_folder "$d/data"); fi
    mkdir -p "$data"
    if [[ "$data" != "$d/data" ]]; then echo "$data" >"$d/memdata"; fi
    user=zemtest
    pass=$(random_secret)
    TMPDIR="$d/tmp" mariadb-install-db --no-defaults --datadir="$data" --user="$(id -un)" \
        --auth-root-authentication-method=socket --skip-test-db >"$d/install.log" 2>&1 || {
        cat "$d/install.log" >&2; return 1; }
    TMPDIR="$d/tmp" mariadbd --no-defaults --datadir="$data" --tmpdir="$d/tmp" --socket="$d/run/mysqld.sock" \
        --pid-file="$d/run/mysqld.pid" --port="$port" --bind-address=127.0.0.1 \
        --user="$(id -un)" --skip-name-resolve --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci --innodb-buffer-pool-size=64M \
        --innodb-flush-log-at-trx-commit="$flush" --max-connections=500 \
        --general-log=1 --general-log-file="$d/general.log" \
        --log-error="$d/error.log" >/dev/null 2>&1 &
    echo $! >"$d/pid"
    if ! wait_for 60 mariadb-admin --no-defaults --socket="$d/run/mysqld.sock" -uroot ping; then
        echo "services: mariadbd did not start" >&2
        cat "$d/error.log" >&2 || true
        return 1
    fi
    mariadb --no-defaults --socket="$d/run/mysqld.sock" -uroot <<SQL
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$pass';
CREATE USER '$user'@'localhost' IDENTIFIED BY '$pass';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
    {
        echo "export $prefix=127.0.0.1:$port"
        echo "export ${prefix}_USER=$user"
        echo "export ${prefix}_PASSWORD=$pass"
        echo "export ${prefix}_GENERAL_LOG=$d/general.log"
        echo "export ${prefix}_PID_FILE=$d/pid"
    } >>"$dir/env"
    echo "services: MariaDB ($name) on 127.0.0.1:$port"
}

# Self-signed test CA and three server certificates signed by it: one for "localhost" and
# 127.0.0.1, one for a name no test connects to (for the name-mismatch tests), and one for 127.0.0.2 (a
# loopback address that is not one of this computer's adapter addresses: the recorder fixture's TLS side,
# which the client must treat as another computer). Made once in DIR/tls and served by Apache, the RTSP TLS
# front and the recorder fixture.
make_test_tls() {
    local t="$1"
    mkdir -p "$t"
    local ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
    openssl req -x509 "${ec[@]}" -keyout "$t/ca.key" -out "$t/ca.pem" -days 3 -subj "/CN=zem test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    local name san
    for name in server wrong recorder; do
        case $name in
        server) san="DNS:localhost,IP:127.0.0.1" ;;
        wrong) san="DNS:wrong-name.invalid" ;;
        recorder) san="IP:127.0.0.2" ;;
        esac
        openssl req "${ec[@]}" -keyout "$t/$name.key" -out "$t/$name.csr" \
            -subj "/CN=${san%%,*}" 2>/dev/null
        printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" >"$t/$name.ext"
        openssl x509 -req -in "$t/$name.csr" -CA "$t/ca.pem" -CAkey "$t/ca.key" -CAcreateserial \
            -days 3 -extfile "$t/$name.ext" -out "$t/$name.pem" 2>/dev/null
    done
    rm -f "$t"/*.csr "$t"/*.ext "$t/ca.srl"
}

# Apache httpd as our own process (not the system's service): Basic under /basic/, Digest under
# /digest/, nothing under /open/, each with the same files and CGI scripts; plain on one port, TLS
# on another, and TLS with a certificate for another name on a third.
start_apache() { # http-port https-port wrong-name-port
    local d="$dir/apache"
    local mods=/usr/lib/apache2/modules
    mkdir -p "$d/run" "$d/logs" "$d/htdocs"
    local http=$1 https=$2 wrong=$3 user pass realm_basic="zem basic" realm_digest="zem digest"
    user=zemtest
    pass=$(random_secret)
    printf '%s:%s\n' "$user" "$(openssl passwd -apr1 "$pass")" >"$d/basic.passwd"
    printf '%s:%s:%s\n' "$user" "$realm_digest" \
        "$(printf '%s:%s:%s' "$user" "$realm_digest" "$pass" | md5sum | cut -d' ' -f1)" >"$d/digest.passwd"
    local area
    for area in open basic digest; do
        mkdir -p "$d/htdocs/$area"
        printf 'hello from %s\n' "$area" >"$d/htdocs/$area/hello.txt"
        # Written in pieces with pauses and no Content-Length: Apache sends it chunked.
        cat >"$d/htdocs/$area/chunked.cgi" <<'CGI'
#!/bin/sh
printf 'Content-Type: text/plain\r\n\r\n'
for i in 1 2 3 4 5; do
    printf 'chunk-%s:' "$i"
    head -c 20000 /dev/zero | tr '\0' 'x'
    printf '\n'
    sleep 0.1
done
CGI
        # Echoes what it got: method, length, query, then the body as it came.
        cat >"$d/htdocs/$area/echo.cgi" <<'CGI'
#!/bin/sh
printf 'Content-Type: application/octet-stream\r\n\r\n'
printf 'method=%s length=%s query=%s type=%s\n' "$REQUEST_METHOD" "${CONTENT_LENGTH:-0}" "$QUERY_STRING" "$CONTENT_TYPE"
head -c "${CONTENT_LENGTH:-0}"
CGI
        chmod 755 "$d/htdocs/$area"/*.cgi
    done
    # An AI camera's JSON configuration (PUT /api/event/...) behind Digest: answers 200 to every request.
    mkdir -p "$d/aicam"
    cat >"$d/aicam/put.cgi" <<'CGI'
#!/bin/sh
head -c "${CONTENT_LENGTH:-0}" >/dev/null
printf 'Content-Type: application/json\r\n\r\n{"result": "ok"}\n'
CGI
    chmod 755 "$d/aicam/put.cgi"
    # The management server's login and database-information pages behind Apache's Digest: a peer that is not
    # our own fixture.
    mkdir -p "$d/htdocs/system"
    cat >"$d/htdocs/system/login.cgi" <<'CGI'
#!/bin/sh
head -c "${CONTENT_LENGTH:-0}" >/dev/null
printf 'Content-Type: text/xml\r\n\r\n<User><Status>0</Status></User>\r\n'
CGI
    cat >"$d/htdocs/system/databaseinfo.cgi" <<'CGI'
#!/bin/sh
printf 'Content-Type: text/xml\r\n\r\n<?xml version="1.0" encoding="euc-kr"?>\r\n'
printf '<System_Database><Version>1.1</Version><Database><DBKind>MARIADB</DBKind><Name>apache</Name>'
printf '<Address>127.0.0.1</Address><Port>3306</Port><ID>zem</ID><Password>db-pass</Password>'
printf '<DBName>tovarin</DBName></Database></System_Database>\r\n'
CGI
    chmod 755 "$d/htdocs/system"/*.cgi
    # A network speaker's audio-transmit interface behind Apache's Digest: it reads what it is sent.
    mkdir -p "$d/htdocs/axis-cgi/audio"
    cat >"$d/htdocs/axis-cgi/audio/transmit.cgi" <<'CGI'
#!/bin/sh
cat >/dev/null
printf 'Content-Type: text/plain\r\n\r\n'
CGI
    chmod 755 "$d/htdocs/axis-cgi/audio/transmit.cgi"
    local run_as=""
    if [[ $(id -u) -eq 0 ]]; then
        # Apache's workers may not run as root: they run as nobody, who must reach the files.
        run_as="User nobody
Group nogroup"
        chmod o+x "$dir"
        chmod -R o+rX "$d/htdocs" "$d/aicam" "$d/basic.passwd" "$d/digest.passwd"
    fi
    cat >"$d/httpd.conf" <<CONF
ServerRoot "$d"
ServerName localhost
PidFile "$d/run/httpd.pid"
DefaultRuntimeDir "$d/run"
ErrorLog "$d/logs/error.log"
LogLevel warn
$run_as
LoadModule mpm_prefork_module $mods/mod_mpm_prefork.so
LoadModule authn_core_module $mods/mod_authn_core.so
LoadModule authn_file_module $mods/mod_authn_file.so
LoadModule authz_core_module $mods/mod_authz_core.so
LoadModule authz_user_module $mods/mod_authz_user.so
LoadModule auth_basic_module $mods/mod_auth_basic.so
LoadModule auth_digest_module $mods/mod_auth_digest.so
LoadModule mime_module $mods/mod_mime.so
LoadModule cgi_module $mods/mod_cgi.so
LoadModule alias_module $mods/mod_alias.so
LoadModule socache_shmcb_module $mods/mod_socache_shmcb.so
LoadModule ssl_module $mods/mod_ssl.so
StartServers 2
MinSpareServers 2
MaxSpareServers 8
MaxRequestWorkers 64
KeepAlive On
MaxKeepAliveRequests 1000
TypesConfig /dev/null
AddType text/plain .txt
AddHandler cgi-script .cgi
CustomLog "$d/logs/access.log" "%h %u \"%r\" %>s %b"
LogFormat "%h %u \"%r\" %>s %b"
Listen 127.0.0.1:$http
Listen 127.0.0.1:$https
Listen 127.0.0.1:$wrong
SSLSessionCache "shmcb:$d/run/ssl_scache(512000)"
SSLRandomSeed startup builtin
DocumentRoot "$d/htdocs"
<Directory "$d/htdocs">
    Options +ExecCGI
    AllowOverride None
    Require all granted
</Directory>
<Directory "$d/htdocs/basic">
    AuthType Basic
    AuthName "$realm_basic"
    AuthBasicProvider file
    AuthUserFile "$d/basic.passwd"
    Require valid-user
</Directory>
<Directory "$d/htdocs/digest">
    AuthType Digest
    AuthName "$realm_digest"
    AuthDigestDomain /digest/
    AuthDigestProvider file
    AuthUserFile "$d/digest.passwd"
    AuthDigestNcCheck On
    Require valid-user
</Directory>
ScriptAliasMatch "^/api/event/" "$d/aicam/put.cgi"
<Location "/api/event/">
    AuthType Digest
    AuthName "$realm_digest"
    AuthDigestDomain /api/event/
    AuthDigestProvider file
    AuthUserFile "$d/digest.passwd"
    AuthDigestNcCheck On
    Require valid-user
</Location>
<Directory "$d/htdocs/axis-cgi">
    AuthType Digest
    AuthName "$realm_digest"
    AuthDigestDomain /axis-cgi/
    AuthDigestProvider file
    AuthUserFile "$d/digest.passwd"
    Require valid-user
</Directory>
<Directory "$d/htdocs/system">
    AuthType Digest
    AuthName "$realm_digest"
    AuthDigestDomain /system/
    AuthDigestProvider file
    AuthUserFile "$d/digest.passwd"
    Require valid-user
</Directory>
<VirtualHost 127.0.0.1:$https>
    SSLEngine on
    SSLCertificateFile "$dir/tls/server.pem"
    SSLCertificateKeyFile "$dir/tls/server.key"
</VirtualHost>
<VirtualHost 127.0.0.1:$wrong>
    SSLEngine on
    SSLCertificateFile "$dir/tls/wrong.pem"
    SSLCertificateKeyFile "$dir/tls/wrong.key"
</VirtualHost>
CONF
    # A session of its own: on shutdown Apache signals its whole process group, which must not be ours.
    setsid /usr/sbin/apache2 -f "$d/httpd.conf" -DFOREGROUND >"$d/logs/stdout.log" 2>&1 </dev/null &
    echo $! >"$d/pid"
    if ! wait_for 30 curl -sf -o /dev/null "http://127.0.0.1:$http/open/hello.txt"; then
        echo "services: apache2 did not start" >&2
        cat "$d/logs/stdout.log" "$d/logs/error.log" >&2 || true
        return 1
    fi
    {
        echo "export ZEM_TEST_HTTP=127.0.0.1:$http"
        echo "export ZEM_TEST_HTTPS=127.0.0.1:$https"
        echo "export ZEM_TEST_HTTPS_WRONG_NAME=127.0.0.1:$wrong"
        echo "export ZEM_TEST_HTTP_USER=$user"
        echo "export ZEM_TEST_HTTP_PASSWORD=$pass"
        echo "export ZEM_TEST_TLS_CA=$dir/tls/ca.pem"
        echo "export ZEM_TEST_TLS_CERT=$dir/tls/server.pem"
        echo "export ZEM_TEST_TLS_KEY=$dir/tls/server.key"
        echo "export ZEM_TEST_HTTP_LOG=$d/logs/access.log"
    } >>"$dir/env"
    echo "services: Apache httpd on 127.0.0.1:$http (TLS $https, wrong name $wrong)"
}

# GStreamer's RTSP server (tools/rtsp/gst_rtsp_server.py, through the system python that has the
# GObject bindings) on the stream files made here by the ffmpeg CLI; a socat TLS front for the HTTPS
# tunnel; and the scripted server of malformed replies (tools/rtsp/scripted_rtsp_server.py).
make_rtsp_media() {
    local m="$1"
    mkdir -p "$m"
    local pids=()
    ff() { ffmpeg -nostdin -v error -y "$@" & pids+=($!); }
    local x264=(-c:v libx264 -preset ultrafast -bf 0 -pix_fmt yuv420p)
    local src=(-f lavfi -i)
    ff "${src[@]}" testsrc2=size=1280x720:rate=25 -t 3 "${x264[@]}" -g 25 "$m/h264.mkv"
    ff "${src[@]}" testsrc2=size=1280x720:rate=25 -t 2 "${x264[@]}" -g 25 -x264-params slices=4 \
        "$m/h264slices.mkv"
    ff "${src[@]}" testsrc2=size=64x64:rate=25 -t 3 "${x264[@]}" -g 25 "$m/h264tiny.mkv"
    # Lossless 4K with a little noise: every key frame is well over 2 MiB.
    ff "${src[@]}" testsrc2=size=3840x2160:rate=2 -t 2 -vf noise=alls=3:allf=t "${x264[@]}" -qp 0 -g 1 \
        "$m/h264big.mkv"
    ff "${src[@]}" testsrc2=size=640x480:rate=25 -t 3 -c:v libx265 -preset ultrafast \
        -x265-params keyint=25:log-level=error "$m/h265.mkv"
    # The default Huffman tables: RTP/JPEG carries none, the receiver rebuilds the standard ones.
    ff "${src[@]}" testsrc2=size=640x480:rate=25 -t 2 -c:v mjpeg -huffman default -q:v 5 -pix_fmt yuvj420p \
        "$m/mjpeg420.mkv"
    /usr/bin/python3 "$here/../tools/rtsp/gst_rtsp_server.py" --make-mjpeg422 "$m/mjpeg422.mkv" & pids+=($!)
    ff "${src[@]}" testsrc2=size=640x480:rate=25 -t 3 -c:v mpeg4 -g 25 "$m/mpeg4.mkv"
    ff "${src[@]}" sine=frequency=1000:sample_rate=8000 -t 3 -c:a pcm_mulaw "$m/tone.wav"
    # Raw 64x64 H.264 for the scripted server, a key frame every 10 frames.
    ff "${src[@]}" testsrc2=size=64x64:rate=25 -t 2 "${x264[@]}" -g 10 -f h264 "$m/tiny.h264"
    ff "${src[@]}" testsrc2=size=1920x1080:rate=25 -t 4 -c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p \
        -g 50 -b:v 4M -f h264 "$m/bench.h264"
    local failed=0 pid
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    return $failed
}

# True when 127.0.0.1:port accepts; 99 (stop waiting) when a server of the folder has ended.
rtsp_port_up() {
    local f
    for f in "$1/pid" "$1"/*.pid; do
        kill -0 "$(cat "$f")" 2>/dev/null || return 99
    done
    bash -c "exec 3<>/dev/tcp/127.0.0.1/$2"
}

start_rtsp() { # open-port basic-port digest-port plain-port tls-port scripted-port
    local d="$dir/rtsp"
    mkdir -p "$d"
    if ! make_rtsp_media "$d/media"; then
        echo "services: the RTSP stream files could not be made" >&2
        return 1
    fi
    local open=$1 basic=$2 digest=$3 plain=$4 tls=$5 scripted=$6 user pass
    user=zemtest
    pass=$(random_secret)
    ZEM_RTSP_USER=$user ZEM_RTSP_PASSWORD=$pass setsid /usr/bin/python3 "$here/../tools/rtsp/gst_rtsp_server.py" \
        "$d/media" "$open" "$basic" "$digest" "$plain" >"$d/gst.log" 2>&1 </dev/null &
    echo $! >"$d/pid"
    local listen="OPENSSL-LISTEN:$tls,bind=127.0.0.1,reuseaddr,fork,verify=0"
    setsid socat "$listen,cert=$dir/tls/server.pem,key=$dir/tls/server.key" \
        "TCP:127.0.0.1:$open" >"$d/socat.log" 2>&1 </dev/null &
    echo $! >"$d/socat.pid"
    : >"$d/scripted-events.log"
    setsid python3 "$here/../tools/rtsp/scripted_rtsp_server.py" "$scripted" "$d/media" "$d/scripted-events.log" \
        >"$d/scripted.log" 2>&1 </dev/null &
    echo $! >"$d/scripted.pid"
    # Ready when every port accepts; a server that died gives up at once.
    local port
    for port in "$open" "$basic" "$digest" "$plain" "$tls" "$scripted"; do
        if ! wait_for 30 rtsp_port_up "$d" "$port"; then
            echo "services: the RTSP test servers did not start" >&2
            cat "$d"/*.log >&2 || true
            return 1
        fi
    done
    {
        echo "export ZEM_TEST_RTSP=127.0.0.1:$open"
        echo "export ZEM_TEST_RTSP_BASIC=127.0.0.1:$basic"
        echo "export ZEM_TEST_RTSP_DIGEST=127.0.0.1:$digest"
        echo "export ZEM_TEST_RTSP_PLAIN=127.0.0.1:$plain"
        echo "export ZEM_TEST_RTSP_TLS=127.0.0.1:$tls"
        echo "export ZEM_TEST_RTSP_TLS_CA=$dir/tls/ca.pem"
        echo "export ZEM_TEST_RTSP_SCRIPTED=127.0.0.1:$scripted"
        echo "export ZEM_TEST_RTSP_SCRIPTED_LOG=$d/scripted-events.log"
        echo "export ZEM_TEST_RTSP_USER=$user"
        echo "export ZEM_TEST_RTSP_PASSWORD=$pass"
        echo "export ZEM_TEST_RTSP_MEDIA=$d/media"
    } >>"$dir/env"
    echo "services: RTSP on 127.0.0.1:$open (Basic $basic, Digest $digest, plain $plain, TLS tunnel $tls," \
        "scripted $scripted)"
}

# The analytics-server fixture (tools/qel/qel_fixture.py): a control port on which each test opens a session
# of listeners of its own (configuration API over HTTP or TLS, control port, AI camera), and a wire log.
start_qel() { # control-port
    local d="$dir/qel"
    mkdir -p "$d"
    : >"$d/wire.log"
    setsid /usr/bin/python3 "$here/../tools/qel/qel_fixture.py" --control-port "$1" --cert "$dir/tls/server.pem" \
        --key "$dir/tls/server.key" --log "$d/wire.log" >"$d/fixture.log" 2>&1 </dev/null &
    echo $! >"$d/pid"
    if ! wait_for 30 curl -sf -o /dev/null "http://127.0.0.1:$1/health"; then
        echo "services: the analytics-server fixture did not start" >&2
        cat "$d/fixture.log" >&2 || true
        return 1
    fi
    {
        echo "export ZEM_TEST_QEL=127.0.0.1:$1"
        echo "export ZEM_TEST_QEL_LOG=$d/wire.log"
    } >>"$dir/env"
    echo "services: analytics-server fixture on 127.0.0.1:$1"
}

# The management-server fixture (tools/mgmtserver) with its demo seed: plain and TLS (the test certificate),
# its SQLite file and wire log under DIR/mgmt.
start_mgmt() { # port tls-port
    local d="$dir/mgmt"
    mkdir -p "$d"
    setsid /usr/bin/python3 "$here/../tools/mgmtserver/mgmt_server.py" --db "$d/mgmt.sqlite" \
        --wire-log "$d/wire.jsonl" --port "$1" --tls-port "$2" --cert "$dir/tls/server.pem" \
        --key "$dir/tls/server.key" --port-file "$d/ports.json" >"$d/server.log" 2>&1 </dev/null &
    echo $! >"$d/pid"
    if ! wait_for 30 mgmt_up "$d"; then
        echo "services: the management-server fixture did not start" >&2
        cat "$d/server.log" >&2 || true
        return 1
    fi
    {
        echo "export ZEM_TEST_MGMT=127.0.0.1:$1"
        echo "export ZEM_TEST_MGMT_TLS=127.0.0.1:$2"
        echo "export ZEM_TEST_MGMT_USER=operator"
        echo "export ZEM_TEST_MGMT_PASSWORD=operator-pass"
        echo "export ZEM_TEST_MGMT_DB=$d/mgmt.sqlite"
        echo "export ZEM_TEST_MGMT_LOG=$d/wire.jsonl"
    } >>"$dir/env"
    echo "services: management-server fixture on 127.0.0.1:$1 (TLS $2)"
}

# True once the fixture wrote its ports; 99 (stop waiting) when it has ended.
mgmt_up() {
    kill -0 "$(cat "$1/pid")" 2>/dev/null || return 99
    [[ -s "$1/ports.json" ]]
}

# The recording-server fixture (tools/recorder/recorder_fixture.py) with its wire log: plain on 127.0.0.1 and
# TLS on 127.0.0.2 (certificate for 127.0.0.2 signed by the test CA). Tests that stop a recorder start their
# own instance of the script, named by ZEM_TEST_RECORDER_FIXTURE.
# True when 127.0.0.1:port accepts; 99 (stop waiting) when the server of the pid file has ended.
recorder_port_up() { # pid-file address/port
    kill -0 "$(cat "$1")" 2>/dev/null || return 99
    bash -c "exec 3<>/dev/tcp/$2"
}

# Waits until the fixture started in folder (its pid in pid, its output in fixture.log) listens on every
# address/port; otherwise says so with its output.
wait_fixture_ports() { # folder label address/port...
    local d=$1 label=$2 port
    shift 2
    for port in "$@"; do
        if ! wait_for 30 recorder_port_up "$d/pid" "$port"; then
            echo "services: the $label did not start" >&2
            cat "$d/fixture.log" >&2 || true
            return 1
        fi
    done
}

start_recorder() { # http-port https-port
    local d="$dir/recorder"
    mkdir -p "$d"
    local http=$1 https=$2 pass
    pass=$(random_secret)
    : >"$d/wire.log"
    setsid /usr/bin/python3 "$here/../tools/recorder/recorder_fixture.py" --port "$http" --tls-port "$https" \
        --tls-host 127.0.0.2 --cert "$dir/tls/recorder.pem" --key "$dir/tls/recorder.key" --password "$pass" \
        --log "$d/wire.log" \
        >"$d/fixture.log" 2>&1 </dev/null &
    echo $! >"$d/pid"
    wait_fixture_ports "$d" "recorder fixture" "127.0.0.1/$http" "127.0.0.2/$https" || return 1
    {
        echo "export ZEM_TEST_RECORDER=127.0.0.1:$http"
        echo "export ZEM_TEST_RECORDER_TLS=127.0.0.2:$https"
        echo "export ZEM_TEST_RECORDER_PASSWORD=$pass"
        echo "export ZEM_TEST_RECORDER_LOG=$d/wire.log"
        echo "export ZEM_TEST_RECORDER_FIXTURE=$(cd "$here/.." && pwd)/tools/recorder/recorder_fixture.py"
    } >>"$dir/env"
    echo "services: recorder fixture on 127.0.0.1:$http (TLS 127.0.0.2:$https)"
}

# The fake Hitron recorder (tools/hitron/hitron_fixture.py) with its wire log, streaming a small H.264 file
# made here by the ffmpeg CLI (64x64, 25 frames a second, a key frame every 3 frames).
start_hitron() { # port
    local d="$dir/hitron" pass
    mkdir -p "$d"
    pass=$(random_secret)
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x64:rate=25 -t 0.4 -c:v libx264 -preset ultrafast \
        -bf 0 -g 3 -sc_threshold 0 -pix_fmt yuv420p -f h264 "$d/gop3.h264"
    : >"$d/wire.log"
    setsid /usr/bin/python3 "$here/../tools/hitron/hitron_fixture.py" --port "$1" --password "$pass" \
        --media "$d/gop3.h264" --log "$d/wire.log" >"$d/fixture.log" 2>&1 </dev/null &
    echo $! >"$d/pid"
    wait_fixture_ports "$d" "Hitron recorder fixture" "127.0.0.1/$1" || return 1
    {
        echo "export ZEM_TEST_HITRON=127.0.0.1:$1"
        echo "export ZEM_TEST_HITRON_PASSWORD=$pass"
        echo "export ZEM_TEST_HITRON_LOG=$d/wire.log"
        echo "export ZEM_TEST_HITRON_MEDIA=$d/gop3.h264"
    } >>"$dir/env"
    echo "services: Hitron recorder fixture on 127.0.0.1:$1"
}

# The export program's HTTP side (tools/exportprogram/export_fixture.py): takes export tasks, answers 200 and
# keeps a wire log with the passwords masked.
start_export() { # port
    local d="$dir/export"
    mkdir -p "$d"
    : >"$d/wire.log"
    setsid /usr/bin/python3 "$here/../tools/exportprogram/export_fixture.py" --port "$1" --log "$d/wire.log" \
        >"$d/fixture.log" 2>&1 </dev/null &
    echo $! >"$d/pid"
    wait_fixture_ports "$d" "export program fixture" "127.0.0.1/$1" || return 1
    {
        echo "export ZEM_TEST_EXPORT_PORT=$1"
        echo "export ZEM_TEST_EXPORT_LOG=$d/wire.log"
    } >>"$dir/env"
    echo "services: export program fixture on 127.0.0.1:$1"
}

# The hostile peer (tools/hostile/hostile_peer.py): HTTP and RTSP servers that misbehave as the path
# says, and a control port on which tests ask it to misbehave as a client; every byte in its wire log.
start_hostile() { # http-port rtsp-port control-port
    local d="$dir/hostile"
    mkdir -p "$d"
    : >"$d/wire.log"
    setsid /usr/bin/python3 "$here/../tools/hostile/hostile_peer.py" "$1" "$2" "$3" "$d/wire.log" \
        >"$d/hostile.log" 2>&1 </dev/null &
    echo $! >"$d/pid"
    local port
    for port in "$1" "$2" "$3"; do
        if ! wait_for 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port"; then
            echo "services: the hostile peer did not start" >&2
            cat "$d/hostile.log" >&2 || true
            return 1
        fi
    done
    {
        echo "export ZEM_TEST_HOSTILE_HTTP=127.0.0.1:$1"
        echo "export ZEM_TEST_HOSTILE_RTSP=127.0.0.1:$2"
        echo "export ZEM_TEST_HOSTILE_CONTROL=127.0.0.1:$3"
        echo "export ZEM_TEST_HOSTILE_LOG=$d/wire.log"
    } >>"$dir/env"
    echo "services: hostile peer on 127.0.0.1:$1 (RTSP $2, control $3)"
}

# Asks every server of the pid files to end, then waits for them together (up to 10 s; then kills):
# the slowest sets the time, not the sum.
# Whether the process is one this folder's start made: a pid file left from before the machine restarted may
# name another program by now. Each server's command line names the folder (its files, data or log).
started_here() { # pid
    local line real
    [[ -r "/proc/$1/cmdline" ]] || return 1
    line=$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null) || return 1
    real=$(realpath -m -- "$dir")
    [[ "$line" == *"$dir"* || "$line" == *"$real"* ]]
}

stop_pidfiles() {
    local f pid pids=() alive
    for f in "$@"; do
        [[ -f "$f" ]] || continue
        pid=$(cat "$f")
        rm -f "$f"
        started_here "$pid" || continue
        # A server a test left frozen (SIGSTOP) must run to end.
        kill -CONT "$pid" 2>/dev/null || true
        if kill "$pid" 2>/dev/null; then pids+=("$pid"); fi
    done
    for ((i = 0; i < 100 && ${#pids[@]} > 0; i++)); do
        sleep 0.1
        alive=()
        for pid in "${pids[@]}"; do
            if kill -0 "$pid" 2>/dev/null; then alive+=("$pid"); fi
        done
        pids=("${alive[@]}")
    done
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
    done
}

# The log that tells why the server of a pid file ended: a named pid file has a log of its name.
server_log() { # pid-file
    local d b
    d=$(dirname "$1")
    b=$(basename "$1" .pid)
    if [[ $b != pid ]]; then echo "$d/$b.log"; return; fi
    for b in error.log logs/error.log server.log fixture.log gst.log hostile.log; do
        if [[ -f "$d/$b" ]]; then echo "$d/$b"; return; fi
    done
}

# Says once of each server that has ended since start, with the last lines of its log; 1 when any has.
check_pidfiles() {
    local f pid log died=0
    for f in "$@"; do
        [[ -f "$f" ]] || continue
        pid=$(cat "$f")
        kill -0 "$pid" 2>/dev/null && continue
        died=1
        [[ -f "$f.reported" ]] && continue
        : >"$f.reported"
        log=$(server_log "$f")
        echo "services: the test server of ${f#"$dir"/} (pid $pid) has ended; the tests that need it fail from here on"
        if [[ -n $log && -f $log ]]; then
            echo "services: the last lines of ${log#"$dir"/}:"
            tail -n 20 "$log" | sed 's/^/    /'
        fi
    done
    return $died
}

case "$cmd" in
start)
    mkdir -p "$dir"
    : >"$dir/env"
    chmod 600 "$dir/env"
    make_test_tls "$dir/tls"
    # Every port at once, so that none is handed out twice while the servers start side by side.
    ports=$(free_ports 20)
    read -r db http https wrong open basic digest plain tls scripted mgmt mgmt_tls recorder recordertls db2 hhttp hrtsp \
        hcontrol qel hitron <<<"$ports"
    # MariaDB's first start is the slowest: it runs beside the others. Whatever happens, the script
    # waits for it before it ends, so that stop finds every server that was started.
    mariadbs=()
    if wanted mariadb; then
        start_mariadb "$db" >"$dir/mariadb.out" 2>&1 &
        mariadb=$!
        start_mariadb "$db2" mariadb-durable 1 ZEM_TEST_MARIADB_DURABLE >"$dir/mariadb-durable.out" 2>&1 &
        mariadb_durable=$!
        mariadbs=(mariadb mariadb-durable)
        trap 'wait "$mariadb" "$mariadb_durable" 2>/dev/null || true' EXIT
    fi
    if wanted apache; then start_apache "$http" "$https" "$wrong"; fi
    if wanted rtsp; then start_rtsp "$open" "$basic" "$digest" "$plain" "$tls" "$scripted"; fi
    if wanted mgmt; then start_mgmt "$mgmt" "$mgmt_tls"; fi
    if wanted recorder; then start_recorder "$recorder" "$recordertls"; fi
    if wanted hostile; then start_hostile "$hhttp" "$hrtsp" "$hcontrol"; fi
    if wanted qel; then start_qel "$qel"; fi
    if wanted hitron; then start_hitron "$hitron"; fi
    if wanted export; then start_export "$(free_ports 1)"; fi
    for out in "${mariadbs[@]}"; do
        pid=$mariadb
        [[ $out == mariadb ]] || pid=$mariadb_durable
        if ! wait "$pid"; then
            cat "$dir/$out.out" >&2
            exit 1
        fi
        cat "$dir/$out.out"
    done
    ;;
check)
    check_pidfiles "$dir"/*/pid "$dir"/*/*.pid
    ;;
stop)
    stop_pidfiles "$dir"/*/pid "$dir"/*/*.pid
    if [[ -f "$dir/mariadb/memdata" ]]; then
        memdata=$(cat "$dir/mariadb/memdata")
        if [[ "$memdata" == /dev/shm/zem-mariadb.* ]]; then rm -rf "$memdata"; fi
        rm -f "$dir/mariadb/memdata"
    fi
    ;;
ports)
    free_ports "$dir"
    ;;
*)
    echo "usage: $0 start|check|stop DIR" >&2
    exit 2
    ;;
esac
