#!/usr/bin/python3
"""For every cue of the choreography, where the music's strongest onset lies in a window
around it, by two measures of spectral flux (1024-sample Hann frames every 128 samples, the
summed rise of the magnitudes from frame to frame): of log-compressed magnitudes, which hear
quiet highs, and of linear ones, which hear the loud lows.

    tools/analysis/onsets_vs_cues.py build/music/Marrowlight.ogg [--window=0.6] [--generator=PATH]

The cue times are the show's fixed ones (below); the window is +-W seconds around each cue,
0.6 s by default: more than a beat either side, so the cue's hit must outweigh the beats next
to it. Exits 1 when an offset is over 20 ms."""

import argparse
import sys

import numpy as np

from audio_common import decode, spectral_flux

CUES = [("opening", 15.17), ("faces", 28.87), ("reveal", 63.39), ("cue 1", 76.88), ("cue 2", 88.17),
        ("cue 3", 104.10), ("flash", 110.38), ("cue 4", 118.25), ("cue 5", 127.99), ("sun", 138.54),
        ("return", 166.14), ("closing", 187.54)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("track")
    parser.add_argument("--window", type=float, default=0.6)
    parser.add_argument("--tolerance", type=float, default=0.020)
    args = parser.parse_args()

    mono = decode(args.track)
    worst = 0.0
    print("| Cue | Time (s) | Onset, log flux (s) | Offset (ms) | Over the next peak | Onset, linear flux (s) | Offset (ms) | Over the next peak |")
    print("|---|---|---|---|---|---|---|---|")
    found = {name: [] for name, _ in CUES}
    for compress in (True, False):
        times, flux = spectral_flux(mono, compress=compress)
        for name, cue in CUES:
            inside = np.nonzero(np.abs(times - cue) <= args.window)[0]
            local = flux[inside]
            best = inside[np.argmax(local)]
            offset = times[best] - cue
            # How much the strongest onset outweighs the strongest one 60 ms or more away from it.
            away = local[np.abs(times[inside] - times[best]) > 0.06]
            margin = flux[best] / away.max() if away.size else float("inf")
            worst = max(worst, abs(offset))
            found[name].append(f"{times[best]:.3f} | {1000 * offset:+.0f} | {margin:.2f}")
    for name, cue in CUES:
        print(f"| {name} | {cue:.2f} | " + " | ".join(found[name]) + " |")
    print(f"\nlargest offset {1000 * worst:.0f} ms (window +-{args.window} s, tolerance {1000 * args.tolerance:.0f} ms)")
    return 0 if worst <= args.tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
