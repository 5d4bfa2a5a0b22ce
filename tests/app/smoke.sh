#!/usr/bin/env bash
# Starts the viewer on a virtual X server, checks that its window appears at its
# designed size with the drop targets drawn, takes a screenshot (smoke.png in the
# working folder) and closes the window through SIGTERM, which the program answers
# by closing its window as the close button does.
set -euo pipefail

bin=${1:?usage: smoke.sh path/to/orvalis}
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed: skipped"; exit 77; }

shot=${ORVALIS_SMOKE_SHOT:-$PWD/smoke.png}
export ORVALIS_BIN=$bin ORVALIS_SHOT=$shot
unset QT_QPA_PLATFORM
export ORVALIS_WINDOW_SHOT=${ORVALIS_SMOKE_WINDOW_SHOT:-}

# A random first display number keeps parallel runs from racing for the same one.
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
fail() { echo "smoke: $*" >&2; kill -KILL "$pid" 2>/dev/null || true; exit 1; }

"$ORVALIS_BIN" &
pid=$!

for _ in $(seq 1 600); do
  xwininfo -name MainForm >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
  sleep 0.1
done
info=$(xwininfo -name MainForm 2>/dev/null) || fail "no window named MainForm"
sleep 1

field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
width=$(field Width); height=$(field Height)
left=$(field "Absolute upper-left X"); top=$(field "Absolute upper-left Y")
echo "window ${width}x${height} at ${left},${top}"
[[ $width == 804 && $height == 924 ]] || fail "window is ${width}x${height}, not 804x924"

xprop -name MainForm WM_CLASS | grep -q "\"Orvalis\"" || fail "WM_CLASS does not name Orvalis"
icon=$(xprop -name MainForm _NET_WM_ICON)
grep -q "Icon (48 x 48)" <<<"$icon" || fail "the window has no icon of 48 x 48 pixels"

import -window root "$ORVALIS_SHOT"
colours() { convert "$ORVALIS_SHOT" -crop "$1" +repage -format "%k" info:; }
[[ $(colours 1280x1024+0+0) -gt 4 ]] || fail "the screenshot is blank"
# The window alone, for the metainfo: ORVALIS_SMOKE_WINDOW_SHOT names the file.
if [[ -n $ORVALIS_WINDOW_SHOT ]]; then
  mkdir -p "$(dirname "$ORVALIS_WINDOW_SHOT")"
  convert "$ORVALIS_SHOT" -crop "${width}x${height}+${left}+${top}" +repage "$ORVALIS_WINDOW_SHOT"
fi
for i in 0 1 2; do
  target="256x32+$((left + 12 + 264 * i))+$((top + 16))"
  [[ $(colours "$target") -gt 3 ]] || fail "drop target $i shows no edge and caption"
done

kill -TERM "$pid"
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after SIGTERM"
wait "$pid" || fail "the program ended with status $?"
echo "smoke: window shown and closed cleanly"
'
