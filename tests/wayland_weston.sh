#!/usr/bin/env bash
# The real binary under a Wayland compositor: weston with its headless back end and its desktop
# shell (a panel along the top). The main window asks to be maximized, so it fills the work area
# below the panel; "Help" and back swap the windows; "Exit" ends it; nothing on standard error.
# With SHOTS=folder, weston's screenshooter saves a picture of the screen there.
set -u
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
"$here/../tools/install-deps" weston qt6-wayland imagemagick at-spi2-core gir1.2-atspi-2.0 python3-gi dbus >&2 \
  || { echo "cannot install weston and the AT-SPI packages"; exit 1; }
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
# a configuration folder of its own: the choices a user's program keeps change nothing here
XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config
export XDG_CONFIG_HOME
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
# The Plot window: started with --plot and connected to a pseudo-terminal whose far end sends two
# series ("a=.. b=..") for a few seconds; drawn means pixels of both series' colours on the screen.
plot_dir=$(mktemp -d)
python3 - "$binary" "$plot_dir" <<'PLOT'
import math, os, subprocess, sys, time
binary, folder = sys.argv[1], sys.argv[2]
master, slave = os.openpty()
program = subprocess.Popen([binary, "--connect", "--plot", os.ttyname(slave)],
                           stderr=subprocess.DEVNULL)
time.sleep(2)
for i in range(120):  # six seconds of five lines every 50 ms
    os.write(master, b"".join(b"a=%d b=%d\r\n" % (100 * math.sin(n / 40), 50 * math.cos(n / 40))
                              for n in range(i * 5, i * 5 + 5)))
    time.sleep(0.05)
subprocess.run(["timeout", "20", "weston-screenshooter"], cwd=folder, check=False)
program.terminate()
program.wait(timeout=10)
PLOT
shot=$(ls "$plot_dir"/*.png 2>/dev/null | head -1)
colour_pixels() {  # image colour -> how many of its pixels have about that colour
  convert "$1" -alpha off -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" \
    -colorspace gray -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
if [ -z "$shot" ]; then
  echo "plot: no screenshot"
  fail=1
else
  blue=$(colour_pixels "$shot" '#1f77b4')
  red=$(colour_pixels "$shot" '#d62728')
  if [ "$blue" -ge 400 ] && [ "$red" -ge 400 ]; then
    echo "plot: drawn under Wayland ($blue blue and $red red pixels)"
  else
    echo "plot: $blue blue and $red red pixels on the screen (400 of each wanted)"
    fail=1
  fi
  [ -n "${SHOTS:-}" ] && cp "$shot" "$SHOTS/plot-wayland.png"
fi
rm -rf "$plot_dir"

dbus-run-session -- /usr/bin/python3 "$here/atspi_drive.py" "$binary" help-and-back 2>&1 \
  | grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon'
[ "${PIPESTATUS[0]}" -eq 0 ] || fail=1
exit $fail
