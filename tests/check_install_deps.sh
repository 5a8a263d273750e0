#!/usr/bin/env bash
# scripts/install-deps.sh on machines that lack a package: as root it runs
# apt-get itself; as a user, through sudo when there is one; with no sudo,
# or one that fails, it says what to install by hand and fails. What only
# the tests need is left out unless --tests asks for it. Every tool it
# reaches is a stand-in that logs its call.
set -euo pipefail
script=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$script" "$scratch/install-deps.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A PATH with only what the script needs; dpkg-query says $MISSING is absent.
fakes() {  # folder, with sudo: none, working or failing
  mkdir -p "$1"
  for tool in bash env id grep mkdir tee dirname; do ln -s "$(command -v "$tool")" "$1/$tool"; done
  cat > "$1/dpkg-query" <<'EOF'
#!/bin/bash
[ "${!#}" = "$MISSING" ] || echo "install ok installed"
EOF
  cat > "$1/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $*" >> "$LOG"
EOF
  case $2 in
    working) printf '#!/bin/bash\necho sudo >> "$LOG"\n"$@"\n' > "$1/sudo" ;;
    failing) printf '#!/bin/bash\necho "sudo: a password is required" >&2\nexit 1\n' > "$1/sudo" ;;
  esac
  chmod 755 "$1/dpkg-query" "$1/apt-get"
  [ "$2" = none ] || chmod 755 "$1/sudo"
}

# name | as root | sudo | arguments | missing | exit status | log | standard error has
install="apt-get install -y -o Dpkg::Options::=--force-confold"
cases=(
  "root|yes|none|--tests|lintian|0|apt-get update,$install lintian|"
  "user with sudo|no|working||cmake|0|sudo,apt-get update,sudo,$install cmake|"
  "user without sudo|no|none|--tests|lintian|1||You are not root, and sudo is not installed."
  "user whose sudo fails|no|failing||cmake|1||sudo apt-get failed."
  "a test tool, for running only|no|none||lintian|0||"
  "nothing missing|no|none|--tests||0||"
  "the server, for its binaries|no|working|--tests|postgresql|0|sudo,sudo,sudo,apt-get update,sudo,$install postgresql|"
)
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name root sudo args missing expected log error <<<"$entry"
  n=$((n + 1))
  if [ "$root" = yes ] && [ "$(id -u)" -ne 0 ]; then echo "skipped, not root: $name"; continue; fi
  bin="$scratch/bin$n"
  fakes "$bin" "$sudo"
  : > "$scratch/log$n"
  chmod 666 "$scratch/log$n"
  conf="$scratch/conf$n/createcluster.conf"
  mkdir -p "$(dirname "$conf")"
  chmod 777 "$(dirname "$conf")"
  run=(env -i PATH="$bin" MISSING="$missing" LOG="$scratch/log$n" VELMORA_CREATECLUSTER_CONF="$conf"
       "$scratch/install-deps.sh" $args)
  if [ "$root" = no ] && [ "$(id -u)" -eq 0 ]; then
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}")
  fi
  status=0
  "${run[@]}" > /dev/null 2> "$scratch/err$n" || status=$?
  [ "$status" = "$expected" ] || fail "$name: exit status $status: $(cat "$scratch/err$n")"
  [ "$(paste -sd, "$scratch/log$n")" = "$log" ] || fail "$name: ran $(paste -sd, "$scratch/log$n")"
  [ -z "$error" ] || grep -qF "$error" "$scratch/err$n" || fail "$name: said $(cat "$scratch/err$n")"
  # A failure tells what to install by hand.
  [ "$status" = 0 ] || grep -qxF "  apt-get update && apt-get install -y $missing" "$scratch/err$n" ||
    fail "$name: said $(cat "$scratch/err$n")"
  # The server's package comes with no cluster of the system's.
  if [ "$missing" = postgresql ]; then
    grep -qx "create_main_cluster = false" "$conf" || fail "$name: $conf does not keep the cluster out"
  else
    [ ! -e "$conf" ] || fail "$name: wrote $conf"
  fi
  echo "ok: $name"
done
