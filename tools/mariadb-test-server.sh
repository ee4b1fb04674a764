#!/bin/bash
# Throwaway MariaDB server for the SQL tests: 127.0.0.1 on a free port, its own
# data folder, a test user and ODBC driver/DSN files.
#   mariadb-test-server.sh start <dir>   writes <dir>/connection.env
#   mariadb-test-server.sh stop <dir>    stops the server and removes <dir>
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
    echo "usage: $0 start|stop <dir>" >&2
    exit 2
fi

find_driver() {
    local so
    so=$(dpkg -L odbc-mariadb 2>/dev/null | grep '/libmaodbc\.so$' | head -n 1 || true)
    if [[ -z "$so" ]]; then
        for so in /usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so /usr/lib/*/odbc/libmaodbc.so; do
            [[ -f "$so" ]] && break
        done
    fi
    [[ -f "$so" ]] || { echo "libmaodbc.so not found (package odbc-mariadb)" >&2; return 1; }
    echo "$so"
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

random_text() {
    head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20
}

stop_server() {
    local pidfile="$dir/mariadbd.pid"
    if [[ -f "$pidfile" ]]; then
        local pid
        pid=$(cat "$pidfile")
        if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null || true
            for _ in $(seq 1 100); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
}

start_server() {
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir/data" "$dir/tmp"
    local driver port password limited_password as_root=()
    driver=$(find_driver)
    [[ $(id -u) -eq 0 ]] && as_root=(--user=root)

    mariadb-install-db --no-defaults --auth-root-authentication-method=normal --skip-test-db \
        --datadir="$dir/data" "${as_root[@]}" >"$dir/install.log" 2>&1 ||
        { cat "$dir/install.log" >&2; return 1; }

    local sock="$dir/mariadbd.sock"
    local started=0
    for _ in 1 2 3; do
        port=$(free_port)
        mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" \
            --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/mariadbd.pid" \
            --log-error="$dir/error.log" --skip-name-resolve --skip-log-bin \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
            --innodb-buffer-pool-size=32M --innodb-log-file-size=8M --skip-innodb-doublewrite \
            --innodb-flush-log-at-trx-commit=0 --sync-binlog=0 --max-connections=500 \
            "${as_root[@]}" >/dev/null 2>&1 &
        local pid=$!
        for _ in $(seq 1 150); do
            if mariadb --no-defaults -S "$sock" -uroot -e 'SELECT 1' >/dev/null 2>&1; then
                started=1
                break
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        [[ $started -eq 1 ]] && break
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [[ $started -ne 1 ]]; then
        echo "mariadbd did not start:" >&2
        cat "$dir/error.log" >&2 || true
        return 1
    fi

    password=$(random_text)
    limited_password=$(random_text)
    mariadb --no-defaults -S "$sock" -uroot <<SQL
CREATE DATABASE korvell_test;
CREATE USER 'korvell'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON korvell_test.* TO 'korvell'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`kt\\_%\`.* TO 'korvell'@'127.0.0.1';
CREATE USER 'korvell_nosel'@'127.0.0.1' IDENTIFIED BY '$limited_password';
GRANT CREATE, DROP, INSERT, UPDATE, DELETE ON \`kt\\_%\`.* TO 'korvell_nosel'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL

    cat >"$dir/odbcinst.ini" <<INI
[MariaDB]
Description = MariaDB Connector/ODBC
Driver = $driver
INI
    cat >"$dir/odbc.ini" <<INI
[korvell_test]
Driver = MariaDB
Server = 127.0.0.1
Port = $port
Database = korvell_test
CHARSET = utf8mb4
INI
    chmod 600 "$dir/odbc.ini"
    local env="$dir/connection.env"
    cat >"$env.tmp" <<ENV
PORT=$port
SOCKET=$sock
DSN=korvell_test
DATABASE=korvell_test
USER=korvell
PASSWORD=$password
LIMITED_USER=korvell_nosel
LIMITED_PASSWORD=$limited_password
DRIVER=$driver
ODBCSYSINI=$dir
ODBCINI=$dir/odbc.ini
ENV
    chmod 600 "$env.tmp"
    mv "$env.tmp" "$env"
}

case "$cmd" in
    start) start_server ;;
    stop)
        stop_server
        rm -rf "$dir"
        ;;
    *)
        echo "usage: $0 start|stop <dir>" >&2
        exit 2
        ;;
esac
