#!/usr/bin/env bash
# Builds everything and runs every test suite, the database suites against
# both the embedded SQLite database and a PostgreSQL server started here for
# the run (and stopped at the end). PRESET=asan runs them under
# AddressSanitizer and UndefinedBehaviorSanitizer. The default preset then
# tries the operator's page in headless Chromium and builds, unpacks and
# starts the Debian package; the sanitizer run does not repeat them.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${PRESET:-default}"
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

# Assigned first, so that a server that does not start stops the run here.
pg_settings="$(scripts/postgres-server.sh start)"
eval "$pg_settings"
trap 'scripts/postgres-server.sh stop "$KORA_PG_DIR"' EXIT
# A PostgreSQL test that finds no server fails instead of being skipped.
export KORA_REQUIRE_POSTGRES=1
postgres_tests="$(ctest --preset "$preset" -N -R '/PostgreSQL' | sed -n 's/^Total Tests: //p')"
if [ "${postgres_tests:-0}" -eq 0 ]; then
  echo "test.sh: no PostgreSQL tests were found" >&2
  exit 1
fi
ctest --preset "$preset" -j2
# The heavy steps run once per CI run, with the default preset, not again
# under the sanitizers: the operator page in headless Chromium, the Debian
# package, and the Windows DLLs under wine (their build is the same whatever
# the preset).
if [ "$preset" = default ]; then
  started=$SECONDS
  # The screenshot is the run's artifact (docs/page.png is a copy of one).
  # Debian's Python, which python3-selenium serves (not another one on PATH).
  /usr/bin/python3 tests/browser/page_test.py build/default build/default/page.png
  echo "test.sh: the browser test took $(( SECONDS - started )) s"
  started=$SECONDS
  scripts/package.sh
  echo "test.sh: the package step took $(( SECONDS - started )) s"
  started=$SECONDS
  scripts/windows-test.sh
  echo "test.sh: the Windows step took $(( SECONDS - started )) s"
fi
