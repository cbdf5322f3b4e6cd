#!/usr/bin/env bash
# The component as a Windows host meets it, under wine: builds the windows
# preset, registers KORA_HOST.dll and KORA_PLUGINREGDOC.dll with wine's
# regsvr32 in a private wine prefix, and runs the late-bound client
# (tests/windows): a registration the registry refuses leaves nothing; the
# type library read back from the DLL matches the member tables; calls, values
# and bad input through IDispatch; a demo document sent by the batch class to
# the reference WMS (wms-sim, natively on loopback) over the PostgreSQL test
# server through wine's ODBC, with the picking order checked; a
# subcontracting return whose phase codes are looked up with a bound value
# through the host's Command (KORA_HOST.Command), and the same send when no
# Command can be created; then unregistration, after which no key is left.
#
# Needs the default preset built (kora-typelib-idl, kora-wms, wms-sim) and
# the PostgreSQL settings of scripts/postgres-server.sh in the environment
# (test.sh runs it so); installs the toolchain and wine when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native=$root/build/default
out=$root/build/windows

scripts/install-deps.sh --windows
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel 2

export WINEPREFIX=$out/wineprefix WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot -i >/dev/null 2>&1
  wineserver -w
fi
client=$out/late_bound_client.exe
component="$(winepath -w "$out/KORA_PLUGINREGDOC.dll")"
host="$(winepath -w "$out/KORA_HOST.dll")"

work="$(mktemp -d)"
wms_pid=""
cleanup() {
  [ -n "$wms_pid" ] && kill "$wms_pid" 2>/dev/null || true
  if [ -n "${database:-}" ]; then
    PGPASSWORD="$pg_password" psql -q -h 127.0.0.1 -p "$pg_port" -U postgres -c "DROP DATABASE IF EXISTS $database" \
      >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "windows-test: $*"; }

# Keys a registration leaves, by what it registers.
keys=(
  'HKCR\KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOC' 'HKCR\KORA_PLUGINREGDOC.CLSWM_PLUGINREGDOCDAL'
  'HKCR\KORA_PLUGINREGDOC.CLSWM_REGDOCDADB' 'HKCR\CLSID\{6C1B2E4A-3F0D-4B8E-9A51-2D7C4E8F1A11}'
  'HKCR\CLSID\{6C1B2E4A-3F0D-4B8E-9A51-2D7C4E8F1A12}' 'HKCR\CLSID\{6C1B2E4A-3F0D-4B8E-9A51-2D7C4E8F1A13}'
  'HKCR\TypeLib\{6C1B2E4A-3F0D-4B8E-9A51-2D7C4E8F1A01}' 'HKCR\KORA_HOST.RegDoc' 'HKCR\ZENTA_SrvLog.Cls_SrvLog'
  'HKCR\ZENTA_QRVCRYPT.CLSFW_QRVCRYPT' 'HKCR\KORA_HOST.Connection' 'HKCR\KORA_HOST.Command'
)
key_exists() { wine reg query "$1" >/dev/null 2>&1; }

# A run cut short earlier may have left a registration: start from none.
wine regsvr32 /s /u "$component" >/dev/null 2>&1 || true
wine regsvr32 /s /u "$host" >/dev/null 2>&1 || true

step "a refused registration leaves nothing"
wine "$client" refused "$component"

step "registering"
wine regsvr32 /s "$host"
wine regsvr32 /s "$component"
for key in "${keys[@]}"; do key_exists "$key" || { echo "windows-test: $key was not registered" >&2; exit 1; }; done
threading="$(wine reg query 'HKCR\CLSID\{6C1B2E4A-3F0D-4B8E-9A51-2D7C4E8F1A11}\InprocServer32' /v ThreadingModel)"
grep -q 'Apartment' <<<"$threading" || { echo "windows-test: ThreadingModel is not Apartment: $threading" >&2; exit 1; }

step "the type library read back matches the member tables"
wine "$client" typelib "$component" "$(winepath -w "$work/typelib.txt")"
diff -u "$out/KORA_PLUGINREGDOC.members.txt" <(tr -d '\r' <"$work/typelib.txt")

step "calls, values and bad input"
wine "$client" calls

step "a demo document sent through the batch class"
: "${KORA_TEST_POSTGRES:?the settings of the PostgreSQL test server (scripts/postgres-server.sh)}"
pg_port="$(sed -n 's/.*Port=\([0-9]*\).*/\1/p' <<<"$KORA_TEST_POSTGRES")"
pg_password="$KORA_TEST_POSTGRES_PASSWORD"
database="kora_windows_$$"
PGPASSWORD="$pg_password" psql -q -h 127.0.0.1 -p "$pg_port" -U postgres -c "CREATE DATABASE $database" >/dev/null
db="$KORA_TEST_POSTGRES;Database=$database"
export KORA_DB_PASSWORD="$pg_password"
"$native/kora-wms" init-db --db "$db" --demo >/dev/null

# The WMS password and the key that enciphers it are made for this run.
wms_password="$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
export KORA_QRVCRYPT_KEY="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')"
KORA_WMSSIM_PASSWORD="$wms_password" "$native/wms-sim" --port 0 --user kora >"$work/wms-sim.out" 2>&1 &
wms_pid=$!
for _ in $(seq 100); do grep -q 'listening on' "$work/wms-sim.out" && break; sleep 0.1; done
wms_address="$(sed -n 's/.*listening on \([^ ]*\).*/\1/p' "$work/wms-sim.out")"
wms_url="http://$wms_address"
[ -n "$wms_address" ] || { echo "windows-test: wms-sim did not start" >&2; cat "$work/wms-sim.out" >&2; exit 1; }
printf '%s\n' "$wms_password" |
  "$native/kora-wms" --db "$db" config set --company 1 --base-url "$wms_url" --user kora --password-stdin >/dev/null

# Sends demo document $1 of company 1 as its send number $2 through the
# batch class, and checks its picking order.
send_document() {
  local code
  code="$(PGPASSWORD="$pg_password" psql -qtA -h 127.0.0.1 -p "$pg_port" -U postgres -d "$database" \
    -c "SELECT DO11_DOCUM_MG36 FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = 1 AND DO11_NUMREG_CO99 = $1")"
  KORA_WIN_CONNECTION="$db;PWD=$pg_password" KORA_WIN_COMPANY=1 KORA_WIN_NUMREG="$1" KORA_WIN_SEND_NUMBER="$2" \
    KORA_WIN_DOCUMENT_CODE="$code" wine "$client" send
}
# The state and the body rows' phase codes of the process the WMS holds for
# master key $1, as one line of JSON (the account goes on stdin, not on the
# command line).
wms_phases() {
  curl -sf --config - "$wms_url/admin/state" <<<"user = \"kora:$wms_password\"" |
    jq -c --arg key "$1" '[.Processes[] | select(.MasterKey == $key) |
      {State, PhaseCodes: [.BodyCalls[] | (if type == "array" then . else .Rows end)[] | .PhaseCode]}]'
}
expect_phases() {
  local seen
  seen="$(wms_phases "$1")"
  [ "$seen" = "$2" ] || { echo "windows-test: the WMS holds $seen for $1, expected $2" >&2; exit 1; }
}

# Statements with bound values run through the host's Command: under wine,
# the reference host's (real ADO's needs SQL Server).
export KORA_ADO_COMMAND_PROGID=KORA_HOST.Command
send_document 1000001 1

step "a subcontracting return carries its phase codes, looked up through the host's Command"
send_document 1000005 1
# Row 1 is at phase sequence 30 of 40; row 2 at the last one of its cycle.
expect_phases '1000005|1|1' '[{"State":"confirmed","PhaseCodes":[530,-1]}]'

step "without a Command to create, the lookup logs its failure and the rows go whole, without phase codes"
log="$work/srvlog.log"
KORA_ADO_COMMAND_PROGID=KORA_HOST.NoSuchCommand KORA_SRVLOG_FILE="$(winepath -w "$log")" KORA_SRVLOG_LEVEL=Debug \
  send_document 1000005 2
expect_phases '1000005|1|2' '[{"State":"confirmed","PhaseCodes":[-1,-1]}]'
failures="$(grep -c $'\tDebug\t[^\t]*\tPhaseCodeMaxGet\tActiveX component can.t create object: KORA_HOST.NoSuchCommand' "$log" || true)"
[ "$failures" = 2 ] || { echo "windows-test: $failures failed lookups logged, expected one per row:" >&2; cat "$log" >&2; exit 1; }
if grep -q $'\tError\t' "$log"; then echo "windows-test: the send logged an error:" >&2; cat "$log" >&2; exit 1; fi

step "unregistering"
wine regsvr32 /s /u "$component"
wine regsvr32 /s /u "$host"
for key in "${keys[@]}"; do
  if key_exists "$key"; then echo "windows-test: $key is left after unregistration" >&2; exit 1; fi
done
step "passed"
