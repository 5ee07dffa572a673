#!/usr/bin/env bash
# Starts the real binary in a real X server, waits for its main window, and ends it.
set -u
binary=$1
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 1; }
# a configuration folder of its own: the choices a user's program keeps change nothing here
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  unset QT_QPA_PLATFORM
  "$0" & pid=$!
  for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Serivox\""; then
      kill -0 $pid 2>/dev/null || { echo "program ended by itself"; exit 1; }
      xwininfo -root -tree | grep "\"Serivox\"" | head -1
      kill $pid; wait $pid 2>/dev/null
      exit 0
    fi
    kill -0 $pid 2>/dev/null || { echo "program ended before showing its window"; exit 1; }
    sleep 0.1
  done
  echo "no window titled Serivox within 10 s"; kill $pid; exit 1
' "$binary"
