#!/usr/bin/python3
"""OpenCV's median and box filters on the pixels of FilterBench.

Called by FilterBench itself, so that both run in one benchmark run:
  filter_opencv.py PIXELS WIDTH HEIGHT
PIXELS holds WIDTH x HEIGHT pixels of four bytes (B, G, R, 0), the memory
layout of Tessel's 32-bit pixels. Each filter runs single-threaded on the
three colour channels (BGR) and on all four bytes (BGRA), into an output
allocated beforehand. Prints one line per case: name, best time in seconds
on three channels, and on four.
"""
import sys
import time

import cv2
import numpy as np

path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bgra = np.fromfile(path, dtype=np.uint8).reshape(h, w, 4)
bgr = np.ascontiguousarray(bgra[:, :, :3])
cv2.setNumThreads(1)


def best(fn, img, runs=7):
    out = np.empty_like(img)
    fn(img, out)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn(img, out)
        times.append(time.perf_counter() - start)
    return min(times)


for half in (1, 3, 7):
    k = 2 * half + 1
    median = lambda img, out: cv2.medianBlur(img, k, dst=out)
    # Tessel's mean clips the window at the edges and divides by the pixels
    # inside; OpenCV's nearest equivalent replicates the edge pixels.
    mean = lambda img, out: cv2.blur(img, (k, k), dst=out, borderType=cv2.BORDER_REPLICATE)
    print(f"median{half} {best(median, bgr)} {best(median, bgra)}", flush=True)
    print(f"mean{half} {best(mean, bgr)} {best(mean, bgra)}", flush=True)
