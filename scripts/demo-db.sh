#!/usr/bin/env bash
# Creates the demo SQLite customer database from demo/*.sql, only when it does not exist yet.
#
#   demo-db.sh DBFILE
#
# An existing DBFILE is left as it is, so the edits a user made in the demo survive the next
# `make run`. The new database is built beside DBFILE under a temporary name and moved into
# place only when both SQL files loaded, so a failed load never leaves a half-filled file
# that would then be kept for good.
set -euo pipefail

db=${1:-}
[[ -n $db && $# -eq 1 ]] || { echo "usage: $0 DBFILE" >&2; exit 2; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
demo=$(cd "$here/../demo" && pwd)
schema=$demo/schema.sql
customers=$demo/customers.sql

if [[ -e $db ]]; then
  echo "demo database $db already exists: kept as it is"
  exit 0
fi

command -v sqlite3 >/dev/null 2>&1 \
  || { echo "demo-db: the sqlite3 command is missing (apt-get install sqlite3)" >&2; exit 1; }
for f in "$schema" "$customers"; do
  [[ -r $f ]] || { echo "demo-db: cannot read $f" >&2; exit 1; }
done

mkdir -p "$(dirname "$db")"
tmp=$(mktemp "$db.XXXXXX")
trap 'rm -f "$tmp"' EXIT

for f in "$schema" "$customers"; do
  sqlite3 -bail "$tmp" < "$f" \
    || { echo "demo-db: $f did not load; $db was not created" >&2; exit 1; }
done
count=$(sqlite3 "$tmp" 'SELECT count(*) FROM Customer;')
chmod 0644 "$tmp"
mv "$tmp" "$db"
trap - EXIT
echo "demo database $db created with $count customers"
