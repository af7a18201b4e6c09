#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what is in place: the
# service beside the command interpreter stand-in, the tools, and a unit
# that names them and that systemd-analyze verifies without a word.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in libexec/dorel/dorel-websocket-service libexec/dorel/cmd.exe \
  bin/dorel-service-manager bin/dorel-key; do
  [[ -x $prefix/$program ]] || { echo "missing: $program"; exit 1; }
done
unit=$prefix/lib/systemd/system/dorel-websocket.service
grep -qx "ExecStart=$prefix/libexec/dorel/dorel-websocket-service" "$unit"
grep -qx "WorkingDirectory=$prefix/libexec/dorel" "$unit"
grep -qx "Type=notify" "$unit"
grep -qx "NotifyAccess=main" "$unit"

out=$(systemd-analyze verify "$unit" 2>&1) || { echo "$out"; exit 1; }
if [[ -n $out ]]; then
  echo "$out"
  exit 1
fi
