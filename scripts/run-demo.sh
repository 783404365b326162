#!/usr/bin/env bash
# Starts the built program on the demo database: creates the SQLite file once (a user's edits
# survive later runs) and a data source "Account" on it, then runs build/bin/custmaint.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
demo=$build/demo
mkdir -p "$demo"
"$root/scripts/demo-db.sh" "$demo/projectmanage.db"
# shellcheck source=odbc-driver.sh
source "$root/scripts/odbc-driver.sh"
driver=$(odbc_driver libsqlite3odbc.so 2>/dev/null) || { echo "make run: the SQLite ODBC driver (libsqliteodbc) is missing" >&2; exit 1; }
cat > "$demo/odbc.ini" <<INI
[Account]
Description = custmaint demo database
Driver      = $driver
Database    = $demo/projectmanage.db
LongNames   = 0
Timeout     = 5000
JournalMode = WAL
INI
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "make run: no display (DISPLAY is not set); start it from a desktop session, or under xvfb-run." >&2
  exit 1
fi
echo "Starting custmaint on $demo/projectmanage.db"
ODBCINI=$demo/odbc.ini exec "$build/bin/custmaint"
