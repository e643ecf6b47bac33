#!/usr/bin/python3
"""OpenCV's share of one zoom step of BM_ZoomStepByKey.

Arguments: image width and height, surface width and height, then the zoom
factors of the step (n >= 1 magnifies n times, -n shows every n-th pixel).
For each factor the part of the image the surface shows is resized to the
surface with nearest-neighbour sampling, single-threaded; prints the mean
over the factors of the best of twenty resizes, in milliseconds.
"""
import sys
import time

import cv2
import numpy as np

cv2.setNumThreads(1)
width, height, sw, sh = (int(v) for v in sys.argv[1:5])
factors = [int(v) for v in sys.argv[5:]]
y, x = np.mgrid[0:height, 0:width]
image = np.dstack([(x + y) & 0xFF, y & 0xFF, x & 0xFF, np.zeros_like(x)]).astype(np.uint8)
total = 0.0
for f in factors:
    # The image part under the surface, and the window size it fills.
    cw = min(width, sw // f if f >= 1 else sw * -f)
    ch = min(height, sh // f if f >= 1 else sh * -f)
    ow = cw * f if f >= 1 else cw // -f
    oh = ch * f if f >= 1 else ch // -f
    crop = image[0:ch, 0:cw]
    best = None
    for _ in range(20):
        t = time.perf_counter()
        out = cv2.resize(crop, (ow, oh), interpolation=cv2.INTER_NEAREST)
        ms = (time.perf_counter() - t) * 1000
        best = ms if best is None else min(best, ms)
    assert out.shape[:2] == (oh, ow), out.shape
    total += best
print(total / len(factors))
