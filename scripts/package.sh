#!/usr/bin/env bash
# Builds the Debian package of the default build, unpacks it into a scratch
# folder (never onto this machine) and starts the unpacked kora-wms serve
# against a demo database and the unpacked wms-sim: /healthz, /readyz and
# /metrics answer, a document is sent, and SIGTERM stops it with 0.
# Prints the package's path. KORA_PACKAGE_DIR keeps the scratch folder there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
cmake --preset default -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build --preset default --target kora-wms wms-sim KORA_PLUGINREGDOC KORA_HOST
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/kora-wms_*.deb | head -1)"

scratch="${KORA_PACKAGE_DIR:-$(mktemp -d)}"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${KORA_PACKAGE_DIR:-}" ] || rm -rf "$scratch"
}
trap cleanup EXIT
root="$scratch/root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"
for f in usr/bin/kora-wms usr/bin/wms-sim lib/systemd/system/kora-wms.service etc/kora-wms/serve.toml \
         usr/share/kora-wms/schema/schema.sqlite.sql; do
  [ -e "$root/$f" ] || [ -e "$root/usr/$f" ] || { echo "package.sh: $f is not in the package" >&2; exit 1; }
done
ls "$root"/usr/lib/*/kora-wms/libKORA_PLUGINREGDOC.so >/dev/null
grep -qx /etc/kora-wms/serve.toml "$scratch/control/conffiles"
grep -q '^Depends:.*libc6' "$scratch/control/control"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() {  # url, seconds
  for _ in $(seq 1 $(( $2 * 10 ))); do curl -sf -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "package.sh: $1 did not answer" >&2; return 1
}
work="$scratch/work"
mkdir -p "$work"
export KORA_QRVCRYPT_KEY="$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$work/wms-password"
kora=("$root/usr/bin/kora-wms" --db "$work/erp.sqlite")
"${kora[@]}" init-db --demo >/dev/null
wms_port="$(free_port)"
"$root/usr/bin/wms-sim" --port "$wms_port" --user kora --password-file "$work/wms-password" >"$work/wms.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$wms_port") 2>/dev/null && break; sleep 0.1; done
"${kora[@]}" config set --company 1 --base-url "http://127.0.0.1:$wms_port" --user kora --password-stdin \
  --active yes <"$work/wms-password" >/dev/null
port="$(free_port)"
# The packaged sample settings, with a free port.
sed "s/^http_port = .*/http_port = $port/" "$root/etc/kora-wms/serve.toml" > "$work/serve.toml"
"${kora[@]}" serve --config "$work/serve.toml" --interval 1 >"$work/serve.out" 2>&1 &
serve=$!
pids+=($serve)
wait_for "http://127.0.0.1:$port/healthz" 30
wait_for "http://127.0.0.1:$port/readyz" 30
for _ in $(seq 1 300); do
  grep -q ' sent: picking order' "$work/serve.out" && break
  sleep 0.1
done
metrics="$(curl -sf "http://127.0.0.1:$port/metrics")"
grep -q '^kora_documents_sent_total{company="1"} [1-9]' <<<"$metrics" || {
  echo "package.sh: no document counted as sent" >&2; cat "$work/serve.out" >&2; exit 1; }
kill -TERM "$serve"
code=0
wait "$serve" || code=$?
[ "$code" -eq 0 ] || { echo "package.sh: serve exited $code" >&2; cat "$work/serve.out" >&2; exit 1; }
echo "package.sh: $deb built; unpacked serve answered /healthz, /readyz and /metrics, sent, and stopped with 0"
