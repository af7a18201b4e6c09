#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a bounded fuzzing
# run of the request path, the suites of the threaded components under
# ThreadSanitizer, the whole suite once in an optimised build, the service
# tried from a page in headless Chromium, then the whole suite once more
# under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_suite() {
  local name=$1
  shift
  echo "=== ${name} build ==="
  cmake -S . -B "build/${name}" -G Ninja "$@" >/dev/null
  cmake --build "build/${name}" -j "${jobs}"
  ctest --test-dir "build/${name}" --output-on-failure -j "${jobs}" \
    --timeout 300
}

echo "=== fuzz build ==="
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDOREL_FUZZ=ON \
  -DDOREL_SANITIZE=address,undefined >/dev/null
cmake --build build/fuzz -j "${jobs}" --target request_fuzz \
  softkey_request_fuzz
ctest --test-dir build/fuzz -L fuzz --output-on-failure

echo "=== thread build ==="
cmake -S . -B build/thread -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOREL_SANITIZE=thread >/dev/null
cmake --build build/thread -j "${jobs}" --target softkey_tests \
  softkey_crypto_tests gateway_tests platform_tests devmon_window_tests \
  devmon_launch_tests devmon_integration_tests \
  devmon_autorun_integration_tests \
  service_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/thread --output-on-failure -j "${jobs}" \
  --timeout 300 -L threaded

run_suite release -DCMAKE_BUILD_TYPE=Release

echo "=== e2e: a page in headless Chromium against the release build ==="
bash tests/e2e/run.sh

run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOREL_SANITIZE=address,undefined
