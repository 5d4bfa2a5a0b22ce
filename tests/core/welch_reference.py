#!/usr/bin/python3
"""The reference the spectrum is held to: scipy.signal.welch over the samples given.

Reads "FS SEGMENT" on the first line of standard input, then one sample a line; writes
each bin's density a line, then "rms" and the square root of the density's integral."""
import sys

import numpy as np
from scipy.signal import welch


def main():
    lines = sys.stdin.read().split()
    fs, segment = float(lines[0]), int(lines[1])
    x = np.array([float(v) for v in lines[2:]], dtype=np.float64)
    _, psd = welch(x, fs, window="hann", nperseg=segment, noverlap=segment // 2,
                   detrend="constant", scaling="density")
    out = [repr(float(p)) for p in psd]
    out.append("rms " + repr(float(np.sqrt(psd.sum() * fs / segment))))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
