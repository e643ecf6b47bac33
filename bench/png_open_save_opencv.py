#!/usr/bin/python3
"""OpenCV's default PNG save and load of the pixels DocumentBench saves.

Called by DocumentBench through PeerTimes, so that both run in one
benchmark run:
  png_open_save_opencv.py PIXELS WIDTH HEIGHT OUT.png RUNS
PIXELS holds width x height 4-byte pixels (B, G, R, unused). Prints
"png SAVE OPEN", the best of the runs of each, in seconds.
"""
import os
import sys
import time

import cv2
import numpy as np

path, w, h, out, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
bgr = np.ascontiguousarray(np.fromfile(path, dtype=np.uint8).reshape(h, w, 4)[:, :, :3])
save = load = None
for _ in range(runs):
    if os.path.exists(out):
        os.remove(out)
    start = time.perf_counter()
    cv2.imwrite(out, bgr)
    t = time.perf_counter() - start
    save = t if save is None else min(save, t)
    start = time.perf_counter()
    back = cv2.imread(out, cv2.IMREAD_COLOR)
    t = time.perf_counter() - start
    load = t if load is None else min(load, t)
    if back is None or back.shape != bgr.shape:
        sys.exit("the PNG did not read back")
print("png", save, load)
