#!/usr/bin/env bash
# What a hostile or absent controller costs: runs the real program (offscreen,
# with the diagnostic log on) against a pseudo-terminal peer that sends
#   noise    random bytes,
#   magic    the frame magic 00 01 00 06 over and over,
#            (both with one complete 10-byte frame every 500 ms, so the link stays up),
#   absent   nothing: the port does not exist (the connection retries),
# for SECONDS each, and prints the program's CPU share of one core, the bytes
# per minute that reached the session log and the diagnostic log, how many bad
# reads the serial channel reported in the whole run (records of vcom.cpp in
# the session log, with the counts of its summary lines) and the program's CPU
# time per report.
#
#   bash scripts/log-flood.sh [build-dir] [seconds]     (defaults: build 60)
#   RATE=11520 bash scripts/log-flood.sh                 (peer bytes/s; 0 = as fast as read)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-60}
rate=${RATE:-0}
kinds=${KINDS:-"noise magic absent"}
program=$build/bin/quorvel-gui
[[ -x $program ]] || { echo "no $program; build the target quorvel-gui first" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed for the peer" >&2; exit 1; }

scratch=$(mktemp -d /tmp/quorvel-log-flood.XXXXXX)
peer_pid=
gui_pid=
cleanup() {
  [[ -n $gui_pid ]] && kill "$gui_pid" 2>/dev/null && wait "$gui_pid" 2>/dev/null || true
  [[ -n $peer_pid ]] && kill "$peer_pid" 2>/dev/null && wait "$peer_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The peer: opens a pseudo-terminal, prints the slave's path, keeps a slave
# descriptor open (no EIO while the program has the port closed) and writes.
cat >"$scratch/peer.py" <<'EOF'
import os, pty, sys, time
kind, rate, path_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
master, slave = pty.openpty()
import tty
tty.setraw(slave)
with open(path_file, "w") as f:
    f.write(os.ttyname(slave) + "\n")
chunk = 256
magic = bytes([0, 1, 0, 6]) * (chunk // 4)
# A complete frame (magic, status type, length 10, nothing else right) every
# 500 ms, alone in its read, holds the reply watchdog off, so the link stays
# up and the flood lasts; without it the link drops after 2 s and stays down.
keepalive = bytes([0, 1, 0, 6, 8, 10, 0, 0, 0, 0])
sent, start, last_keepalive = 0, time.monotonic(), 0.0
while True:
    if time.monotonic() - last_keepalive >= 0.5:
        time.sleep(0.03)
        os.write(master, keepalive)
        time.sleep(0.03)
        last_keepalive = time.monotonic()
    data = os.urandom(chunk) if kind == "noise" else magic
    os.write(master, data)
    sent += len(data)
    if rate > 0:
        ahead = sent / rate - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)
EOF

cpu_ms() {  # user + system time of a process, in ms
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) * 1000 / hz }' "/proc/$1/stat"
}
bytes_of() {  # total size of the files matching a pattern in the work folder
  local total=0 f
  for f in "$work"/$1; do [[ -f $f ]] && total=$((total + $(stat -c %s "$f"))); done
  echo "$total"
}

# Reports of the serial channel a session log stands for: each record once,
# each summary line the records it counts.
reports_of() {
  cat "$1"/logg*.txt | tr -d '\r' | awk -F';' 'NF == 5 && $3 == "vcom.cpp" {
    if (match($5, /^Previous ([0-9]+ records|record) repeated [0-9]+ more time/)) {
      split($5, w, " "); n += (w[2] == "record" ? 1 : w[2]) * w[(w[2] == "record" ? 4 : 5)]
    } else if ($5 ~ /^[0-9]+ more records? from this source line not written/) {
      split($5, w, " "); n += w[1]
    } else n += 1 } END { print n + 0 }'
}

printf '%-8s %8s %14s %14s %10s %10s %12s %14s\n' kind "cpu %" "logg B/min" "debug B/min" "logg files" \
  "debug files" "bad reads" "cpu us/read"
for kind in $kinds; do
  work=$scratch/$kind/work
  export XDG_CONFIG_HOME=$scratch/$kind/config
  mkdir -p "$work" "$XDG_CONFIG_HOME/QuorvelEngineeringAB"
  port=/dev/quorvel-flood-absent
  if [[ $kind != absent ]]; then
    rm -f "$scratch/port"
    python3 "$scratch/peer.py" "$kind" "$rate" "$scratch/port" &
    peer_pid=$!
    for _ in $(seq 100); do [[ -s $scratch/port ]] && break; sleep 0.05; done
    port=$(cat "$scratch/port")
  fi
  printf '[VCom]\nConnection=%s\n' "$port" >"$XDG_CONFIG_HOME/QuorvelEngineeringAB/Quorvel-GUI.ini"

  (cd "$work" && QT_QPA_PLATFORM=offscreen exec "$program" -d >/dev/null 2>&1) &
  gui_pid=$!
  sleep 3  # the first connection attempt is made 2 s after start
  cpu0=$(cpu_ms "$gui_pid"); t0=$(date +%s%N)
  logg0=$(bytes_of 'logg*.txt'); debug0=$(bytes_of 'debuglog*.txt')
  sleep "$seconds"
  cpu1=$(cpu_ms "$gui_pid"); t1=$(date +%s%N)
  logg1=$(bytes_of 'logg*.txt'); debug1=$(bytes_of 'debuglog*.txt')
  cpu_all=$(cpu_ms "$gui_pid")
  kill "$gui_pid"; wait "$gui_pid" 2>/dev/null || true; gui_pid=
  reports=$(reports_of "$work")
  [[ $kind == absent ]] && reports=0  # no bad reads: the retries' records are no such reports
  if [[ -n $peer_pid ]]; then kill "$peer_pid"; wait "$peer_pid" 2>/dev/null || true; peer_pid=; fi

  awk -v k="$kind" -v c0="$cpu0" -v c1="$cpu1" -v t0="$t0" -v t1="$t1" -v l0="$logg0" -v l1="$logg1" \
      -v d0="$debug0" -v d1="$debug1" -v lf="$(ls "$work" | grep -c '^logg')" \
      -v df="$(ls "$work" | grep -c '^debuglog')" -v r="$reports" -v ca="$cpu_all" 'BEGIN {
    ms = (t1 - t0) / 1e6
    printf "%-8s %8.1f %14.0f %14.0f %10d %10d %12s %14s\n", k, 100 * (c1 - c0) / ms, (l1 - l0) * 60000 / ms,
           (d1 - d0) * 60000 / ms, lf, df, (r > 0 ? r : "-"), (r > 0 ? sprintf("%.1f", ca * 1000 / r) : "-") }'
  [[ -n ${KEEP_LOGS:-} ]] && cp -r "$work" "$KEEP_LOGS-$kind"
done
echo "(${seconds} s per kind after a 3 s start; peer rate: $([[ $rate == 0 ]] && echo 'as fast as read' || echo "$rate B/s");" \
     "bytes counted in the files left at the end: pruned rotated files are not counted)"
