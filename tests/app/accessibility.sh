#!/usr/bin/env bash
# What a screen reader sees of the window, through AT-SPI: the viewer runs on a virtual
# X server with its own session bus, and accessibility_tree.py reads its accessible tree
# as an assistive tool does (names, descriptions, roles, the slider's value) and moves the
# slider through it.
set -euo pipefail

usage="usage: accessibility.sh path/to/orvalis path/to/orvalis-render"

if [[ ${1:-} != --session ]]; then
  export ORVALIS_BIN=${1:?$usage} ORVALIS_RENDER=${2:?$usage}
  for tool in dbus-run-session xvfb-run /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "$tool not installed: skipped"; exit 77; }
  done
  /usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "pyatspi not installed: skipped"; exit 77; }
  unset QT_QPA_PLATFORM QT_SCALE_FACTOR
  # A random first display number keeps parallel runs from racing for the same one.
  exec dbus-run-session -- xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" \
    "$0" --session
fi

here=$(cd "$(dirname "$0")" && pwd)
series=$here/../../examples/mixed/mix0.txt
header=$(mktemp)
trap 'rm -f "$header"; [[ -n ${pid:-} ]] && kill "$pid" 2>/dev/null; true' EXIT
"$ORVALIS_RENDER" --mixed "$series" --scan 3 >"$header"
"$ORVALIS_RENDER" --mixed "$series" --scan 5 >"$header.5"

# Qt offers its tree on the accessibility bus only when a tool asks for it or when told.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$ORVALIS_BIN" --mixed "$series" --scan 3 2>/dev/null &
pid=$!
status=0
/usr/bin/python3 "$here/accessibility_tree.py" "$header" "$header.5" || status=$?
rm -f "$header.5"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
exit "$status"
