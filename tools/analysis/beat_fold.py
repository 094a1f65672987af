#!/usr/bin/python3
"""How closely the picture follows the beat: the mean absolute change between consecutive
frames of a video (scaled to 200 x 150 grey), folded on the phase of the music's beat in 15
bins, and the ratio of the strongest to the weakest bin in each section of the piece.

    build/zenthar --video=show30.mp4 --fps=30
    tools/analysis/beat_fold.py show30.mp4 --generator=build/tools/assetgen/zenthar-assetgen-music

The beat times and the sections come from the generator's --cue-table; --grid=OFFSET,PERIOD
folds on a regular grid instead. Video frame j shows show time (j + 1) / fps, as a capture
of the whole show starts at frame 1 (--first=SECONDS for another start)."""

import argparse
import re
import subprocess
import sys

import numpy as np

from audio_common import beat_times, cue_table, require_file

WIDTH, HEIGHT, BINS = 200, 150, 15


def frame_changes(video):
    command = ["ffmpeg", "-v", "error", "-nostdin", "-i", require_file(video), "-an", "-vf", f"scale={WIDTH}:{HEIGHT}:flags=area,format=gray",
               "-f", "rawvideo", "-"]
    process = subprocess.Popen(command, stdout=subprocess.PIPE)
    size = WIDTH * HEIGHT
    changes, previous = [], None
    while True:
        raw = process.stdout.read(size)
        if len(raw) < size:
            break
        frame = np.frombuffer(raw, dtype=np.uint8).astype(np.int16)
        changes.append(np.nan if previous is None else float(np.abs(frame - previous).mean()))
        previous = frame
    if process.wait() != 0 or len(changes) < 2:
        raise SystemExit(f"{video}: ffmpeg read no video frames from it")
    return np.array(changes)


def sections(table):
    """(name, start) of the section table of the cue table."""
    rows, inside = [], False
    for line in table.splitlines():
        if line.startswith("| Section"):
            inside = True
            continue
        m = re.match(r"\|\s*([^|]+?)\s*\|\s*(-?\d[\d.]*)\s*\|", line)
        if inside and m:
            rows.append((m.group(1), float(m.group(2))))
        elif inside and rows and not line.startswith("|"):
            break
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("video")
    parser.add_argument("--generator", default="build/tools/assetgen/zenthar-assetgen-music")
    parser.add_argument("--grid", help="OFFSET,PERIOD of a regular beat grid")
    parser.add_argument("--fps", type=float, default=30)
    parser.add_argument("--first", type=float, help="show time of the video's first frame")
    parser.add_argument("--goal", type=float, default=1.4)
    args = parser.parse_args()

    table = cue_table(args.generator)
    beats = beat_times(table, tuple(float(v) for v in args.grid.split(",")) if args.grid else None)
    first = args.first if args.first is not None else 1 / args.fps
    change = frame_changes(args.video)
    times = first + np.arange(len(change)) / args.fps

    index = np.searchsorted(beats, times, side="right") - 1
    valid = (index >= 0) & (index < len(beats) - 1) & ~np.isnan(change)
    phase = np.zeros_like(times)
    phase[valid] = (times[valid] - beats[index[valid]]) / (beats[index[valid] + 1] - beats[index[valid]])
    bins = np.minimum((phase * BINS).astype(int), BINS - 1)

    rows = sections(table)
    print("| Section | From (s) | To (s) | Mean change | Strongest / weakest bin | Strongest bin |")
    print("|---|---|---|---|---|---|")
    worst = np.inf
    for (name, start), (_, end) in zip(rows, rows[1:] + [("", 203.0)]):
        inside = valid & (times >= start) & (times < end)
        if inside.sum() < 4 * BINS:
            continue
        means = np.array([change[inside & (bins == b)].mean() for b in range(BINS)])
        ratio = means.max() / max(means.min(), 1e-9)
        judged = name not in ("intro", "end")
        if judged:
            worst = min(worst, ratio)
        print(f"| {name} | {start:.2f} | {end:.2f} | {change[inside].mean():.2f} | {ratio:.2f}{'' if judged else ' (not judged)'} "
              f"| {int(np.argmax(means))} |")
    print(f"\nweakest section {worst:.2f}x (goal {args.goal}x from the titles to the closing)")
    return 0 if worst >= args.goal else 1


if __name__ == "__main__":
    sys.exit(main())
