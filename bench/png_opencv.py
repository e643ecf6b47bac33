#!/usr/bin/python3
"""OpenCV's default PNG save of the pixels ImageFileBench saves.

Called by ImageFileBench itself, so that both run in one benchmark run:
  png_opencv.py PIXELS WIDTH HEIGHT OUT.png RUNS [open | one CPU]
PIXELS holds R, G, B bytes per pixel. Prints the best time in seconds and
the size of the file written; with "open" (DocumentBench) also the best
time of reading the file back. With "one CPU" the process runs on that
processor alone, OpenCV on one thread, and the time is processor time.
"""
import os
import sys
import time

import cv2
import numpy as np

path, w, h, out, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
also_open = sys.argv[6:] == ["open"]
clock = time.perf_counter
if sys.argv[6:7] == ["one"]:
    os.sched_setaffinity(0, {int(sys.argv[7])})
    cv2.setNumThreads(1)
    clock = time.process_time
bgr = np.ascontiguousarray(np.fromfile(path, dtype=np.uint8).reshape(h, w, 3)[:, :, ::-1])
best = load = None
for _ in range(runs):
    if os.path.exists(out):
        os.remove(out)
    start = clock()
    cv2.imwrite(out, bgr)
    t = clock() - start
    best = t if best is None else min(best, t)
    if also_open:
        start = clock()
        back = cv2.imread(out, cv2.IMREAD_COLOR)
        t = clock() - start
        load = t if load is None else min(load, t)
        if back is None or back.shape != bgr.shape:
            sys.exit("the PNG did not read back")
print(best, os.path.getsize(out), *([load] if also_open else []))
