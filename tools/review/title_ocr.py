#!/usr/bin/python3
"""Whether the title cards can be read: captures the show from 15 to 30 s, cuts the band
between the letterbox bars out of each frame, scales it up 2x and reads it with tesseract
(page segmentations 3, 6 and 11), then says for each of the cards' words in which frames it
was read.

    tools/review/title_ocr.py OUTDIR [--build=build] [--fps=4] [--frames=DIR]

With --frames the capture is skipped and the PNGs already in DIR are read (a capture's
frame_N.png is show time N / fps). Needs tesseract (Debian package tesseract-ocr)
and convert (imagemagick). Exits 1 unless "quillon", "MUSIC" and "ZENTHAR" and at least two of
"PRESENTS", "Marrowlight" and "a real-time show" are each read in some frame."""

import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys

REQUIRED = ["quillon", "MUSIC", "ZENTHAR"]
TWO_OF = ["PRESENTS", "Marrowlight", "a real-time show"]
# The band between the bars in an 800 x 600 frame (rows 125 to 474), scaled for other sizes.
BAND_TOP, BAND_BOTTOM, REFERENCE_HEIGHT = 125, 475, 600
SEGMENTATIONS = ["3", "6", "11"]


def frame_size(png):
    out = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True, check=True)
    return map(int, out.stdout.split())


def read_frame(png, scratch):
    """All the text tesseract reads in the frame's band, one string per page segmentation."""
    width, height = frame_size(png)
    top = BAND_TOP * height // REFERENCE_HEIGHT
    rows = BAND_BOTTOM * height // REFERENCE_HEIGHT - top
    band = os.path.join(scratch, os.path.basename(png))
    subprocess.run(["convert", png, "-crop", f"{width}x{rows}+0+{top}", "+repage", "-resize", "200%", band],
                   check=True)
    texts = []
    for psm in SEGMENTATIONS:
        out = subprocess.run(["tesseract", band, "-", "--psm", psm], capture_output=True, text=True,
                             env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        texts.append(out.stdout)
    os.remove(band)
    return texts


def words_in(text):
    """The words of the list that the text holds as whole words (a phrase as consecutive words)."""
    flat = " ".join(text.split())
    return {w for w in REQUIRED + TWO_OF if re.search(r"(?<![\w-])" + re.escape(w) + r"(?![\w-])", flat)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--build", default="build")
    parser.add_argument("--fps", type=int, default=4)
    parser.add_argument("--from", dest="start", type=float, default=15.0)
    parser.add_argument("--to", dest="end", type=float, default=30.0)
    parser.add_argument("--frames", help="read these captured frames instead of capturing")
    args = parser.parse_args()
    for tool in ("tesseract", "convert", "identify"):
        if not shutil.which(tool):
            sys.exit(f"title_ocr.py: needs {tool} (Debian packages tesseract-ocr, imagemagick)")

    frames_dir = args.frames or os.path.join(args.outdir, "frames")
    if not args.frames:
        os.makedirs(args.outdir, exist_ok=True)
        env = dict(os.environ, LP_NUM_THREADS=os.environ.get("LP_NUM_THREADS", "4"))
        subprocess.run([os.path.join(args.build, "zenthar"), f"--capture={frames_dir}", f"--fps={args.fps}",
                        f"--from={args.start}", f"--to={args.end}", "--jobs=4", "--force"], env=env, check=True)
    frames = sorted(glob.glob(os.path.join(frames_dir, "*.png")))
    if not frames:
        sys.exit(f"title_ocr.py: no frames in {frames_dir}")
    scratch = os.path.join(args.outdir, "bands")
    os.makedirs(scratch, exist_ok=True)

    found = {w: [] for w in REQUIRED + TWO_OF}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for png, texts in zip(frames, pool.map(lambda f: read_frame(f, scratch), frames)):
            index = int(re.findall(r"\d+", os.path.basename(png))[-1])
            seen = set().union(*(words_in(t) for t in texts))
            for w in seen:
                found[w].append(index / args.fps)
    os.rmdir(scratch)

    for w in REQUIRED + TWO_OF:
        times = found[w]
        where = ", ".join(f"{t:.2f}" for t in times) if times else "not read"
        print(f"{w:18s} {len(times):3d} frames  {where}")
    ok = all(found[w] for w in REQUIRED) and sum(bool(found[w]) for w in TWO_OF) >= 2
    print("titles read" if ok else "titles not read")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
