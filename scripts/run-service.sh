#!/usr/bin/env bash
# Runs the service in the foreground, as a page would find it: builds what
# is missing (Release), makes a machine root with one plugged software key
# "key1" of factory settings, registers the service there, and hands over
# to the service-manager stand-in. Ctrl-C (or SIGTERM) stops the service;
# the exit status is 0 when it stopped cleanly.
#
#   scripts/run-service.sh
#
# DOREL_MACHINE_ROOT: the machine root to use (default: a fresh temporary
# folder). DOREL_BUILD_DIR: the build folder (default: build/release).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${DOREL_BUILD_DIR:-$repo/build/release}

# The registry hive, like the one it stands in for, takes writes from the
# administrator alone.
if [[ $(id -u) -ne 0 ]]; then
  echo "run-service.sh: the service runs as root: sudo $0" >&2
  exit 1
fi

# The build talks on standard error, so that standard output holds the
# lines of this script, the manager and the service alone.
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$build" -j "$(($(nproc) < 8 ? $(nproc) : 8))" \
  --target dorel-websocket-service interpreter-stand-in dorel-key \
  dorel-service-manager >&2

service=$build/service-workdir/dorel-websocket-service
key=$build/tools/dorel-key
manager=$build/tools/dorel-service-manager

if [[ -z ${DOREL_MACHINE_ROOT:-} ]]; then
  DOREL_MACHINE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/dorel-machine.XXXXXX")
fi
export DOREL_MACHINE_ROOT
echo "machine root: $DOREL_MACHINE_ROOT"

# A machine root used before keeps its key and its state.
if [[ ! -e $DOREL_MACHINE_ROOT/keys/key1.key ]]; then
  "$key" create key1 >/dev/null
fi
if ! "$key" list | grep -Eq '^key1 +plugged'; then
  "$key" plug key1 >/dev/null
fi
"$manager" register >/dev/null

cat <<TEXT
Software key "key1" is plugged in (user password 12345678, admin password
admin123, 10 attempts each). Pages reach the service at ws://127.0.0.1:8189/.
To pull the key out and plug it in again, from another terminal, as root:
  DOREL_MACHINE_ROOT=$DOREL_MACHINE_ROOT $key pull key1
  DOREL_MACHINE_ROOT=$DOREL_MACHINE_ROOT $key plug key1
Press Ctrl-C to stop the service.
TEXT

exec "$manager" run "$service"
