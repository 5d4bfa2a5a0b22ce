#!/usr/bin/env bash
# Starts the viewer on virtual X servers, as a user meets it.
# On a 1280x1024 screen: the window appears at its designed size with the drop targets
# drawn; a 40-channel series dragged from another program onto "Range A" loads, the
# target showing its highlight while the files are over it; the wheel scrolls the graph
# area down to its last strip and sideways to the third column, and the view then shows
# exactly the bottom right corner of orvalis-render's picture of the same series.
# On a 1366x768 screen: the window opens wholly inside the screen.
# On a 1366x768 screen under openbox, which frames it with a title bar: the whole frame
# lies inside the screen, centred, and with strips taller than the view the horizontal
# scroll bar shows the graph area's columns that the vertical one hides.
# Started with the README's command line (the sine example in Range A, the mixed one in
# Mixed Range, scan 2, following), from the repository's folder: both series' strips show.
# Each window is closed through SIGTERM, which the program answers by closing its
# window as the close button does. Screenshots land in the working folder
# (smoke.png, smoke-scrolled.png, smoke-small.png, smoke-framed.png, smoke-command.png).
set -euo pipefail

usage="usage: smoke.sh path/to/orvalis path/to/orvalis-render path/to/orvalis_drag_source"

if [[ ${1:-} != --session ]]; then
  export ORVALIS_BIN=${1:?$usage} ORVALIS_RENDER=${2:?$usage} ORVALIS_DRAG_SOURCE=${3:?$usage}
  for tool in xvfb-run xdotool openbox /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "$tool not installed: skipped"; exit 77; }
  done
  /usr/bin/python3 -c "import numpy" 2>/dev/null || { echo "numpy not installed: skipped"; exit 77; }
  export ORVALIS_SHOTS=${ORVALIS_SMOKE_SHOTS:-$PWD}
  export ORVALIS_WINDOW_SHOT=${ORVALIS_SMOKE_WINDOW_SHOT:-}
  unset QT_QPA_PLATFORM QT_SCALE_FACTOR
  # A random first display number keeps parallel runs from racing for the same one; a
  # server that cannot be reached (another run took its number after all) is given up
  # for a new one, at most three times.
  for session in 1280x1024:designed 1366x768:small 1366x768:framed 1280x1024:command; do
    for attempt in 1 2 3; do
      status=0
      # -noreset: the probe below must not leave the server resetting as the program connects.
      xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 ${session%%:*}x24 -noreset" \
        "$0" --session "${session#*:}" || status=$?
      ((status == 75)) || break
    done
    ((status == 0)) || exit "$status"
  done
  echo "smoke: every session passed"
  exit 0
fi

session=$2
work=$(mktemp -d)
pid=""
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")

fail() {
  echo "smoke ($session): $*" >&2
  [[ -s $work/frame.txt ]] && echo "smoke ($session): last seen: $(cat "$work/frame.txt")" >&2
  [[ -f $work/now.png ]] && cp "$work/now.png" "$ORVALIS_SHOTS/smoke-failed.png"
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  exit 1
}

# Runs "$@" every tenth of a second until it succeeds; fails after a minute.
wait_for() {
  local what=$1 deadline=$((SECONDS + 60)); shift
  until "$@" >/dev/null 2>&1; do
    [[ -n $pid ]] && { kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $what"; }
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.1
  done
}

deadline=$((SECONDS + 20))
until xdpyinfo >/dev/null 2>&1; do
  ((SECONDS < deadline)) || { echo "smoke ($session): no X server on $DISPLAY, trying another" >&2; exit 75; }
  sleep 0.2
done

shoot() { import -window root "$1"; }
colours() { convert "$1" -crop "$2" +repage -format "%k" info:; }
pixel() { convert "$1" -crop "1x1+$2+$3" +repage -format "%[hex:p{0,0}]" info:; }

start_window() {
  "$ORVALIS_BIN" "$@" &
  pid=$!
  wait_for "a window named MainForm" xwininfo -name MainForm
  local info
  info=$(xwininfo -name MainForm) || fail "no window named MainForm"
  field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
  width=$(field Width); height=$(field Height)
  left=$(field "Absolute upper-left X"); top=$(field "Absolute upper-left Y")
  echo "window ${width}x${height} at ${left},${top}"
}

targets_drawn() {
  shoot "$work/now.png"
  for i in 0 1 2; do
    [[ $(colours "$work/now.png" "256x32+$((left + 12 + 264 * i))+$((top + 16))") -gt 3 ]] || return 1
  done
}

close_window() {
  kill -TERM "$pid"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after SIGTERM"
  wait "$pid" || fail "the program ended with status $?"
  pid=""
}

if [[ $session == command ]]; then
  # Whether the first strips of range $1 show both point colours, lime and fuchsia.
  strips_of() {
    convert "$work/now.png" -crop "256x120+$((left + 2 + 8 + 264 * $1))+$((top + 131 + 8))" \
      +repage -format %c histogram:info: >"$work/colours.txt"
    grep -qi "#00FF00" "$work/colours.txt" && grep -qi "#FF00FF" "$work/colours.txt"
  }
  both_shown() { shoot "$work/now.png"; strips_of 0 && strips_of 2; }
  cd "$here/../.."
  start_window --follow examples/sine/sine0.txt --mixed examples/mixed/mix0.txt --scan 2
  wait_for "the strips of both series" both_shown
  cp "$work/now.png" "$ORVALIS_SHOTS/smoke-command.png"
  close_window
  echo "smoke ($session): both series of the command line shown, closed cleanly"
  exit 0
fi

if [[ $session == framed ]]; then
  # The startup command runs once openbox manages new windows: the root's WM check
  # comes earlier, and a window mapped in between was seen never to be framed.
  openbox --startup "touch $work/openbox.ready" >/dev/null 2>&1 &
  wm=$!
  trap 'kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
  wait_for "openbox to manage the screen" test -e "$work/openbox.ready"
  /usr/bin/python3 - "$work" <<'PY'
import sys
for c in range(10):
    with open(f"{sys.argv[1]}/tall{c}.txt", "w") as f:
        f.writelines(f"{100 + (i * 7 + c * 3) % 101}\n" for i in range(600))
with open(f"{sys.argv[1]}/mix0.txt", "w") as f:
    f.writelines(f"{(i * 13) % 61}\n" for i in range(600))
PY
  start_window --range-a "$work/tall0.txt" --mixed "$work/mix0.txt"
  # The frame as openbox last drew it: left, right, top and bottom extents around the client.
  frame_placed() {
    local info extents
    info=$(xwininfo -name MainForm) || return 1
    extents=$(xprop -name MainForm -notype _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
    [[ -n $extents ]] || return 1
    read -r el er et eb <<<"$extents"
    field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
    width=$(field Width); height=$(field Height)
    left=$(field "Absolute upper-left X"); top=$(field "Absolute upper-left Y")
    fl=$((left - el)) ft=$((top - et)) fw=$((width + el + er)) fh=$((height + et + eb))
    echo "frame ${fw}x${fh} at ${fl},${ft}" >"$work/frame.txt"
    ((fl >= 0 && ft >= 0 && fl + fw <= 1366 && ft + fh <= 768)) || return 1
    (((1366 - fw) / 2 - fl <= 1 && fl - (1366 - fw) / 2 <= 1)) || return 1
    (((768 - fh) / 2 - ft <= 1 && ft - (768 - fh) / 2 <= 1))
  }
  frame_placed || wait_for "the frame inside the 1366x768 screen, centred" frame_placed
  cat "$work/frame.txt"
  # The bottom rows of the graph area, above its 2-pixel border: the horizontal scroll
  # bar's shades, never a strip's black.
  bar_shown() {
    shoot "$work/now.png"
    convert "$work/now.png" -crop "300x10+$((left + 22))+$((top + height - 12))" +repage \
      -format %c histogram:info: >"$work/bar.txt"
    ! grep -qi "#000000" "$work/bar.txt" && (($(wc -l <"$work/bar.txt") >= 6))
  }
  strips_shown() {
    shoot "$work/now.png"
    convert "$work/now.png" -crop "100x50+$((left + 2 + 8 + 50))+$((top + 131 + 8 + 20))" +repage \
      -format %c histogram:info: | grep -qi "#000000"
  }
  wait_for "the strips" strips_shown
  bar_shown || fail "no horizontal scroll bar at the bottom of the graph area: $(head -3 "$work/bar.txt")"
  cp "$work/now.png" "$ORVALIS_SHOTS/smoke-framed.png"
  close_window
  echo "smoke ($session): frame inside the screen and centred, scroll bar shown, closed cleanly"
  exit 0
fi

if [[ $session == small ]]; then
  start_window
  wait_for "the drop targets drawn" targets_drawn
  shoot "$ORVALIS_SHOTS/smoke-small.png"
  ((left >= 0 && top >= 0 && left + width <= 1366 && top + height <= 768)) ||
    fail "window ${width}x${height} at ${left},${top} leaves the 1366x768 screen"
  close_window
  echo "smoke ($session): window inside the screen, closed cleanly"
  exit 0
fi

start_window
[[ $width == 804 && $height == 924 ]] || fail "window is ${width}x${height}, not 804x924"
xprop -name MainForm WM_CLASS | grep -q "\"Orvalis\"" || fail "WM_CLASS does not name Orvalis"
icon=$(xprop -name MainForm _NET_WM_ICON)
grep -q "Icon (48 x 48)" <<<"$icon" || fail "the window has no icon of 48 x 48 pixels"
wait_for "the drop targets drawn" targets_drawn
shoot "$ORVALIS_SHOTS/smoke.png"
[[ $(colours "$ORVALIS_SHOTS/smoke.png" 1280x1024+0+0) -gt 4 ]] || fail "the screenshot is blank"
# The window alone, for the metainfo: ORVALIS_SMOKE_WINDOW_SHOT names the file.
if [[ -n $ORVALIS_WINDOW_SHOT ]]; then
  mkdir -p "$(dirname "$ORVALIS_WINDOW_SHOT")"
  convert "$ORVALIS_SHOTS/smoke.png" -crop "${width}x${height}+${left}+${top}" +repage \
    "$ORVALIS_WINDOW_SHOT"
fi

# 40 channels of 600 samples from 100 to 200 (strips of span 100) and 3 of span 60.
/usr/bin/python3 - "$work" <<'PY'
import sys
for c in range(40):
    with open(f"{sys.argv[1]}/long{c}.txt", "w") as f:
        f.writelines(f"{100 + (i * 7 + c * 3) % 101}\n" for i in range(600))
for c in range(3):
    with open(f"{sys.argv[1]}/mix{c}.txt", "w") as f:
        f.writelines(f"{(i * 13 + c) % 61}\n" for i in range(600))
PY
"$ORVALIS_RENDER" --range-a "$work/long0.txt" --mixed "$work/mix0.txt" \
  --png "$work/expected.png" >/dev/null || fail "orvalis-render failed"

# Drags $2 from another program onto drop target $1, as from a file manager, and waits
# for its first strip: the target highlights while the files are over it and not after.
drag_onto() {
  local x=$((left + 12 + 264 * $1)) y=$((top + 16))
  local face
  face=$(pixel "$work/now.png" $((x + 6)) $((y + 6)))
  "$ORVALIS_DRAG_SOURCE" "$2" >"$work/drag.out" &
  local drag=$!
  wait_for "the drag source's window" xwininfo -name OrvalisDragSource
  xdotool mousemove 60 60 mousedown 1
  wait_for "the drag to begin" grep -q dragging "$work/drag.out"
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((60 + (x + 128 - 60) * step / 8)) $((60 + (y + 16 - 60) * step / 8))
  done
  highlighted() { shoot "$work/now.png"; [[ $(pixel "$work/now.png" $((x + 6)) $((y + 6))) != "$face" ]]; }
  wait_for "the highlight of target $1" highlighted
  xdotool mouseup 1
  wait_for "the end of the drag" grep -qx "copy\|move\|ignored" "$work/drag.out"
  grep -qx copy "$work/drag.out" || fail "the drop was not taken as a copy: $(tail -1 "$work/drag.out")"
  strip_shown() {
    shoot "$work/now.png"
    convert "$work/now.png" -crop "256x100+$((x - 2))+$((top + 131))" +repage \
      -format %c histogram:info: | grep -qi "#00FF00"
  }
  wait_for "the strips of target $1" strip_shown
  kill "$drag"
  wait "$drag" 2>/dev/null || true
  [[ $(pixel "$work/now.png" $((x + 6)) $((y + 6))) == "$face" ]] ||
    fail "target $1 is still highlighted after the drop"
}
drag_onto 0 "$work/long5.txt"
drag_onto 2 "$work/mix1.txt"

# The wheel down to the last strip and sideways to the right edge of the third column.
xdotool mousemove $((left + 400)) $((top + 500)) click --repeat 40 --delay 20 5
xdotool click --repeat 10 --delay 20 7
view_matches() {
  shoot "$work/now.png"
  /usr/bin/python3 "$here/smoke_view.py" "$work/now.png" "$work/expected.png" "$left" "$top" 40 \
    >"$work/view.out" 2>&1
}
view_matches || wait_for "the view at the bottom right: $(cat "$work/view.out")" view_matches
cat "$work/view.out"
cp "$work/now.png" "$ORVALIS_SHOTS/smoke-scrolled.png"

close_window
echo "smoke ($session): series dropped, last strip and third column shown, closed cleanly"
