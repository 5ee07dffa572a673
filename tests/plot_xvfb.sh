#!/usr/bin/env bash
# The real binary in a real X server, connected to a pseudo-terminal: lines of numbers in, the
# Plot window shown, Ctrl+S typed into it, and the CSV saved compared with what was sent.
set -u
binary=$1
for tool in xvfb-run xdotool python3; do
  command -v $tool >/dev/null || { echo "$tool missing"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export work
# a configuration folder of its own: the choices a user's program keeps change nothing here
export XDG_CONFIG_HOME=$work/config
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  unset QT_QPA_PLATFORM
  # the far end of the line: a pseudo-terminal whose device name goes to a file, then waits for
  # the word to send its lines; the CR LF of the first line is cut between two writes
  python3 - "$work" <<"PY" & feeder=$!
import os, sys, time
work = sys.argv[1]
master, slave = os.openpty()
import tty; tty.setraw(slave)
open(work + "/device.tmp", "w").write(os.ttyname(slave))
os.rename(work + "/device.tmp", work + "/device")
while not os.path.exists(work + "/send"):
    time.sleep(0.05)
for piece in [b"T=22.4 V=3.31\r", b"\nT=22.5\njunk line\r", b"V=3.30 5\r\n", b"-1e3,T:+.5,x\n"]:
    os.write(master, piece)
    time.sleep(0.1)
time.sleep(30)
PY
  for _ in $(seq 100); do [ -s "$work/device" ] && break; sleep 0.1; done
  "$0" --connect --plot "$(cat "$work/device")" & pid=$!
  cleanup() { kill $pid $feeder 2>/dev/null; wait $pid 2>/dev/null; }
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^Plot\$" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || { echo "program ended before showing its Plot window"; exit 1; }
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window titled Plot within 10 s"; cleanup; exit 1; }
  touch "$work/send"
  sleep 1.5
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --clearmodifiers ctrl+s
  dialog=
  for _ in $(seq 50); do
    dialog=$(xdotool search --onlyvisible --name "^Save CSV\$" 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || { echo "Ctrl+S showed no Save CSV dialog"; cleanup; exit 1; }
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool type --delay 20 "$work/plot.csv"
  xdotool key Return
  for _ in $(seq 50); do [ -s "$work/plot.csv" ] && break; sleep 0.1; done
  cleanup
  [ -s "$work/plot.csv" ] || { echo "no CSV written"; exit 1; }
  # the values as sent; the times are the arrival times, from 0 and never going back
  expected="T,V,2,1
22.4,3.31,,
22.5,,,
,3.3,5,
0.5,,,-1000"
  values=$(cut -d, -f2- "$work/plot.csv")
  [ "$values" = "$expected" ] || { echo "CSV values differ:"; cat "$work/plot.csv"; exit 1; }
  times=$(cut -d, -f1 "$work/plot.csv")
  [ "$(echo "$times" | head -2 | tail -1)" = 0.000000 ] || { echo "first time not 0"; exit 1; }
  echo "$times" | tail -n +2 | sort -n -c || { echo "times go back: $times"; exit 1; }
  head -1 "$work/plot.csv" | grep -qx "time_s,T,V,2,1" || { echo "wrong header"; exit 1; }
  echo "CSV as sent: $(wc -l < "$work/plot.csv") lines"
' "$binary"
