#!/usr/bin/env bash
# Starts or stops the real servers the integration tests talk to, on loopback and free ports.
#   scripts/services.sh start DIR   starts them with their data under DIR and writes DIR/env
#   scripts/services.sh stop DIR    stops what start left running
# DIR/env holds "export NAME=value" lines that scripts/test.sh sources before running ctest.
set -euo pipefail
cmd="${1:-}"
dir="${2:-}"
if [[ -z "$cmd" || -z "$dir" ]]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

free_port() {
    python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

random_secret() {
    head -c 18 /dev/urandom | base64 | tr -d '/+='
}

wait_for() { # seconds, command...
    local n=$(( $1 * 10 )); shift
    for ((i = 0; i < n; i++)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

start_mariadb() {
    local d="$dir/mariadb"
    mkdir -p "$d/data" "$d/run"
    local port user pass
    port=$(free_port)
    user=zemtest
    pass=$(random_secret)
    mariadb-install-db --no-defaults --datadir="$d/data" --user="$(id -un)" \
        --auth-root-authentication-method=socket --skip-test-db >"$d/install.log" 2>&1 || {
        cat "$d/install.log" >&2; return 1; }
    mariadbd --no-defaults --datadir="$d/data" --socket="$d/run/mysqld.sock" \
        --pid-file="$d/run/mysqld.pid" --port="$port" --bind-address=127.0.0.1 \
        --user="$(id -un)" --skip-name-resolve --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci --innodb-buffer-pool-size=64M \
        --innodb-flush-log-at-trx-commit=0 --max-connections=500 \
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
        echo "export ZEM_TEST_MARIADB=127.0.0.1:$port"
        echo "export ZEM_TEST_MARIADB_USER=$user"
        echo "export ZEM_TEST_MARIADB_PASSWORD=$pass"
        echo "export ZEM_TEST_MARIADB_GENERAL_LOG=$d/general.log"
    } >>"$dir/env"
    echo "services: MariaDB on 127.0.0.1:$port"
}

stop_pidfile() {
    local f="$1"
    [[ -f "$f" ]] || return 0
    local pid; pid=$(cat "$f")
    if kill "$pid" 2>/dev/null; then
        for ((i = 0; i < 100; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$f"
}

case "$cmd" in
start)
    mkdir -p "$dir"
    : >"$dir/env"
    start_mariadb
    ;;
stop)
    for f in "$dir"/*/pid; do
        [[ -e "$f" ]] && stop_pidfile "$f"
    done
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
