#!/usr/bin/env bash
# Starts and stops the private PostgreSQL of one build folder's database tests, and writes
# the odbc.ini files (one per backend, each with a data source "Account") that the tests read
# through ODBCINI.
#
#   pg-test-server.sh start STATE_DIR   start (or find running) and write STATE_DIR/odbc-*.ini
#   pg-test-server.sh stop STATE_DIR    stop the server and remove its folder; quiet when none
#
# STATE_DIR belongs to one build folder, so two build folders never share a cluster, a port or
# a database file. The cluster itself lives in a temporary folder that the postgres user can
# reach (a build folder may sit below folders it cannot enter); STATE_DIR/pg.env records it and
# the folder of the PostgreSQL programs that run it (PG_BIN, else the newest installed), so that
# the tests stop, start and query it with the same version.
# The generated password is written only into the 0600 ini file, never to the terminal.
set -euo pipefail

action=${1:-}
state=${2:-}
[[ -n $action && -n $state ]] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }

pgbin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)}
[[ -x $pgbin/pg_ctl ]] || { echo "$0: no PostgreSQL programs in '$pgbin' (set PG_BIN)" >&2; exit 1; }
# shellcheck source=odbc-driver.sh
source "$(dirname "$0")/odbc-driver.sh"
mkdir -p "$state"
state=$(cd "$state" && pwd)
envfile=$state/pg.env

# initdb and postgres refuse to run as root: as root, run them as the postgres user.
as_pg() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

running() {  # running DATADIR
  [[ -f $1/postmaster.pid ]] && as_pg "$pgbin/pg_ctl" -D "$1" status >/dev/null 2>&1
}

stop_cluster() {
  [[ -f $envfile ]] || return 0
  local PGROOT='' PGPORT=''
  # shellcheck disable=SC1090
  source "$envfile"
  if [[ -n $PGROOT && -d $PGROOT ]]; then
    if running "$PGROOT/data"; then
      as_pg "$pgbin/pg_ctl" -D "$PGROOT/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
    fi
    rm -rf -- "$PGROOT"
  fi
  rm -f -- "$envfile"
}

port_busy() {  # port_busy PORT: something answers on it, or a socket file of it exists
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
  return 1
}

write_env() {  # write_env ROOT PORT SOCKDIR PASSWORD
  printf 'PGROOT=%q\nPGPORT=%q\nPGSOCK=%q\nPGPASS=%q\nPGBIN=%q\n' "$1" "$2" "$3" "$4" "$pgbin" >"$envfile"
  chmod 600 "$envfile"
}

write_ini() {  # write_ini PORT SOCKDIR PASSWORD
  local port=$1 sock=$2 pw=$3 closed pgdriver sqlitedriver
  pgdriver=$(odbc_driver psqlodbcw.so)
  sqlitedriver=$(odbc_driver libsqlite3odbc.so)
  # A port that nothing listens on stands for a server that is down.
  closed=$((port + 1))
  while port_busy "$closed"; do closed=$((closed + 1)); done
  umask 077
  # One section per data source name: the server, one nobody listens on, and a wrong password.
  pg_source() {
    printf '[%s]\nDriver = %s\nServername = 127.0.0.1\nPort = %s\nDatabase = projectmanage\nUsername = custmaint\nPassword = %s\nBoolsAsChar = 0\n\n' \
      "$1" "$pgdriver" "$2" "$3"
  }
  {
    pg_source Account "$port" "$pw"
    pg_source AccountDown "$closed" "$pw"
    pg_source AccountJournal "$port" "$pw"
    pg_source AccountBadLogin "$port" "not-$pw"
  } >"$state/odbc-pg.ini.tmp"
  mv -f "$state/odbc-pg.ini.tmp" "$state/odbc-pg.ini"
  # WAL lets a post go through while another connection still reads; LongNames=0 keeps plain
  # column names. (The program itself asks for rows to be streamed on its reading links.)
  # AccountJournal keeps SQLite's default journal, where a pending read blocks writers.
  cat >"$state/odbc-sqlite.ini.tmp" <<EOF
[Account]
Driver = $sqlitedriver
Database = $state/account.sqlite
Timeout = 5000
LongNames = 0
JournalMode = WAL
NoWCHAR = 1

[AccountBusy]
Driver = $sqlitedriver
Database = $state/account.sqlite
Timeout = 300
LongNames = 0
JournalMode = WAL
NoWCHAR = 1

[AccountDown]
Driver = $sqlitedriver
Database = $state/no-such-folder/account.sqlite
NoCreat = 1
Timeout = 1000

[AccountJournal]
Driver = $sqlitedriver
Database = $state/journal.sqlite
Timeout = 3000
LongNames = 0
JournalMode = DELETE
NoWCHAR = 1

[AccountBadLogin]
Driver = $sqlitedriver
Database = $state/no-such-folder/account.sqlite
NoCreat = 1
EOF
  mv -f "$state/odbc-sqlite.ini.tmp" "$state/odbc-sqlite.ini"
  umask 022
}

start_cluster() {
  if [[ -f $envfile ]]; then
    local PGROOT='' PGPORT='' PGSOCK='' PGPASS=''
    # shellcheck disable=SC1090
    source "$envfile"
    if [[ -n $PGROOT ]] && running "$PGROOT/data"; then
      write_env "$PGROOT" "$PGPORT" "$PGSOCK" "$PGPASS"
      write_ini "$PGPORT" "$PGSOCK" "$PGPASS"
      echo "PostgreSQL for $state already running on port $PGPORT"
      return 0
    fi
    stop_cluster
  fi

  local root port sock pw log
  root=$(mktemp -d /tmp/custmaint-pg.XXXXXX)
  # Whatever fails from here on leaves no half-started server behind.
  trap 'echo "starting PostgreSQL failed" >&2; [[ -f $root/server.log ]] && tail -n 20 "$root/server.log" >&2; stop_cluster; rm -rf -- "$root"' ERR
  chmod 700 "$root"
  sock=$root/socket
  mkdir -p "$sock"
  pw=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 24)
  printf '%s\n' "$pw" >"$root/pwfile"
  [[ $(id -u) -eq 0 ]] && chown -R postgres:postgres "$root"
  log=$root/server.log
  as_pg "$pgbin/initdb" -D "$root/data" -U postgres --pwfile="$root/pwfile" -E UTF8 \
    --locale=C.UTF-8 --auth=scram-sha-256 --no-sync >"$root/initdb.log" 2>&1 \
    || { cat "$root/initdb.log" >&2; false; }
  rm -f "$root/pwfile"

  # A port of its own: derived from the folder, moved on while taken.
  port=$((20000 + $(printf '%s' "$state" | cksum | cut -d' ' -f1) % 20000))
  local tries=0
  while :; do
    while port_busy "$port" || [[ -e $sock/.s.PGSQL.$port ]]; do port=$((port + 1)); done
    write_env "$root" "$port" "$sock" "$pw"
    if as_pg "$pgbin/pg_ctl" -D "$root/data" -l "$log" -w -t 60 \
         -o "-p $port -k $sock -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
         start >/dev/null 2>&1; then
      break
    fi
    tries=$((tries + 1))
    ((tries < 10)) || { cat "$log" >&2; false; }
    port=$((port + 1))
  done

  PGPASSWORD=$pw "$pgbin/psql" -X -q -h "$sock" -p "$port" -U postgres -d postgres \
    -v ON_ERROR_STOP=1 >/dev/null 2>&1 <<EOF || { echo "creating the test role and database failed" >&2; false; }
CREATE ROLE custmaint LOGIN PASSWORD '$pw';
CREATE DATABASE projectmanage OWNER custmaint ENCODING 'UTF8' TEMPLATE template0;
EOF
  trap - ERR
  rm -f "$state"/account.sqlite* "$state"/journal.sqlite*
  write_ini "$port" "$sock" "$pw"
  echo "PostgreSQL for $state started on port $port"
}

case $action in
  start) start_cluster ;;
  stop) stop_cluster; echo "PostgreSQL for $state stopped" ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
