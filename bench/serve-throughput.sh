#!/usr/bin/env bash
# Throughput of `kora-wms serve` draining a backlog: 2,000 one-row documents
# of company 1, wms-sim answering after 10 ms, serve with 1, 2, 4 and 8
# workers (`--once`: one look, which sends the whole backlog) on a fresh
# copy of the database each time. Prints documents per second against the
# floor of round trips per document x 10 ms / workers (the round trips are
# counted at the WMS). Traffic goes to 127.0.0.1 only.
# Usage: bench/serve-throughput.sh [build dir] [documents] [worker counts, e.g. "1 2 4 8"]
# Also shows the CPU seconds serve used (user + system): on a machine with
# fewer cores than that needs, the floor cannot be reached.
set -euo pipefail

build=${1:-build/default}
documents=${2:-2000}
worker_counts=${3:-1 2 4 8}
latency=10
work=$(mktemp -d)
sim=""
trap '[ -n "$sim" ] && kill -TERM "$sim" 2>/dev/null; rm -rf "$work"' EXIT
export KORA_WMSSIM_PASSWORD="bench-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
export KORA_QRVCRYPT_KEY="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"

"$build/wms-sim" --port 0 --user kora --latency-ms "$latency" --threads 16 >"$work/sim.txt" 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q listening "$work/sim.txt" 2>/dev/null && break; sleep 0.1; done
url="http://$(sed -n 's/^listening on //p' "$work/sim.txt")"

"$build/kora-wms" --db "$work/base.sqlite" init-db --demo >/dev/null
cipher=$(printf '%s\n' "$KORA_WMSSIM_PASSWORD" | "$build/kora-wms" encrypt-password)
{
  echo "BEGIN;"
  echo "UPDATE WM00_CONFIG SET WM00_WABASEURL = '$url', WM00_WAPASSWORD = '$cipher';"
  echo "DELETE FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = 1;"
  for ((i = 0; i < documents; i++)); do
    n=$((4000001 + i))
    echo "INSERT INTO DO11_DOCTESTATA VALUES (1, $n, 'DDT', 10, 0, 0, 1001, '2026-12-01', 123, '1', 'x', '01', 101, 'REP1');"
    echo "INSERT INTO DO30_DOCCORPO VALUES (1, $n, 1, 10, 0, 'ART-100', 'ROSSO', 'PZ', 'KG', 10, 2.5, '01', 101, NULL);"
  done
  echo "COMMIT;"
} | sqlite3 "$work/base.sqlite"

requests() { curl -s -u "kora:$KORA_WMSSIM_PASSWORD" "$url/admin/counters" | sed -n 's/.*"RequestsTotal":\([0-9]*\).*/\1/p'; }

printf '%-8s %10s %10s %12s %12s %8s %8s\n' workers seconds docs/s trips/doc floor-s ratio cpu-s
for workers in $worker_counts; do
  rm -f "$work"/run.sqlite*
  cp "$work/base.sqlite" "$work/run.sqlite"
  # A fresh WMS for each run: the documents' master keys are the same.
  kill -TERM "$sim"; wait "$sim" 2>/dev/null || true
  "$build/wms-sim" --port 0 --user kora --latency-ms "$latency" --threads 16 >"$work/sim.txt" 2>&1 &
  sim=$!
  for _ in $(seq 100); do grep -q listening "$work/sim.txt" 2>/dev/null && break; sleep 0.1; done
  url="http://$(sed -n 's/^listening on //p' "$work/sim.txt")"
  sqlite3 "$work/run.sqlite" "UPDATE WM00_CONFIG SET WM00_WABASEURL = '$url'"
  before=$(requests || echo 0)
  start=$(date +%s.%N)
  cpu0=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  "$build/kora-wms" --db "$work/run.sqlite" serve --company 1 --workers "$workers" --once >"$work/serve-$workers.txt"
  end=$(date +%s.%N)
  cpu1=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  cpu=$(awk -v a="$cpu0" -v b="$cpu1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", (b - a) / hz }')
  after=$(requests || echo 0)
  sent=$(sqlite3 "$work/run.sqlite" "SELECT COUNT(*) FROM WM10_ORDPREL WHERE WM10_INDSTATO = 2")
  [ "$sent" -eq "$documents" ] || { echo "only $sent of $documents sent with $workers workers" >&2; tail -5 "$work/serve-$workers.txt" >&2; exit 1; }
  awk -v w="$workers" -v s="$start" -v e="$end" -v n="$documents" -v b="$before" -v a="$after" -v l="$latency" -v c="$cpu" 'BEGIN {
    t = e - s; trips = (a > b) ? (a - b) / n : 3; floor = n * trips * l / 1000 / w;
    printf "%-8d %10.2f %10.1f %12.2f %12.2f %8.2f %8s\n", w, t, n / t, trips, floor, t / floor, c }'
done
