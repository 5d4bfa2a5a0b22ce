#!/usr/bin/env python3
"""Writes the example channel series under examples/: the same bytes on every run.

sine/sine0.txt .. sine3.txt   noisy sines, 768 samples (3 scans), CR LF line ends
mixed/mix0.txt .. mix3.txt    2,560 samples (10 scans): x1, x10, x1 and a bip, LF line ends
"""
import math
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


class Lcg:
    """A fixed 32-bit generator, so that the files never depend on Python's own."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def uniform(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 2**32

    def noise(self, amplitude):
        return (self.uniform() - 0.5) * 2 * amplitude


def sample(value):
    return max(0, min(65535, round(value)))


def write_series(folder, stem, channels, newline):
    folder = HERE / folder
    folder.mkdir(exist_ok=True)
    for number, values in enumerate(channels):
        text = newline.join(str(sample(v)) for v in values) + newline
        (folder / f"{stem}{number}.txt").write_bytes(text.encode("ascii"))


def noisy_sine(rng, count, base, amplitude, period, phase, noise):
    return [base + amplitude * math.sin(2 * math.pi * i / period + phase) + rng.noise(noise)
            for i in range(count)]


def sine_series():
    rng = Lcg(1)
    return [noisy_sine(rng, 768, 2000 + 1500 * c, 30 + 12 * c, 256 / (c + 1), c * 0.7, 4)
            for c in range(4)]


def bip(count, base, height, every, width):
    return [base + (height if 200 <= i % every < 200 + width else 0) for i in range(count)]


def mixed_series():
    rng = Lcg(2)
    x1 = noisy_sine(rng, 2560, 500, 12, 640, 0.0, 2)
    x10 = [500 + (v - 500) * 10 for v in x1]
    x1b = noisy_sine(rng, 2560, 600, 9, 320, 1.0, 2)
    return [x1, x10, x1b, bip(2560, 100, 150, 512, 24)]


if __name__ == "__main__":
    write_series("sine", "sine", sine_series(), "\r\n")
    write_series("mixed", "mix", mixed_series(), "\n")
