#!/usr/bin/env bash
# Starts the viewer on a virtual X server with the README's command line (the sine
# example in Range A, the mixed example in Mixed Range, scan 2, following), checks that
# its window appears at its designed size with the drop targets drawn and the strips of
# both series shown, takes a screenshot (smoke.png in the working folder) and closes the
# window through SIGTERM, which the program answers by closing its window as the close
# button does.
set -euo pipefail

bin=${1:?usage: smoke.sh path/to/orvalis}
command -v xvfb-run >/dev/null || { echo "xvfb-run not installed: skipped"; exit 77; }

bin=$(realpath "$bin")
shot=${ORVALIS_SMOKE_SHOT:-$PWD/smoke.png}
export ORVALIS_BIN=$bin ORVALIS_SHOT=$shot
cd "$(dirname "$0")/../.."
unset QT_QPA_PLATFORM

# A random first display number keeps parallel runs from racing for the same one.
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
fail() { echo "smoke: $*" >&2; kill -KILL "$pid" 2>/dev/null || true; exit 1; }

"$ORVALIS_BIN" --follow examples/sine/sine0.txt --mixed examples/mixed/mix0.txt --scan 2 &
pid=$!

for _ in $(seq 1 600); do
  xwininfo -name MainForm >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
  sleep 0.1
done
info=$(xwininfo -name MainForm 2>/dev/null) || fail "no window named MainForm"

field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
width=$(field Width); height=$(field Height)
left=$(field "Absolute upper-left X"); top=$(field "Absolute upper-left Y")
echo "window ${width}x${height} at ${left},${top}"
[[ $width == 804 && $height == 924 ]] || fail "window is ${width}x${height}, not 804x924"

xprop -name MainForm WM_CLASS | grep -q "\"Orvalis\"" || fail "WM_CLASS does not name Orvalis"

colours() { convert "$ORVALIS_SHOT" -crop "$1" +repage -format "%k" info:; }
# Whether the area shows both point colours of a strip, lime and fuchsia.
strips() {
  local seen
  seen=$(convert "$ORVALIS_SHOT" -crop "$1" +repage -format "%c" histogram:info:-)
  grep -qi "#00FF00" <<<"$seen" && grep -qi "#FF00FF" <<<"$seen"
}
# The first strips of Range A and Mixed Range, once the command line has been acted on.
graph=$((top + 129 + 2))
first="256x120+$((left + 2 + 8))+$((graph + 8))"
mixed="256x120+$((left + 2 + 536))+$((graph + 8))"
for _ in $(seq 1 300); do
  import -window root "$ORVALIS_SHOT"
  strips "$first" && strips "$mixed" && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its strips"
  sleep 0.2
done
strips "$first" || fail "no strips of examples/sine in the column of Range A"
strips "$mixed" || fail "no strips of examples/mixed in the column of Mixed Range"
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
'
