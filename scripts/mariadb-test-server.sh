#!/usr/bin/env bash
# Starts and stops the private MariaDB server of one build folder's database tests, and writes
# STATE_DIR/odbc-mariadb.ini (data sources "Account", "AccountDown", "AccountJournal" and
# "AccountBadLogin", as the PostgreSQL script writes them) that the tests read through ODBCINI.
#
#   mariadb-test-server.sh start STATE_DIR   start (or find running) and write the ini file
#   mariadb-test-server.sh stop STATE_DIR    stop the server and remove its folder; quiet when none
#
# The server has its own data folder, port and socket, listens on 127.0.0.1 only and reads no
# option file of the system, so the system's own MariaDB service is neither needed nor touched.
# The generated password is written only into the 0600 ini file, never to the terminal.
set -euo pipefail

action=${1:-}
state=${2:-}
[[ -n $action && -n $state ]] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }

bindir=${MARIADB_BIN:-/usr/bin}
sbindir=${MARIADB_SBIN:-/usr/sbin}
# shellcheck source=odbc-driver.sh
source "$(dirname "$0")/odbc-driver.sh"
mkdir -p "$state"
state=$(cd "$state" && pwd)
envfile=$state/mariadb.env

# The server refuses to run as root: as root, it runs as the mysql user. Its administrator is
# the account of whoever starts it, reached by the socket alone (unix_socket authentication).
user_args=()
[[ $(id -u) -eq 0 ]] && user_args=(--user=mysql)
admin=$(id -un)

running() {  # running PIDFILE
  [[ -f $1 ]] && kill -0 "$(cat "$1")" 2>/dev/null
}

stop_server() {
  [[ -f $envfile ]] || return 0
  local MYROOT='' MYPORT=''
  # shellcheck disable=SC1090
  source "$envfile"
  if [[ -n $MYROOT && -d $MYROOT ]]; then
    if running "$MYROOT/server.pid"; then
      local pid
      pid=$(cat "$MYROOT/server.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf -- "$MYROOT"
  fi
  rm -f -- "$envfile"
}

port_busy() {  # port_busy PORT: something answers on it
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
  return 1
}

write_ini() {  # write_ini PORT PASSWORD
  local port=$1 pw=$2 closed driver
  driver=$(odbc_driver libmaodbc.so)
  # A port that nothing listens on stands for a server that is down.
  closed=$((port + 1))
  while port_busy "$closed"; do closed=$((closed + 1)); done
  umask 077
  source_section() {
    printf '[%s]\nDriver = %s\nServer = 127.0.0.1\nPort = %s\nDatabase = projectmanage\nUser = custmaint\nPassword = %s\nCharset = utf8mb4\n\n' \
      "$1" "$driver" "$2" "$3"
  }
  {
    source_section Account "$port" "$pw"
    source_section AccountDown "$closed" "$pw"
    source_section AccountJournal "$port" "$pw"
    source_section AccountBadLogin "$port" "not-$pw"
  } >"$state/odbc-mariadb.ini.tmp"
  mv -f "$state/odbc-mariadb.ini.tmp" "$state/odbc-mariadb.ini"
  umask 022
}

start_server() {
  if [[ -f $envfile ]]; then
    local MYROOT='' MYPORT='' MYPASS=''
    # shellcheck disable=SC1090
    source "$envfile"
    if [[ -n $MYROOT ]] && running "$MYROOT/server.pid"; then
      write_ini "$MYPORT" "$MYPASS"
      echo "MariaDB for $state already running on port $MYPORT"
      return 0
    fi
    stop_server
  fi

  local root port sock pw log
  root=$(mktemp -d /tmp/custmaint-mariadb.XXXXXX)
  # Whatever fails from here on leaves no half-started server behind.
  trap 'echo "starting MariaDB failed" >&2; [[ -f $root/server.log ]] && tail -n 20 "$root/server.log" >&2; stop_server; rm -rf -- "$root"' ERR
  chmod 700 "$root"
  sock=$root/mysqld.sock
  log=$root/server.log
  pw=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 24)
  [[ $(id -u) -eq 0 ]] && chown mysql:mysql "$root"
  "$bindir/mariadb-install-db" --no-defaults "${user_args[@]}" --datadir="$root/data" \
    --auth-root-authentication-method=socket --skip-test-db >"$root/install.log" 2>&1 \
    || { cat "$root/install.log" >&2; false; }

  # A port of its own: derived from the folder (apart from PostgreSQL's), moved on while taken.
  port=$((40000 + $(printf '%s' "$state" | cksum | cut -d' ' -f1) % 20000))
  local tries=0 started
  while :; do
    while port_busy "$port"; do port=$((port + 1)); done
    printf 'MYROOT=%q\nMYPORT=%q\nMYSOCK=%q\nMYPASS=%q\nMYADMIN=%q\n' "$root" "$port" "$sock" "$pw" "$admin" >"$envfile"
    chmod 600 "$envfile"
    # Durability is of no use to a test server; speed is.
    setsid "$sbindir/mariadbd" --no-defaults "${user_args[@]}" --datadir="$root/data" \
      --port="$port" --socket="$sock" --bind-address=127.0.0.1 --skip-name-resolve \
      --pid-file="$root/server.pid" --log-error="$log" \
      --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --innodb-flush-log-at-trx-commit=0 \
      --innodb-doublewrite=0 --performance-schema=OFF --skip-log-bin \
      </dev/null >/dev/null 2>&1 &
    started=no
    # A loaded machine (a build beside the tests) may take long to start it: two minutes.
    for _ in $(seq 1 1200); do
      if "$bindir/mariadb-admin" --no-defaults --socket="$sock" -u"$admin" ping >/dev/null 2>&1; then started=yes; break; fi
      kill -0 $! 2>/dev/null || break
      sleep 0.1
    done
    [[ $started == yes ]] && break
    # The next try needs the data folder, which this server holds until it has ended.
    kill $! 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 $! 2>/dev/null || break; sleep 0.1; done
    tries=$((tries + 1))
    ((tries < 10)) || { cat "$log" >&2; false; }
    port=$((port + 1))
  done

  "$bindir/mariadb" --no-defaults --socket="$sock" -u"$admin" >/dev/null 2>&1 <<EOF || { echo "creating the test user and database failed" >&2; false; }
CREATE DATABASE projectmanage CHARACTER SET utf8mb4;
CREATE USER 'custmaint'@'%' IDENTIFIED BY '$pw';
CREATE USER 'custmaint'@'localhost' IDENTIFIED BY '$pw';
GRANT ALL ON projectmanage.* TO 'custmaint'@'%';
GRANT ALL ON projectmanage.* TO 'custmaint'@'localhost';
EOF
  trap - ERR
  write_ini "$port" "$pw"
  echo "MariaDB for $state started on port $port"
}

case $action in
  start) start_server ;;
  stop) stop_server; echo "MariaDB for $state stopped" ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
