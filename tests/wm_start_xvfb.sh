#!/usr/bin/env bash
# Starts the real binary under a window manager (openbox) in a real X server of several sizes and
# checks the main window's frame: title bar on screen, the whole frame exactly on the work area,
# and no resizing back and forth once it got there. Then the same after a trip to the help window
# (restored there to its laid-out bounds) and back, and after the work area shrinks (a margin as a
# desktop bar would take).
set -u
binary=$1
for tool in xvfb-run openbox xprop xwininfo xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
done

check_one_size() {
  local size=$1
  xvfb-run -a -s "-screen 0 ${size}x24" bash -s "$binary" <<'SCRIPT'
set -u
binary=$1
unset QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'kill $pid $wm 2>/dev/null; rm -rf "$work"' EXIT
# a configuration folder of its own: the choices a user's program keeps change nothing here
export XDG_CONFIG_HOME=$work/config
sed 's#<margins>#<margins><!--m-->#' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
openbox --config-file "$work/rc.xml" --sm-disable >/dev/null 2>&1 & wm=$!
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$binary" & pid=$!

find_window() {  # the id of the visible top-level window titled $1
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 $pid 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# "x y w h" of the client area on the screen
client_box() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^  Width/{w=$NF} /^  Height/{h=$NF} END{print x, y, w, h}'
}

# Samples the frame for two seconds: it must lie on the work area at the end and, once there,
# never leave it again.
check_frame() {
  local id=$1 what=$2 reached=0 last="" area frame changes=0
  read -r ax ay aw ah < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}')
  area="$ax $ay $aw $ah"
  for _ in $(seq 1 20); do
    sleep 0.1
    read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r x y w h < <(client_box "$id")
    frame="$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
    [ "$frame" != "$last" ] && [ -n "$last" ] && changes=$((changes + 1))
    last=$frame
    if [ "$frame" = "$area" ]; then
      reached=1
    elif [ $reached = 1 ]; then
      echo "$what: frame left the work area again: frame $frame, work area $area"; exit 1
    fi
  done
  if [ $reached = 0 ] || [ "$t" -le 0 ]; then
    echo "$what: frame $frame (title bar $t high), client $x $y $w $h; work area $area"; exit 1
  fi
  echo "$what: frame $frame = work area, title bar $t high"
}

main=$(find_window Serivox) || { echo "no main window"; exit 1; }
check_frame "$main" "start"

# Help and back: the main window's "Help" menu entry, then "Kilépés" in the help window
read -r x y w h < <(client_box "$main")
for hx in 90 100 80 110 70; do
  xdotool mousemove $((x + hx)) $((y + 10)) click 1
  sleep 0.5
  help=$(xdotool search --onlyvisible --name '^HELP$' 2>/dev/null | head -1)
  [ -n "$help" ] && break
done
[ -n "$help" ] || { echo "the help window did not open"; exit 1; }
read -r hx hy hw hh < <(client_box "$help")

# The help window opens maximized; restored (a double click on its title bar) its frame takes the
# laid-out bounds, also after the window manager has put the restored window's frame around it.
xdotool mousemove $((hx + hw / 2)) $((hy > 5 ? hy - 5 : 1)) click --repeat 2 --delay 80 1
sleep 2
read -r l r t b < <(xprop -id "$help" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r hx hy hw hh < <(client_box "$help")
frame="$((hx - l)) $((hy - t)) $((hw + l + r)) $((hh + t + b))"
[ "$frame" = "251 94 604 448" ] || { echo "restored help window: frame $frame"; exit 1; }
echo "restored help window: frame $frame"
xdotool mousemove $((hx + 25)) $((hy + 10)) click 1
main=$(find_window Serivox) || { echo "the main window did not come back"; exit 1; }
check_frame "$main" "after help"

# The work area shrinks: a margin at the top and on the left, as a panel would take.
sed -i 's#<!--m-->#<top>40</top><left>30</left>#' "$work/rc.xml"
openbox --reconfigure
sleep 0.5
check_frame "$main" "smaller work area"
kill -0 $pid 2>/dev/null || { echo "program ended by itself"; exit 1; }
SCRIPT
}

status=0
for size in 1024x768 800x600; do
  echo "screen $size"
  check_one_size "$size" || status=1
done
exit $status
