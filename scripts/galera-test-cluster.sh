#!/usr/bin/env bash
# Starts and stops the private three-node MariaDB Galera cluster of one build folder's tests, and
# writes STATE_DIR/odbc-galera.ini (data sources "Account" and "Galera1".."Galera3", one per node,
# "Account" on the first) that the tests read through ODBCINI.
#
#   galera-test-cluster.sh start STATE_DIR   start (or find running) and write the ini file
#   galera-test-cluster.sh stop STATE_DIR    stop the nodes and remove their folders; quiet when none
#
# The first node bootstraps the cluster; the other two join it one after the other and receive
# its data by state transfer (rsync), as a node added to a running cluster does. Every node has
# its own folder, option file, socket and four ports on 127.0.0.1 (clients, group
# communication, incremental and full state transfer), and reads no option file of the system.
# The servers themselves read without waiting for the cluster (wsrep_sync_wait = 0, the engine's
# default): causal reads are the client's to ask for, and the program asks on its own links. The
# script's own reads that must see the whole cluster ask for them too.
# The generated password is written only into the 0600 ini file, never to the terminal.
set -euo pipefail

action=${1:-}
state=${2:-}
[[ -n $action && -n $state ]] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }

bindir=${MARIADB_BIN:-/usr/bin}
sbindir=${MARIADB_SBIN:-/usr/sbin}
provider=${GALERA_PROVIDER:-$(ls /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so 2>/dev/null | head -n1)}
# shellcheck source=odbc-driver.sh
source "$(dirname "$0")/odbc-driver.sh"
mkdir -p "$state"
state=$(cd "$state" && pwd)
envfile=$state/galera.env
nodes=(1 2 3)

# The server refuses to run as root: as root, it runs as the mysql user. Its administrator is
# the account of whoever starts it, reached by the socket alone (unix_socket authentication).
owner_args=()
[[ $(id -u) -eq 0 ]] && owner_args=(user=mysql)
admin=$(id -un)

running() {  # running PIDFILE
  [[ -f $1 ]] && kill -0 "$(cat "$1")" 2>/dev/null
}

port_busy() {  # port_busy PORT: something answers on it
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
  return 1
}

# Node N's ports: clients, group communication, incremental state transfer, full state transfer.
client_port() { echo $((GBASE + 4 * ($1 - 1))); }
gcomm_port() { echo $((GBASE + 4 * ($1 - 1) + 1)); }
ist_port() { echo $((GBASE + 4 * ($1 - 1) + 2)); }
sst_port() { echo $((GBASE + 4 * ($1 - 1) + 3)); }

admin_sql() {  # admin_sql NODE SQL: runs SQL as the administrator, prints the answer plainly
  "$bindir/mariadb" --no-defaults --socket="$GROOT/node$1/mysqld.sock" -u"$admin" -N -B -e "$2"
}

stop_node() {  # stop_node NODE
  local pidfile=$GROOT/node$1/server.pid pid
  running "$pidfile" || return 0
  pid=$(cat "$pidfile")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

stop_cluster() {
  [[ -f $envfile ]] || return 0
  local GROOT='' GBASE=''
  # shellcheck disable=SC1090
  source "$envfile"
  if [[ -n $GROOT && -d $GROOT ]]; then
    # The joiners first, so that the last node to go is the one that bootstrapped.
    for n in 3 2 1; do stop_node "$n"; done
    rm -rf -- "$GROOT"
  fi
  rm -f -- "$envfile"
}

write_config() {  # write_config NODE: the node's only option file
  local n=$1 dir=$GROOT/node$1 members=''
  for m in "${nodes[@]}"; do members+="${members:+,}127.0.0.1:$(gcomm_port "$m")"; done
  {
    echo '[mysqld]'
    for o in "${owner_args[@]}"; do echo "$o"; done
    cat <<EOF
datadir=$dir/data
socket=$dir/mysqld.sock
pid-file=$dir/server.pid
log-error=$dir/server.log
port=$(client_port "$n")
bind-address=127.0.0.1
skip-name-resolve
performance-schema=OFF
innodb-buffer-pool-size=32M
innodb-log-file-size=16M
innodb-flush-log-at-trx-commit=0
innodb-doublewrite=0
binlog-format=ROW
default-storage-engine=InnoDB
innodb-autoinc-lock-mode=2
wsrep-on=ON
wsrep-provider=$provider
wsrep-cluster-name=custmaint-test-$GBASE
wsrep-cluster-address=gcomm://$members
wsrep-node-name=node$n
wsrep-node-address=127.0.0.1:$(gcomm_port "$n")
wsrep-node-incoming-address=127.0.0.1:$(client_port "$n")
wsrep-sst-method=rsync
wsrep-sst-receive-address=127.0.0.1:$(sst_port "$n")
wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$(gcomm_port "$n");ist.recv_addr=127.0.0.1:$(ist_port "$n");gcache.size=16M;pc.wait_prim_timeout=PT30S"
wsrep-slave-threads=1
EOF
  } >"$dir/my.cnf"
}

launch_node() {  # launch_node NODE [--wsrep-new-cluster]
  local dir=$GROOT/node$1
  shift
  setsid "$sbindir/mariadbd" --defaults-file="$dir/my.cnf" "$@" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/launched.pid"
}

wait_synced() {  # wait_synced NODE: until the node has all the cluster's data and takes clients
  local n=$1 dir=$GROOT/node$1 state_comment=''
  # A joiner copies a donor's files first, and a donor serves one joiner at a time; a loaded
  # machine takes its time: three minutes.
  for _ in $(seq 1 1800); do
    state_comment=$(admin_sql "$n" "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2) || true
    [[ $state_comment == Synced ]] && return 0
    running "$dir/launched.pid" || break  # gone: the log says why
    sleep 0.1
  done
  echo "node $n did not reach the Synced state (last: '${state_comment:-no answer}')" >&2
  tail -n 30 "$dir/server.log" >&2 || true
  return 1
}

write_ini() {  # write_ini PASSWORD
  local pw=$1 driver
  driver=$(odbc_driver libmaodbc.so)
  umask 077
  source_section() {
    printf '[%s]\nDriver = %s\nServer = 127.0.0.1\nPort = %s\nDatabase = projectmanage\nUser = custmaint\nPassword = %s\nCharset = utf8mb4\n\n' \
      "$1" "$driver" "$2" "$pw"
  }
  {
    source_section Account "$(client_port 1)"
    for n in "${nodes[@]}"; do source_section "Galera$n" "$(client_port "$n")"; done
  } >"$state/odbc-galera.ini.tmp"
  mv -f "$state/odbc-galera.ini.tmp" "$state/odbc-galera.ini"
  umask 022
}

start_cluster() {
  [[ -n $provider && -f $provider ]] || { echo "$0: the Galera library is not installed (galera-4)" >&2; exit 1; }
  if [[ -f $envfile ]]; then
    local GROOT='' GBASE='' GPASS=''
    # shellcheck disable=SC1090
    source "$envfile"
    local all=yes
    for n in "${nodes[@]}"; do running "$GROOT/node$n/server.pid" || all=no; done
    if [[ -n $GROOT && $all == yes ]]; then
      write_ini "$GPASS"
      echo "Galera cluster for $state already running from port $GBASE"
      return 0
    fi
    stop_cluster
  fi

  local pw
  GROOT=$(mktemp -d /tmp/custmaint-galera.XXXXXX)
  # Whatever fails from here on leaves no half-started node behind.
  trap 'echo "starting the Galera cluster failed" >&2; stop_cluster; rm -rf -- "$GROOT"' ERR
  chmod 700 "$GROOT"
  pw=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 24)

  # Twelve ports of their own: derived from the folder (apart from the single servers'), moved
  # on while any of them is taken.
  GBASE=$((61000 + ($(printf '%s' "$state" | cksum | cut -d' ' -f1) % 1000) * 4))
  local free=no
  while [[ $free == no ]]; do
    free=yes
    for p in $(seq "$GBASE" $((GBASE + 11))); do
      if port_busy "$p"; then free=no; GBASE=$((GBASE + 12)); break; fi
    done
    ((GBASE < 65500)) || GBASE=61000
  done
  printf 'GROOT=%q\nGBASE=%q\nGPASS=%q\nGADMIN=%q\n' "$GROOT" "$GBASE" "$pw" "$admin" >"$envfile"
  chmod 600 "$envfile"

  for n in "${nodes[@]}"; do
    mkdir -p "$GROOT/node$n/data"
    write_config "$n"
  done
  [[ $(id -u) -eq 0 ]] && chown -R mysql:mysql "$GROOT"
  # Only the first node is set up by hand; the joiners start empty and receive its files.
  "$bindir/mariadb-install-db" --defaults-file="$GROOT/node1/my.cnf" --wsrep-on=OFF \
    --auth-root-authentication-method=socket --skip-test-db >"$GROOT/install.log" 2>&1 \
    || { cat "$GROOT/install.log" >&2; false; }

  launch_node 1 --wsrep-new-cluster
  wait_synced 1
  admin_sql 1 "
CREATE DATABASE projectmanage CHARACTER SET utf8mb4;
CREATE USER 'custmaint'@'%' IDENTIFIED BY '$pw';
CREATE USER 'custmaint'@'localhost' IDENTIFIED BY '$pw';
GRANT ALL ON projectmanage.* TO 'custmaint'@'%';
GRANT ALL ON projectmanage.* TO 'custmaint'@'localhost';" >/dev/null \
    || { echo "creating the test user and database failed" >&2; false; }
  # Both joiners at once: the second waits for a donor while the first receives its copy.
  launch_node 2
  launch_node 3
  wait_synced 2
  wait_synced 3
  local size
  size=$(admin_sql 3 "SET SESSION wsrep_sync_wait = 1; SHOW STATUS LIKE 'wsrep_cluster_size'" | cut -f2)
  [[ $size == 3 ]] || { echo "the cluster has $size nodes, not 3" >&2; false; }
  admin_sql 3 "SET SESSION wsrep_sync_wait = 1; SELECT COUNT(*) FROM mysql.global_priv WHERE User = 'custmaint'" \
    | grep -qx 2 || { echo "the joiners did not receive the test user" >&2; false; }
  trap - ERR
  write_ini "$pw"
  echo "Galera cluster for $state started on ports $GBASE-$((GBASE + 11))"
}

case $action in
  start) start_cluster ;;
  stop) stop_cluster; echo "Galera cluster for $state stopped" ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
