#!/usr/bin/env bash
# Builds everything and runs every test suite, the database suites against
# both the embedded SQLite database and a PostgreSQL server started here for
# the run (and stopped at the end). PRESET=asan runs them under
# AddressSanitizer and UndefinedBehaviorSanitizer. The default preset then
# tries the operator's page in headless Chromium, builds, unpacks and starts
# the Debian package, and runs the Windows DLLs under wine.
#
# Each test carries the label of its kind (tests/CMakeLists.txt): unit,
# process, stress, and unit-engine, process-engine, stress-engine for the
# PostgreSQL cases.
# KORA_TEST_LABELS (a ctest label expression, e.g. 'unit|process') runs only
# those kinds, and KORA_BUILD_TARGETS builds only the targets named instead
# of everything (unit_suites, process_suites, stress_suites: a kind's suites
# and what they run); KORA_HEAVY_STEPS=0
# leaves out the page, the package and the DLLs; KORA_DEPS_INSTALLED=1 skips
# the package check (.ci/run installs once for both passes).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${PRESET:-default}"
labels="${KORA_TEST_LABELS:-}"
[ "${KORA_DEPS_INSTALLED:-0}" = 1 ] || scripts/install-deps.sh
started=$SECONDS
cmake --preset "$preset" >/dev/null
targets=()
for t in ${KORA_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build --preset "$preset" "${targets[@]}"
echo "test.sh: configuring and building $preset took $(( SECONDS - started )) s"

# Assigned first, so that a server that does not start stops the run here.
pg_settings="$(scripts/postgres-server.sh start)"
eval "$pg_settings"
trap 'scripts/postgres-server.sh stop "$KORA_PG_DIR"' EXIT
# A PostgreSQL test that finds no server fails instead of being skipped.
export KORA_REQUIRE_POSTGRES=1
selection=()
[ -z "$labels" ] || selection=(-L "$labels")
postgres_tests="$(ctest --preset "$preset" -N -L engine "${selection[@]}" | sed -n 's/^Total Tests: //p')"
if [ "${postgres_tests:-0}" -eq 0 ]; then
  echo "test.sh: no PostgreSQL tests were found" >&2
  exit 1
fi
started=$SECONDS
# ctest closes with the time each label took ("Label Time Summary").
ctest --preset "$preset" -j2 "${selection[@]}"
echo "test.sh: the $preset tests${labels:+ labelled $labels} took $(( SECONDS - started )) s"
# The heavy steps run once per CI run, with the default preset, not again
# under the sanitizers: the operator page in headless Chromium, the Debian
# package, and the Windows DLLs under wine (their build is the same whatever
# the preset).
if [ "$preset" = default ] && [ "${KORA_HEAVY_STEPS:-1}" = 1 ]; then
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
