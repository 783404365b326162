#!/usr/bin/env bash
# Starts and stops the private PostgreSQL primary and streaming standby of one build folder's
# fail-over tests, and writes STATE_DIR/odbc-pg-standby.ini (data source "Account" naming both
# hosts, read-write sessions only) and STATE_DIR/pg-standby.env (folders, port, programs) that
# the tests read.
#
#   pg-standby-test-pair.sh start STATE_DIR   start both afresh and write the files
#   pg-standby-test-pair.sh stop STATE_DIR    stop both and remove their folders; quiet when none
#
# The primary listens on 127.0.0.1 and the standby on 127.0.0.2, on the same port, as two hosts
# of one service would (the PostgreSQL driver takes one port for every host). The standby is a
# base backup of the primary that follows its log; a test stops the primary and promotes the
# standby. A start always builds a fresh pair, since a test leaves the old primary down.
# The generated password is written only into 0600 files, never to the terminal.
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
envfile=$state/pg-standby.env

# initdb and postgres refuse to run as root: as root, run them as the postgres user.
as_pg() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_pair() {
  [[ -f $envfile ]] || return 0
  local SBROOT=''
  # shellcheck disable=SC1090
  source "$envfile"
  if [[ -n $SBROOT && -d $SBROOT ]]; then
    for node in standby primary; do
      [[ -f $SBROOT/$node/postmaster.pid ]] \
        && as_pg "$pgbin/pg_ctl" -D "$SBROOT/$node" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
    done
    rm -rf -- "$SBROOT"
  fi
  rm -f -- "$envfile"
}

port_free() {  # port_free PORT: nothing answers on it on either address
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && ! (exec 3<>"/dev/tcp/127.0.0.2/$1") 2>/dev/null
}

start_node() {  # start_node NODE ADDRESS PORT: false when it does not start
  as_pg "$pgbin/pg_ctl" -D "$root/$1" -l "$root/$1.log" -w -t 120 \
    -o "-p $3 -k $root/sock-$1 -c listen_addresses=$2 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start >/dev/null 2>&1
}

start_pair() {
  stop_pair
  local root port pw
  root=$(mktemp -d /tmp/custmaint-pgstandby.XXXXXX)
  # Whatever fails from here on leaves no half-started server behind.
  trap 'echo "starting the PostgreSQL pair failed" >&2; tail -n 20 "$root"/*.log >&2 2>/dev/null; stop_pair; rm -rf -- "$root"' ERR
  chmod 700 "$root"
  mkdir -p "$root/sock-primary" "$root/sock-standby"
  pw=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 24)
  printf '%s\n' "$pw" >"$root/pwfile"
  [[ $(id -u) -eq 0 ]] && chown -R postgres:postgres "$root"
  as_pg "$pgbin/initdb" -D "$root/primary" -U postgres --pwfile="$root/pwfile" -E UTF8 \
    --locale=C.UTF-8 --auth=scram-sha-256 --no-sync >"$root/initdb.log" 2>&1 \
    || { cat "$root/initdb.log" >&2; false; }
  rm -f "$root/pwfile"
  # The standby's base backup and its stream come over the loopback, with the password.
  echo "host replication postgres 127.0.0.0/8 scram-sha-256" >>"$root/primary/pg_hba.conf"

  # A port of its own, free on both addresses: derived from the folder, moved on while taken.
  port=$((20000 + ($(printf '%s' "$state" | cksum | cut -d' ' -f1) + 7919) % 20000))
  local tries=0
  while :; do
    while ! port_free "$port"; do port=$((port + 1)); done
    printf 'SBROOT=%q\nSBPORT=%q\nSBPASS=%q\nSBBIN=%q\n' "$root" "$port" "$pw" "$pgbin" >"$envfile"
    chmod 600 "$envfile"
    start_node primary 127.0.0.1 "$port" && break
    tries=$((tries + 1))
    ((tries < 10)) || { cat "$root/primary.log" >&2; false; }
    port=$((port + 1))
  done

  PGPASSWORD=$pw "$pgbin/psql" -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
    -v ON_ERROR_STOP=1 >/dev/null 2>&1 <<EOF || { echo "creating the test role and database failed" >&2; false; }
CREATE ROLE custmaint LOGIN PASSWORD '$pw';
CREATE DATABASE projectmanage OWNER custmaint ENCODING 'UTF8' TEMPLATE template0;
EOF
  # -R writes the standby's settings: follow the primary on 127.0.0.1, with the password that a
  # password file of the postgres user's gives (the standby keeps it in its settings).
  (umask 077; printf '127.0.0.1:%s:*:postgres:%s\n' "$port" "$pw" >"$root/pgpass")
  [[ $(id -u) -eq 0 ]] && chown postgres:postgres "$root/pgpass"
  as_pg env PGPASSFILE="$root/pgpass" "$pgbin/pg_basebackup" -h 127.0.0.1 -p "$port" -U postgres \
    -D "$root/standby" -R -X stream --checkpoint=fast --no-sync >"$root/basebackup.log" 2>&1 \
    || { cat "$root/basebackup.log" >&2; false; }
  start_node standby 127.0.0.2 "$port"
  # Streaming before the tests begin: the standby reports itself in recovery and the primary
  # sees its sender.
  local streaming=''
  for _ in $(seq 1 600); do
    streaming=$(PGPASSWORD=$pw "$pgbin/psql" -X -q -A -t -h 127.0.0.1 -p "$port" -U postgres -d postgres \
      -c "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" 2>/dev/null) || true
    [[ $streaming == 1 ]] && break
    sleep 0.1
  done
  [[ $streaming == 1 ]] || { echo "the standby does not stream from the primary" >&2; false; }
  trap - ERR

  local driver
  driver=$(odbc_driver psqlodbcw.so)
  umask 077
  printf '[Account]\nDriver = %s\nServername = 127.0.0.1,127.0.0.2\nPort = %s\nDatabase = projectmanage\nUsername = custmaint\nPassword = %s\nBoolsAsChar = 0\nPqopt = target_session_attrs=read-write\n\n' \
    "$driver" "$port" "$pw" >"$state/odbc-pg-standby.ini.tmp"
  mv -f "$state/odbc-pg-standby.ini.tmp" "$state/odbc-pg-standby.ini"
  umask 022
  echo "PostgreSQL primary and standby for $state started on 127.0.0.1 and 127.0.0.2, port $port"
}

case $action in
  start) start_pair ;;
  stop) stop_pair; echo "PostgreSQL pair for $state stopped" ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
