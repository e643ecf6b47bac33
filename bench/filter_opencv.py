#!/usr/bin/python3
"""OpenCV's median and box filters on the pixels of FilterBench.

Called by FilterBench itself, so that both run in one benchmark run:
  filter_opencv.py PIXELS WIDTH HEIGHT
PIXELS holds WIDTH x HEIGHT pixels of four bytes (B, G, R, 0), the memory
layout of Tessel's 32-bit pixels. Each filter runs single-threaded on the
three colour channels (BGR) and on all four bytes (BGRA), into an output
allocated beforehand. Prints two lines per case: "name" with the best
elapsed time in seconds on three channels and on four, and "name_cpu" with
the best processor time of this thread, which a busy machine disturbs less.
"""
import sys
import time

import cv2
import numpy as np

path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bgra = np.fromfile(path, dtype=np.uint8).reshape(h, w, 4)
bgr = np.ascontiguousarray(bgra[:, :, :3])
cv2.setNumThreads(1)


def best(fn, img):
    out = np.empty_like(img)
    start = time.perf_counter()
    fn(img, out)
    # The slow cases (median over wide windows) take seconds a run.
    runs = 9 if time.perf_counter() - start < 0.2 else 3
    wall, cpu = [], []
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.thread_time()
        fn(img, out)
        cpu.append(time.thread_time() - start_cpu)
        wall.append(time.perf_counter() - start)
    return min(wall), min(cpu)


def report(name, fn):
    three, four = best(fn, bgr), best(fn, bgra)
    print(f"{name} {three[0]} {four[0]}", flush=True)
    print(f"{name}_cpu {three[1]} {four[1]}", flush=True)


def median(k):
    return lambda img, out: cv2.medianBlur(img, k, dst=out)


# Tessel's mean clips the window at the edges and divides by the pixels
# inside; OpenCV's nearest equivalent replicates the edge pixels.
def mean(k):
    return lambda img, out: cv2.blur(img, (k, k), dst=out, borderType=cv2.BORDER_REPLICATE)


halves = [int(a) for a in sys.argv[4:]] or [1, 3, 7]
for half in halves:
    if half in (1, 3, 7):
        report(f"median{half}", median(2 * half + 1))
    report(f"mean{half}", mean(2 * half + 1))
