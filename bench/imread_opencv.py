#!/usr/bin/python3
"""OpenCV's imread of one image file as a viewer opens it (8-bit colour).

Called by HostileImageBench, which measures the peak memory of this process:
  imread_opencv.py [FILE]
Prints "opened WxH SECONDS" or "refused SECONDS". Without a file it only
loads OpenCV: the peer's empty process, measured beside each file.
"""
import sys
import time

import cv2

if len(sys.argv) < 2:
    print("none 0")
    sys.exit(0)
start = time.perf_counter()
image = cv2.imread(sys.argv[1], cv2.IMREAD_COLOR)
seconds = time.perf_counter() - start
if image is None:
    print("refused %.6f" % seconds)
else:
    print("opened %dx%d %.6f" % (image.shape[1], image.shape[0], seconds))
