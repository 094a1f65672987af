"""Shared helpers of the music measurements: decoding a file through ffmpeg, and the beat
times and cues the music generator prints with --cue-table."""

import os
import re
import subprocess

import numpy as np

RATE = 44100


def require_file(path):
    """Ends the script with a message unless `path` is a readable file."""
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise SystemExit(f"{path}: not a readable file")
    return path


def decode(path, channels=1, start=0.0):
    """The file's audio as float32 at 44.1 kHz, shape (frames,) for mono or (frames, 2)."""
    require_file(path)
    command = ["ffmpeg", "-v", "error", "-nostdin"]
    if start > 0:
        command += ["-ss", str(start)]
    command += ["-i", path, "-vn", "-f", "f32le", "-ac", str(channels), "-ar", str(RATE), "-"]
    result = subprocess.run(command, stdout=subprocess.PIPE)
    if result.returncode != 0:
        raise SystemExit(f"{path}: ffmpeg cannot decode its audio")
    samples = np.frombuffer(result.stdout, dtype=np.float32)
    if samples.size < RATE:
        raise SystemExit(f"{path}: less than a second of audio")
    return samples if channels == 1 else samples.reshape(-1, channels)


def cue_table(generator):
    """Runs `generator --cue-table` and returns its text."""
    result = subprocess.run([require_file(generator), "--cue-table"], stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{generator} --cue-table failed")
    return result.stdout


def beat_times(table, grid=None):
    """The beat times of the tempo map in a --cue-table text; `grid` = (offset, period) builds a
    regular grid up to 205 s instead, for a generator that has no tempo map."""
    if grid is not None:
        offset, period = grid
        return np.arange(offset, 205.0, period)
    lines = table.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.startswith("Beat times"))
    except StopIteration:
        raise SystemExit("the cue table has no 'Beat times' list; give --grid=OFFSET,PERIOD")
    values = []
    for line in lines[start + 1:]:
        if not line.strip():
            break
        values += [float(v) for v in line.split()]
    return np.array(values)


def cue_rows(table):
    """(name, show time) of every row of the cue table's first table."""
    rows = []
    for line in table.splitlines():
        m = re.match(r"\|\s*([^|]+?)\s*\|\s*-?\d[\d.]*\s*\|\s*(-?\d[\d.]*)\s*\|", line)
        if m:
            rows.append((m.group(1), float(m.group(2))))
        elif rows and not line.startswith("|"):
            break
    return rows


def spectral_flux(mono, size=1024, hop=128, compress=True):
    """Onset strength: the summed rise of the magnitudes (log-compressed, or linear with
    compress=False) from one frame to the next, and the time of each frame's centre."""
    window = np.hanning(size).astype(np.float32)
    count = 1 + (len(mono) - size) // hop
    flux = np.zeros(count)
    previous = None
    chunk = 4096
    for first in range(0, count, chunk):
        idx = np.arange(first, min(count, first + chunk))
        frames = np.lib.stride_tricks.as_strided(
            mono[first * hop:], shape=(len(idx), size), strides=(hop * 4, 4))
        mag = np.abs(np.fft.rfft(frames * window, axis=1))
        if compress:
            mag = np.log1p(100 * mag)
        diff = np.diff(mag, axis=0, prepend=mag[:1] if previous is None else previous[None, :])
        flux[idx] = np.maximum(diff, 0).sum(axis=1)
        previous = mag[-1]
    times = (np.arange(count) * hop + size / 2) / RATE
    return times, flux
