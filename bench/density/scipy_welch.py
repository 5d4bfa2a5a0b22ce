#!/usr/bin/python3
"""scipy.signal.welch over the spectrum benchmark's samples, timed in process.

Arguments: a file of CHANNELS x SAMPLES little-endian uint16 samples, channel after
channel, CHANNELS, SAMPLES, SEGMENT, RUNS. The samples are in float64 numpy arrays
before the clock starts; prints each run's seconds, a line each."""
import sys
import time

import numpy as np
from scipy.signal import welch


def main():
    path, channels, samples, segment, runs = sys.argv[1], *map(int, sys.argv[2:6])
    raw = np.fromfile(path, dtype="<u2").reshape(channels, samples)
    data = [raw[c].astype(np.float64) for c in range(channels)]
    for _ in range(runs):
        start = time.perf_counter()
        for x in data:
            welch(x, 1.0, window="hann", nperseg=segment, noverlap=segment // 2,
                  detrend="constant", scaling="density")
        print(repr(time.perf_counter() - start), flush=True)


if __name__ == "__main__":
    main()
