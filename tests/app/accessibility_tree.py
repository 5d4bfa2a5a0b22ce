#!/usr/bin/python3
"""Reads the Orvalis window's accessible tree through AT-SPI and checks what a screen
reader is told: every control by name and description, the targets as buttons that can
be pressed, the slider's value as the scan, and the graph area described by the header
text, also after the slider is moved through its accessible value.

Usage: accessibility_tree.py HEADER_AT_SCAN_3 HEADER_AT_SCAN_5
(orvalis-render's header text of the same drop at scans 3 and 5: the whole graph area's,
of which the window's lists the strips in view.)
"""
import sys
import time

import pyatspi

PATIENCE = 60  # seconds: a hang guard for a loaded machine, not a speed goal


def wait_for(what, probe):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"accessibility: timed out waiting for {what}")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Orvalis":
            return app
    return None


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def find(app, role, name):
    for node in nodes(app):
        if node.getRoleName() == role and node.name == name:
            return node
    sys.exit(f"accessibility: no {role} named {name!r}; the tree holds "
             + "; ".join(f"{n.getRoleName()} {n.name!r}" for n in nodes(app)))


def shows(description, header):
    """True when description is the header of the strips in view: its first lines."""
    lines = description.split("\n")
    return len(lines) >= 2 and header.split("\n")[:len(lines)] == lines


def expect(what, got, wanted):
    if got != wanted:
        sys.exit(f"accessibility: {what} is {got!r}, not {wanted!r}")


def main():
    header3 = open(sys.argv[1]).read().rstrip("\n")
    header5 = open(sys.argv[2]).read().rstrip("\n")
    app = wait_for("the application Orvalis on the accessibility bus", application)
    graph = wait_for("the graph area described by the header",
                     lambda: next((n for n in nodes(app) if n.name == "Strip graphs"
                                   and shows(n.description, header3)), None))

    for caption in ("Range A", "Range B", "Mixed Range"):
        target = find(app, "push button", caption)
        if caption not in target.description or "Enter or Space" not in target.description:
            sys.exit(f"accessibility: target {caption!r} is described as {target.description!r}")
        action = target.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            sys.exit(f"accessibility: target {caption!r} offers {names}, not Press")
        notes = find(app, "text", f"Notes for {caption}")
        if caption not in notes.description:
            sys.exit(f"accessibility: notes of {caption!r} are described as {notes.description!r}")

    slider = find(app, "slider", "Scan")
    if not slider.description:
        sys.exit("accessibility: the slider has no description")
    value = slider.queryValue()
    expect("the slider's value", value.currentValue, 3.0)
    expect("the scan label's description", find(app, "label", "Scan and strips").description,
           graph.description)

    value.currentValue = 5
    wait_for("the graph area described by the header of scan 5",
             lambda: shows(graph.description, header5))
    expect("the slider's value after the move", value.currentValue, 5.0)
    print("accessibility: targets, notes, slider, scan label and graph area as a screen "
          "reader sees them")


if __name__ == "__main__":
    main()
