#!/usr/bin/python3
"""OpenCV's nearest-neighbour transforms on the pixels of TransformBench.

Called by TransformBench itself, so that both run in one benchmark run:
  transform_peers.py PIXELS WIDTH HEIGHT ROTW ROTH KEYW KEYH ROT30W ROT30H
PIXELS holds WIDTH x HEIGHT pixels of four bytes (B, G, R, 0), the memory
layout of Tessel's 32-bit pixels; ROTW x ROTH is the size of the turn by 0.3
radians, ROT30W x ROT30H that of the turn by 30 degrees, KEYW x KEYH that of
the keystone correction. Every output array is allocated once
beforehand, so OpenCV pays for no fresh memory. Prints one line per case:
name, best time in seconds with all threads, and with one thread.
"""
import sys
import time

import cv2
import numpy as np

path, w, h, rw, rh, kw, kh, r30w, r30h = sys.argv[1], *map(int, sys.argv[2:10])
img = np.fromfile(path, dtype=np.uint8).reshape(h, w, 4)


def rotation_matrix(angle):
    c, s = np.cos(angle), np.sin(angle)
    offset = int(h * s)
    # Tessel's inverse mapping: source = (c (i - offset) + s j, -s (i - offset) + c j).
    return np.float64([[c, s, -c * offset], [-s, c, s * offset]])


rotation = rotation_matrix(0.3)
rotation30 = rotation_matrix(np.pi / 6)
# Widens the top edge by a third, as the keystone benchmark's lines do.
quad = np.float32([[0, 0], [w, 0], [0, h], [w, h]])
wide = np.float32([[0, 0], [kw, 0], [(kw - w) / 2, h], [(kw + w) / 2, h]])
perspective = cv2.getPerspectiveTransform(quad, wide)

outputs = {
    "scale50": np.empty((h // 2, w // 2, 4), np.uint8),
    "scale200": np.empty((h * 2, w * 2, 4), np.uint8),
    "mirror_x": np.empty_like(img),
    "mirror_y": np.empty_like(img),
    "rotate": np.empty((rh, rw, 4), np.uint8),
    "rotate30": np.empty((r30h, r30w, 4), np.uint8),
    "keystone": np.empty((kh, kw, 4), np.uint8),
}
cases = {
    "scale50": lambda o: cv2.resize(img, (w // 2, h // 2), dst=o, interpolation=cv2.INTER_NEAREST),
    "scale200": lambda o: cv2.resize(img, (w * 2, h * 2), dst=o, interpolation=cv2.INTER_NEAREST),
    "mirror_x": lambda o: cv2.flip(img, 1, dst=o),
    "mirror_y": lambda o: cv2.flip(img, 0, dst=o),
    "rotate": lambda o: cv2.warpAffine(img, rotation, (rw, rh), dst=o, flags=cv2.INTER_NEAREST | cv2.WARP_INVERSE_MAP,
                                       borderMode=cv2.BORDER_CONSTANT, borderValue=(255, 255, 255, 0)),
    "rotate30": lambda o: cv2.warpAffine(img, rotation30, (r30w, r30h), dst=o,
                                         flags=cv2.INTER_NEAREST | cv2.WARP_INVERSE_MAP,
                                         borderMode=cv2.BORDER_CONSTANT, borderValue=(255, 255, 255, 0)),
    "keystone": lambda o: cv2.warpPerspective(img, perspective, (kw, kh), dst=o, flags=cv2.INTER_NEAREST),
}


def best(fn, out, runs=15):
    fn(out)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn(out)
        times.append(time.perf_counter() - start)
    return min(times)


threads = cv2.getNumThreads()
for name, fn in cases.items():
    cv2.setNumThreads(threads)
    all_threads = best(fn, outputs[name])
    cv2.setNumThreads(1)
    one_thread = best(fn, outputs[name])
    print(name, all_threads, one_thread)
