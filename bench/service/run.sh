#!/usr/bin/env bash
# The gateway's throughput through the service's own executable: the
# service runs under the service-manager stand-in with a fresh machine root
# and its console going to a file; the load client compares it with the
# bare echo endpoint on 8190 (bench/gateway). Then the start and stop
# figures. Needs root and port 8189: run it in a namespace of its own,
#   unshare -n bash -c 'ip link set lo up; bench/service/run.sh'
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build/release}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target dorel-websocket-service dorel-service-manager \
  gateway_echo_endpoint gateway_load service_lifecycle_bench >/dev/null

# A server already on a port would be measured in place of ours.
for port in 8189 8190; do
  if (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "$0: port $port is taken" >&2
    exit 1
  fi
done

work=$(mktemp -d)
export DOREL_MACHINE_ROOT=$work/root
pids=()
cleanup() {
  exec 3>&- || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/dorel-service-manager" register >/dev/null
"$build/tools/dorel-service-manager" run \
  "$build/service-workdir/dorel-websocket-service" >"$work/console.txt" \
  2>"$work/service.err" &
manager=$!
pids+=("$manager")
mkfifo "$work/stop"
"$build/bench/gateway/gateway_echo_endpoint" 8190 <"$work/stop" \
  2>"$work/echo.err" &
pids+=($!)
exec 3>"$work/stop"

for port in 8189 8190; do
  for _ in $(seq 200); do
    if (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    sleep 0.05
  done
done

"$build/bench/gateway/gateway_load" 8190
kill -INT "$manager"
wait "$manager"
exec 3>&-
echo "service console: $(wc -c <"$work/console.txt") bytes written to a file"
grep "dorel-service-manager:" "$work/console.txt" | tail -4

"$build/bench/service/service_lifecycle_bench"
