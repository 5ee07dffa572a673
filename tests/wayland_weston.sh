#!/usr/bin/env bash
# The real binary under a Wayland compositor: weston with its headless back end and its desktop
# shell (a panel along the top). The main window asks to be maximized, so it fills the work area
# below the panel; "Help" and back swap the windows; "Exit" ends it; nothing on standard error.
# With SHOTS=folder, weston's screenshooter saves a picture of the screen there.
set -u
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
"$here/../tools/install-deps" weston qt6-wayland at-spi2-core gir1.2-atspi-2.0 python3-gi dbus >&2 \
  || { echo "cannot install weston and the AT-SPI packages"; exit 1; }
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
socket=serivox-$$
weston --backend=headless-backend.so --use-pixman --socket="$socket" --width=1024 --height=768 --debug \
  --idle-time=0 >"$XDG_RUNTIME_DIR/weston.log" 2>&1 &
weston=$!
trap 'kill $weston 2>/dev/null; wait $weston 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not start"; cat "$XDG_RUNTIME_DIR/weston.log"; exit 1; }
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
# the work area: the output less the shell's panel
export WORK_AREA=1024x736

fail=0
if [ -n "${SHOTS:-}" ]; then
  mkdir -p "$SHOTS"
  "$binary" & program=$!
  sleep 3
  (cd "$SHOTS" && timeout 20 weston-screenshooter) || { echo "no screenshot"; fail=1; }
  kill $program; wait $program 2>/dev/null
fi
dbus-run-session -- /usr/bin/python3 "$here/atspi_drive.py" "$binary" help-and-back 2>&1 \
  | grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail=1
exit $fail
