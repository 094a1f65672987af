#!/usr/bin/python3
"""What the show's slices and glow flash read from a music file, section by section, without
capturing the picture: the spectrum of the last 1024 samples at every frame (Hann window, a
full-scale sine at a band centre reads 1, smoothed as the composition smooths it), and from it
the mean slice shift (bands 81-320), the mean slice narrowing (bands 251-491) and the glow
flash (band 7), with how much of the slice drive falls in the first fifth of each beat.
Only a capture (beat_fold.py) tells how much of that the picture shows.

    tools/analysis/slice_drive.py build/music/Marrowlight.ogg --generator=build/tools/assetgen/zenthar-assetgen-music"""

import argparse
import sys

import numpy as np

from audio_common import RATE, beat_times, cue_table, decode
from beat_fold import sections


def readings(mono, times):
    window = (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(1024) / 1023.0)).astype(np.float64)
    ends = (times * RATE).astype(np.int64)
    padded = np.concatenate([np.zeros(1024, dtype=np.float32), mono])
    frames = np.stack([padded[e:e + 1024] for e in ends])   # the 1024 samples before each end
    s = np.abs(np.fft.rfft(frames * window, axis=1))[:, :512] / 256.0
    for _ in range(2):
        for k in range(1, 511):
            s[:, k] = (s[:, k - 1] + 3 * s[:, k] + s[:, k + 1]) * 5 / 36
    flash = np.clip(45 * s[:, 7] ** 1.9, 0, 1)
    shift = (195450 * s[:, 81:321] ** 3.2).mean(axis=1)
    narrow = (595450 * s[:, 251:491] ** 2.9).mean(axis=1)
    return flash, shift, narrow


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("track")
    parser.add_argument("--generator", default="build/tools/assetgen/zenthar-assetgen-music")
    parser.add_argument("--grid", help="OFFSET,PERIOD of a regular beat grid")
    parser.add_argument("--fps", type=float, default=30)
    args = parser.parse_args()

    table = cue_table(args.generator)
    beats = beat_times(table, tuple(float(v) for v in args.grid.split(",")) if args.grid else None)
    mono = decode(args.track)
    times = np.arange(1, int(202.8 * args.fps) + 1) / args.fps
    flash, shift, narrow = readings(mono, times)
    index = np.clip(np.searchsorted(beats, times, side="right") - 1, 0, len(beats) - 2)
    phase = (times - beats[index]) / (beats[index + 1] - beats[index])
    early = phase < 0.2

    rows = sections(table)
    print("| Section | Mean shift | Mean narrowing | Shift, 98th percentile | Narrowing, 98th percentile | Strongest flash "
          "| Share of the shift in the first fifth of the beat |")
    print("|---|---|---|---|---|---|---|")
    for (name, start), (_, end) in zip(rows, rows[1:] + [("", 203.0)]):
        inside = (times >= start) & (times < end)
        share = shift[inside & early].sum() / max(shift[inside].sum(), 1e-12)
        print(f"| {name} | {shift[inside].mean():.5f} | {narrow[inside].mean():.4f} | {np.percentile(shift[inside], 98):.4f} | "
              f"{np.percentile(narrow[inside], 98):.3f} | {flash[inside].max():.2f} | {share:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
