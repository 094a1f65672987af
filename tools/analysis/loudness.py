#!/usr/bin/python3
"""Integrated loudness and true peak of the music as the show's video carries it: the track
is decoded to 16-bit stereo and encoded to AAC at 256 kb/s as a video capture does, then
measured with ffmpeg's loudnorm analysis. A video file (.mp4) is measured as it is.

    tools/analysis/loudness.py build/music/Marrowlight.ogg
    tools/analysis/loudness.py show.mp4"""

import json
import os
import subprocess
import sys
import tempfile

from audio_common import require_file


def measure(path):
    result = subprocess.run(["ffmpeg", "-v", "info", "-nostdin", "-i", path, "-vn", "-af",
                             "loudnorm=print_format=json", "-f", "null", "-"], stderr=subprocess.PIPE, text=True)
    if result.returncode != 0 or "}" not in result.stderr:
        raise SystemExit(f"{path}: ffmpeg cannot measure its audio")
    out = result.stderr
    return json.loads(out[out.rindex("{"):out.rindex("}") + 1])


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    path = require_file(sys.argv[1])
    if path.endswith(".mp4"):
        report = measure(path)
    else:
        with tempfile.TemporaryDirectory() as scratch:
            encoded = os.path.join(scratch, "music.m4a")
            decode = subprocess.Popen(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "s16le", "-ar", "44100",
                                       "-ac", "2", "-"], stdout=subprocess.PIPE)
            encode = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i",
                                     "pipe:0", "-c:a", "aac", "-b:a", "256k", encoded], stdin=decode.stdout)
            if decode.wait() != 0 or encode.returncode != 0:
                raise SystemExit(f"{path}: ffmpeg cannot decode or encode its audio")
            report = measure(encoded)
    print(f"integrated {float(report['input_i']):.1f} LUFS, true peak {float(report['input_tp']):+.1f} dBTP, "
          f"range {float(report['input_lra']):.1f} LU")
    return 0


if __name__ == "__main__":
    sys.exit(main())
