#!/usr/bin/python3
"""OpenCV's flood fill on the picture of BM_FillClick2000x2000.

The bench's 4000 x 3000 pattern with a 2000 x 2000 square of grey 200 at
(1000, 500), filled 4-connected with exact colour from inside the square,
single-threaded; prints the best of five fills in milliseconds.
"""
import time

import cv2
import numpy as np

cv2.setNumThreads(1)
y, x = np.mgrid[0:3000, 0:4000]
base = np.dstack([(x + y) & 0xFF, y & 0xFF, x & 0xFF]).astype(np.uint8)  # BGR
base[500:2500, 1000:3000] = 200
best = None
for _ in range(5):
    img = base.copy()
    t = time.perf_counter()
    filled, _, _, _ = cv2.floodFill(img, None, (2000, 1500), (0x77, 0x55, 0x33), (0, 0, 0), (0, 0, 0),
                                    4 | cv2.FLOODFILL_FIXED_RANGE)
    ms = (time.perf_counter() - t) * 1000
    best = ms if best is None else min(best, ms)
assert filled == 2000 * 2000, filled
print(best)
