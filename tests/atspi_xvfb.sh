#!/usr/bin/env bash
# The real binary driven over AT-SPI under Xvfb, as a screen reader drives it: every control named,
# the connection switch pressed (on a pseudo-terminal) and read back, "Help" and back, "Exit".
set -u
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
"$here/../tools/install-deps" at-spi2-core gir1.2-atspi-2.0 python3-gi dbus xdotool xclip >&2 \
  || { echo "cannot install the AT-SPI packages"; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 1; }
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
# a configuration folder of its own: the choices a user's program keeps change nothing here
XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
unset QT_QPA_PLATFORM
fail=0
for scenario in controls help-and-back find times send-file; do
  xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- \
    /usr/bin/python3 "$here/atspi_drive.py" "$binary" "$scenario" 2>&1 \
    | grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon' -e 'list item'
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail=1
done
exit $fail
