#!/usr/bin/env bash
# Builds the gateway benchmark (Release) and runs it: the gateway on 8189
# with its console going to a file, a bare websocketpp echo endpoint on
# 8190, and the load client against both. Loopback only.
#   bench/gateway/run.sh [build-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench-gateway}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target gateway_bench_server gateway_echo_endpoint \
  gateway_load >/dev/null
bin=$build/bench/gateway

# A server already on a port would be measured in place of ours.
for port in 8189 8190; do
  if (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "$0: port $port is taken" >&2
    exit 1
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&- || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Both servers run until the write end of this pipe closes.
mkfifo "$work/stop"
"$bin/gateway_bench_server" <"$work/stop" >"$work/console.txt" \
  2>"$work/gateway.err" &
pids+=($!)
"$bin/gateway_echo_endpoint" 8190 <"$work/stop" 2>"$work/echo.err" &
pids+=($!)
exec 3>"$work/stop"

# Wait until both listen.
for port in 8189 8190; do
  for _ in $(seq 100); do
    if (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    sleep 0.05
  done
done

"$bin/gateway_load" 8190
exec 3>&-
# One at a time: a wait on several gives the last one's status alone.
for pid in "${pids[@]}"; do wait "$pid"; done
pids=()
echo "gateway console: $(wc -c <"$work/console.txt") bytes written to a file"
