# Sourced by the scripts that write odbc.ini files: finds an ODBC driver by its file name in
# this system's multiarch library folder (x86_64-linux-gnu, aarch64-linux-gnu, ...).
#
#   odbc_driver libsqlite3odbc.so    prints the driver's path, or fails with a note on stderr
odbc_driver() {
  local found
  found=$(ls /usr/lib/*/odbc/"$1" 2>/dev/null | head -n1)
  [[ -n $found ]] || { echo "the ODBC driver $1 is not installed (/usr/lib/*/odbc/$1)" >&2; return 1; }
  printf '%s\n' "$found"
}
