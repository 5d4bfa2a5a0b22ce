#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that exactly the application's
# files land there, in the places the desktop looks, and that each passes the check
# its ecosystem uses: desktop-file-validate, appstreamcli, man, the icon's sizes.
set -euo pipefail

build=${1:?usage: install_tree.sh BUILD_DIR}
id=org.orvalis.Orvalis
sizes=(16 24 32 48 64 128 256)
for tool in desktop-file-validate appstreamcli identify man; do
  command -v $tool >/dev/null || { echo "$tool not installed: skipped"; exit 77; }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install: $*" >&2; exit 1; }

expected=(
  bin/orvalis
  bin/orvalis-render
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/orvalis.1.gz
  share/man/man1/orvalis-render.1.gz
)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
diff -u --label expected --label installed <(printf '%s\n' "${expected[@]}" | sort) \
  <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) || fail "unexpected files"

desktop=$prefix/share/applications/$id.desktop
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[[ -z $report ]] || fail "desktop-file-validate: $report"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -qx "Exec=orvalis %F" "$desktop" || fail "the desktop entry does not start orvalis %F"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $report"
# Not even a hint; only the pedantic note on the id's capitals, which the id keeps.
if grep -E '^[EWI]:' <<<"$report"; then fail "appstreamcli: $report"; fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $id.desktop"

for size in "${sizes[@]}"; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [[ $got == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $got"
done

for program in orvalis orvalis-render; do
  [[ $(MANPATH=$prefix/share/man man -w $program) == "$prefix/share/man/man1/$program.1.gz" ]] \
    || fail "man does not find the installed page of $program"
done
# Read whole first: grep -q would leave a help text longer than a pipe's buffer unread.
usage=$("$prefix/bin/orvalis-render" --help) || fail "the installed orvalis-render does not run"
grep -q '^Usage: orvalis-render' <<<"$usage" || fail "the installed orvalis-render does not run"
echo "install: ${#expected[@]} files, each where the desktop looks for it"
