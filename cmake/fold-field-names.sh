#!/bin/sh
# fold-field-names.sh IN OUT
# Writes OUT: the layout IN with the names of its bound controls (edits, combo boxes and date
# pickers) in lower case, the spelling in which PostgreSQL reports unquoted field names. Every
# other byte stays as it is (the file is Big5 with CR LF; only ASCII header lines change).
set -eu
LC_ALL=C sed -E 's/^object ([A-Za-z_][A-Za-z0-9_]*): (TEdit|TComboBox|TDateTimePicker)(\r?)$/object \L\1\E: \2\3/' "$1" >"$2.tmp"
mv -f "$2.tmp" "$2"
