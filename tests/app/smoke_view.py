#!/usr/bin/python3
"""Checks a screenshot of the viewer scrolled to the bottom right of its graph area
against orvalis-render's picture of the same drops.

Usage: smoke_view.py SCREENSHOT PICTURE LEFT TOP CHANNELS

LEFT, TOP: the window's client area on the screen. The picture must show CHANNELS
strips in its first column, and the window's view, wherever its scroll bars leave it,
must show exactly the picture's bottom right corner: the last strip and the third
column whole.
"""
import subprocess
import sys

import numpy as np

VIEW_LEFT, VIEW_TOP = 2, 129 + 2  # the graph area's border, below the band
PATCH = 32


def load(path):
    width, height = map(int, subprocess.check_output(["identify", "-format", "%w %h", path]).split())
    raw = subprocess.check_output(["convert", path, "-depth", "8", "rgb:-"])
    return np.frombuffer(raw, np.uint8).reshape(height, width, 3)


def main():
    shot, picture = load(sys.argv[1]), load(sys.argv[2])
    left, top, channels = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    height, width = picture.shape[:2]
    background = picture[0, 0]

    # Column 255 of a strip is black but for one point; the gaps show the background.
    in_strip = np.any(picture[:, 8 + 255] != background, axis=1)
    strips = int(in_strip[0]) + int(np.count_nonzero(in_strip[1:] & ~in_strip[:-1]))
    if strips != channels:
        sys.exit(f"the picture holds {strips} strips, not {channels}")
    last_row = int(np.nonzero(in_strip)[0][-1])

    x0, y0 = left + VIEW_LEFT, top + VIEW_TOP
    corner = shot[y0:y0 + PATCH, x0:x0 + PATCH]
    for view_height in range(400, 800):
        for view_width in range(600, width + 1):
            seen = shot[y0:y0 + view_height, x0:x0 + view_width]
            if seen.shape[:2] != (view_height, view_width):
                continue
            first_row, first_column = height - view_height, width - view_width
            if first_row < 0:
                continue
            if not np.array_equal(corner, picture[first_row:first_row + PATCH,
                                                  first_column:first_column + PATCH]):
                continue
            if not np.array_equal(seen, picture[first_row:, first_column:]):
                continue
            if first_column > 536 or last_row < first_row:
                sys.exit(f"view {view_width}x{view_height} misses the third column or the last strip")
            print(f"view {view_width}x{view_height} shows the picture's rows {first_row}..{height - 1}, "
                  f"columns {first_column}..{width - 1}")
            return
    sys.exit("the view does not show the bottom right corner of the picture")


if __name__ == "__main__":
    main()
