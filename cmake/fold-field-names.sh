#!/bin/sh
# fold-field-names.sh IN OUT LAYOUT_KINDS
# Writes OUT: the layout IN with the names of its bound controls in lower case, the spelling in
# which PostgreSQL reports unquoted field names. Which kinds bind comes from the panel's kind
# table, as the program LAYOUT_KINDS prints it (one kind word a line). Every other byte stays
# as it is (the file is Big5 with CR LF; only ASCII header lines change).
set -eu
kinds=$("$3" | paste -sd '|')
[ -n "$kinds" ] || { echo "fold-field-names.sh: $3 names no bound kind" >&2; exit 1; }
LC_ALL=C sed -E "s/^object ([A-Za-z_][A-Za-z0-9_]*): ($kinds)(\r?)\$/object \\L\\1\\E: \\2\\3/" "$1" >"$2.tmp"
mv -f "$2.tmp" "$2"
