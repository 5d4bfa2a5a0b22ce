#!/usr/bin/env bash
# Runs the commands of the README's "Your first three minutes" as written, as a new user
# does: in a fresh copy of the repository (no build folder), on a virtual X server. A
# command that opens the window must show a window named MainForm, which is then closed
# through SIGTERM as its close button would; any other command must succeed. The
# pictures the commands write must be 800-pixel-wide PNGs.
set -euo pipefail

root=${1:?usage: readme-first-minutes.sh path/to/repository}

if [[ ${2:-} != --inside ]]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run not installed: skipped"; exit 77; }
  unset QT_QPA_PLATFORM
  # A random first display number keeps parallel runs from racing for the same one.
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" "$0" "$root" --inside
fi

fail() { echo "first minutes: $*" >&2; exit 1; }

# The first code block of the section, continuation lines joined, comments dropped.
commands=$(awk '
  /^## Your first three minutes/ { section = 1; next }
  section && /^## / { exit }
  section && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }
' "$root/README.md" | sed -e :a -e '/\\$/N; s/\\\n//; ta' | sed 's/[[:space:]]*#.*$//; s/^[[:space:]]*//')
[[ -n $commands ]] || fail "no commands found in the README's first three minutes"

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
(cd "$root" && tar --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - .) |
  tar -xf - -C "$copy"
cd "$copy"

while IFS= read -r command; do
  [[ -z $command ]] && continue
  echo "\$ $command"
  if [[ $command == ./run* ]]; then
    bash -c "$command" &
    pid=$!
    deadline=$((SECONDS + 1500))  # it builds first
    until xwininfo -name MainForm >/dev/null 2>&1; do
      kill -0 "$pid" 2>/dev/null || fail "'$command' ended before showing its window"
      ((SECONDS < deadline)) || { kill -KILL "$pid"; fail "'$command' showed no window"; }
      sleep 0.2
    done
    kill -TERM "$pid"
    wait "$pid" || fail "'$command' ended with status $? after SIGTERM"
  else
    bash -c "$command" || fail "'$command' failed with status $?"
  fi
done <<<"$commands"

for picture in $(grep -o -- '--png [^ ]*' <<<"$commands" | cut -d' ' -f2); do
  [[ -f $picture ]] || fail "no picture $picture written"
  [[ $(identify -format "%m %w" "$picture") == "PNG 800" ]] ||
    fail "$picture is not an 800-pixel-wide PNG"
done
echo "first minutes: every command ran as the README shows"
