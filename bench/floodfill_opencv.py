#!/usr/bin/python3
"""OpenCV's flood fill on the image of BM_FloodFillNoisy2000Tolerance30.

Run the benchmark first with TESSEL_FILL_IMAGE=/tmp/tessel-fill.rgb, then
  python3 bench/floodfill_opencv.py /tmp/tessel-fill.rgb
OpenCV runs single-threaded, 4-connected, marking its mask only. OpenCV has
no summed colour distance, so the pixels outside Tessel's tolerance (distance
to the seed of 30 or more) are blocked in its mask beforehand, outside the
timing: both fills then mark exactly the same area.
"""
import sys
import time

import cv2
import numpy as np

cv2.setNumThreads(1)
path = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tessel-fill.rgb"
img = np.fromfile(path, dtype=np.uint8).reshape(2000, 2000, 3)
img[1000, 1000] = (128, 128, 128)
distance = np.abs(img.astype(np.int16) - 128).sum(axis=2)
blocked = np.zeros((2002, 2002), np.uint8)
blocked[1:-1, 1:-1] = (distance >= 30).astype(np.uint8)
flags = 4 | cv2.FLOODFILL_MASK_ONLY | cv2.FLOODFILL_FIXED_RANGE | (2 << 8)
best = None
filled = 0
for _ in range(20):
    mask = blocked.copy()
    t = time.perf_counter()
    filled, _, _, _ = cv2.floodFill(img, mask, (1000, 1000), 0, (255, 255, 255), (255, 255, 255), flags)
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print(f"opencv floodFill: {best * 1000:.2f} ms (best of 20), filled {filled}")
