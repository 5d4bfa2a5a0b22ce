#!/usr/bin/env bash
# Starts the viewer on a virtual X server with the given arguments, checks that its
# window appears at its designed size with the drop targets drawn and, in each column
# that $ORVALIS_SMOKE_STRIPS lists (range numbers 0, 1, 2), strips drawn, takes a
# screenshot (smoke.png in the working folder, or $ORVALIS_SMOKE_SHOT) and closes the
# window through SIGTERM, which the program answers by closing its window as the close
# button does.
set -euo pipefail

bin=${1:?usage: smoke.sh path/to/orvalis [ARGUMENT...]}
shift
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed: skipped"; exit 77; }

shot=${ORVALIS_SMOKE_SHOT:-$PWD/smoke.png}
export ORVALIS_BIN=$bin ORVALIS_SHOT=$shot ORVALIS_STRIPS=${ORVALIS_SMOKE_STRIPS:-}
unset QT_QPA_PLATFORM

# A random first display number keeps parallel runs from racing for the same one; a
# server that cannot be reached (another run took its number after all) is given up
# for a new one, at most three times.
for attempt in 1 2 3; do
status=0
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
fail() { echo "smoke: $*" >&2; kill -KILL "$pid" 2>/dev/null || true; exit 1; }

deadline=$((SECONDS + 20))
until xdpyinfo >/dev/null 2>&1; do
  ((SECONDS < deadline)) || { echo "smoke: no X server on $DISPLAY, trying another" >&2; exit 75; }
  sleep 0.2
done

"$ORVALIS_BIN" "$@" &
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

colours() { convert "$ORVALIS_SHOT" -crop "$1" +repage -format "%k" info:; }
# Whether the first strips of range $1 show both point colours, lime and fuchsia.
strips() {
  local seen
  seen=$(convert "$ORVALIS_SHOT" -crop "256x120+$((left + 2 + 8 + 264 * $1))+$((top + 129 + 2 + 8))" \
    +repage -format "%c" histogram:info:-)
  grep -qi "#00FF00" <<<"$seen" && grep -qi "#FF00FF" <<<"$seen"
}
all_strips() {
  for r in $ORVALIS_STRIPS; do strips "$r" || return 1; done
}
# The arguments are acted on once the window is shown: wait for their strips.
deadline=$((SECONDS + 40))
while ((SECONDS < deadline)); do
  import -window root "$ORVALIS_SHOT"
  all_strips && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its strips"
  sleep 0.2
done
for r in $ORVALIS_STRIPS; do strips "$r" || fail "no strips in the column of range $r"; done
[[ $(colours 1280x1024+0+0) -gt 4 ]] || fail "the screenshot is blank"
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
' smoke "$@" || status=$?
((status == 75)) || exit "$status"
done
exit 1
