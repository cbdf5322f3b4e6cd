#!/usr/bin/env bash
# Builds everything and runs every test suite, the database suites against
# both the embedded SQLite database and a PostgreSQL server started here for
# the run (and stopped at the end). PRESET=asan runs them under
# AddressSanitizer and UndefinedBehaviorSanitizer.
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
# The Windows DLLs under wine, once per CI run: the build is the same
# whatever the preset, so not again under the sanitizers.
if [ "$preset" = default ]; then
  scripts/windows-test.sh
fi
