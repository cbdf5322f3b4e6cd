#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need, when
# they are missing. Needs root (or sudo) only when something must be installed.
set -euo pipefail

# --windows: what the Windows build and its wine test need instead (the
# cross compiler, widl, wine: wine64 the loader and wine the wine, winepath
# and wineboot commands, which --no-install-recommends would leave out; the
# ODBC driver wine's odbc32 reaches, and curl and jq to read what the
# reference WMS received).
if [ "${1:-}" = "--windows" ]; then
  packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine odbc-postgresql postgresql curl jq)
else
packages=(
  cmake ninja-build g++ pkg-config
  libsqlite3-dev sqlite3
  unixodbc-dev odbc-postgresql tdsodbc postgresql
  libcpp-httplib-dev libssl-dev openssl
  nlohmann-json3-dev libspdlog-dev libcli11-dev libtomlplusplus-dev
  prometheus-cpp-dev libsystemd-dev
  dpkg-dev
  chromium chromium-driver python3-selenium
  libgtest-dev libgmock-dev libbenchmark-dev
  util-linux time curl
)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root to install ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
