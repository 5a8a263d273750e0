#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, on a Unix socket only.
#
#   pg_server.sh start INFO [OWNER]
#                              a new server; INFO tells the tests where it is.
#                              With OWNER, a process id, the server is also
#                              stopped once that process has ended, however
#                              it ended
#   pg_server.sh stop INFO     stops it, whatever state it is in, and removes it
#   pg_server.sh halt INFO     stops it as an administrator would, keeping its data
#   pg_server.sh resume INFO   starts a halted server again, on the same socket
#
# INFO holds lines KEY=VALUE: PG_ROOT, PG_SOCKET, PG_DATA, PG_USER.
set -euo pipefail
action=${1:-} info=${2:-}
[ -n "$action" ] && [ -n "$info" ] || { echo "usage: $0 start|stop|halt|resume INFO" >&2; exit 2; }

bin=$(pg_config --bindir)
user=velmora
# The socket's path has a length limit (about 107 bytes): a short folder
# under the system's temporary directory, never the build tree.
base=${TMPDIR:-/tmp}
[ ${#base} -le 40 ] || base=/tmp

# initdb refuses to run as root: the server runs as nobody.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

value() {  # KEY: its value in INFO, or nothing
  if [ -f "$info" ]; then sed -n "s/^$1=//p" "$info" | head -n 1; fi
}

started() {  # ROOT
  local root=$1
  as_server "$bin/pg_ctl" -D "$root/data" -l "$root/log" -w -t 60 \
    -o "-c listen_addresses='' -k $root -c fsync=off -c full_page_writes=off -c synchronous_commit=off" \
    start >/dev/null
}

stop() {
  local root
  root=$(value PG_ROOT)
  # Only a folder this script made is ever removed.
  case "$root" in
    */vpg.??????) ;;
    *) rm -f "$info"; return 0 ;;
  esac
  if [ -d "$root/data" ]; then
    as_server "$bin/pg_ctl" -D "$root/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$root"
  rm -f "$info"
}

case "$action" in
  start)
    stop  # a server that an interrupted run left behind
    root=$(mktemp -d "$base/vpg.XXXXXX")
    # Written first: the cleanup finds the folder even if the start fails.
    printf 'PG_ROOT=%s\nPG_SOCKET=%s\nPG_DATA=%s\nPG_USER=%s\n' \
      "$root" "$root" "$root/data" "$user" >"$info"
    [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$root"
    chmod 700 "$root"
    if ! as_server "$bin/initdb" -D "$root/data" -A trust -U "$user" --no-sync -E UTF8 \
         --locale=C.UTF-8 >"$root/initdb.log" 2>&1; then
      cat "$root/initdb.log" >&2
      exit 1
    fi
    if ! started "$root"; then
      cat "$root/log" >&2
      exit 1
    fi
    if [ -n "${3:-}" ]; then
      # A test program that crashes never stops its server: this does.
      setsid "$0" watch "$info" "$3" </dev/null >/dev/null 2>&1 &
    fi
    echo "PostgreSQL server on $root"
    ;;
  watch)
    while kill -0 "${3:?}" 2>/dev/null; do sleep 1; done
    stop
    rmdir "$(dirname "$info")" 2>/dev/null || true  # the owner's folder for INFO, if empty
    ;;
  stop)
    stop
    ;;
  halt)
    as_server "$bin/pg_ctl" -D "$(value PG_DATA)" -m fast -w -t 30 stop >/dev/null
    ;;
  resume)
    started "$(value PG_ROOT)"
    ;;
  *)
    echo "usage: $0 start|stop|halt|resume INFO" >&2
    exit 2
    ;;
esac
