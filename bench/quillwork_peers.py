#!/usr/bin/python3
"""Times the kernel filters beside the closest operations of peer tools on one
4000 x 3000 image. Benchmark only: needs python3-opencv and libvips-tools.
Usage: bench/quillwork_peers.py build/bench/QuilHandlerBench"""
import json, os, subprocess, sys, tempfile, time

import cv2
import numpy as np

bench = sys.argv[1]
work = tempfile.mkdtemp(prefix="quilpeers")
rng = np.random.default_rng(42)
h, w = 3000, 4000
yy, xx = np.mgrid[0:h, 0:w]
noise = rng.integers(-16, 16, size=(h, w))
img = np.stack([xx * 255 // w + noise, yy * 255 // h + noise, ((xx + yy) // 8) % 256 + noise], axis=2)
img = np.clip(img, 0, 255).astype(np.uint8)
ppm = os.path.join(work, "in.ppm")
with open(ppm, "wb") as f:
    f.write(b"P6 %d %d 255\n" % (w, h) + img.tobytes())
vin = os.path.join(work, "in.v")
subprocess.run(["vips", "copy", ppm, vin], check=True)


cpu_times = {}


def best(fn, runs=3):
    t, c = [], []
    for _ in range(runs):
        s, sc = time.perf_counter(), time.process_time()
        fn()
        t.append(time.perf_counter() - s)
        c.append(time.process_time() - sc)
    cpu_times[fn] = min(c)
    return min(t)


def vips(*steps):
    def run():
        src = vin
        for i, step in enumerate(steps):
            out = os.path.join(work, "t%d.v" % i)
            subprocess.run(["vips"] + [a.replace("IN", src).replace("OUT", out) for a in step], check=True)
            src = out
    return best(run)


def mat(path, rows):
    with open(path, "w") as f:
        f.write("%d %d 1 0\n" % (len(rows[0]), len(rows)))
        for r in rows:
            f.write(" ".join(str(v) for v in r) + "\n")
    return path


k = cv2.getGaussianKernel(5, 2 ** 1.5)
gauss = mat(os.path.join(work, "g.mat"), [[round(v * 1000) for v in row] for row in (k @ k.T)])
with open(gauss) as f:
    lines = f.read().splitlines()
lines[0] = "5 5 %d 0" % sum(round(v * 1000) for v in (k @ k.T).flatten())
open(gauss, "w").write("\n".join(lines) + "\n")
kirsch = mat(os.path.join(work, "k.mat"), [[-3, -3, 5], [-3, 0, 5], [-3, -3, 5]])
kirsch_np = np.array([[-3, -3, 5], [-3, 0, 5], [-3, -3, 5]], np.float32)
box9 = np.ones((9, 9), np.uint8)


def cv_kirsch():
    k = kirsch_np
    outs = []
    for _ in range(8):
        outs.append(cv2.filter2D(img, cv2.CV_16S, k))
        k = np.rot90(k)  # eight compass directions (rot90 repeats, enough for timing)
    return np.maximum.reduce(outs)


def cv_sobel():
    return np.maximum(cv2.Sobel(img, cv2.CV_16S, 1, 0), cv2.Sobel(img, cv2.CV_16S, 0, 1))


def cv_soft():
    return cv2.morphologyEx(img, cv2.MORPH_OPEN, box9), cv2.morphologyEx(img, cv2.MORPH_CLOSE, box9)


cases = [
    ("gaussian5x5", "GaussianBlur 5x5", lambda: cv2.GaussianBlur(img, (5, 5), 2 ** 1.5),
     vips(["conv", "IN", "OUT", gauss, "--precision", "integer"])),
    ("median3x3", "medianBlur 3", lambda: cv2.medianBlur(img, 3), vips(["rank", "IN", "OUT", "3", "3", "4"])),
    ("open9x9", "morphologyEx open 9x9", lambda: cv2.morphologyEx(img, cv2.MORPH_OPEN, box9),
     vips(["rank", "IN", "OUT", "9", "9", "80"], ["rank", "IN", "OUT", "9", "9", "0"])),
    ("kirsch_max", "8 x filter2D + max", cv_kirsch,
     vips(["compass", "IN", "OUT", kirsch, "--times", "8", "--angle", "d45", "--combine", "max"])),
    ("sobel_max", "Sobel x, y + max", cv_sobel, vips(["sobel", "IN", "OUT"])),
    ("soft_test", "open + close 9x9", cv_soft,
     vips(["rank", "IN", "OUT", "9", "9", "60"], ["rank", "IN", "OUT", "9", "9", "20"])
     + vips(["rank", "IN", "OUT", "9", "9", "20"], ["rank", "IN", "OUT", "9", "9", "60"])),
]

# The one-core figures, ours and OpenCV's, run pinned to one core (the last).
core = {os.cpu_count() - 1}
env = dict(os.environ, TESSEL_BENCH_IMAGE=ppm)
print("load average at the start: %.1f %.1f %.1f" % os.getloadavg())


def run_ours(pattern, pinned):
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true", "--benchmark_filter=" + pattern],
                         env=env, capture_output=True, check=True,
                         preexec_fn=(lambda: os.sched_setaffinity(0, core)) if pinned else None).stdout
    times, cpu = {}, {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") in ("mean", "min"):
            name = b["run_name"].split("/")[1]
            times[name] = min(times.get(name, 1e9), b["real_time"] / 1000.0)
            cpu[name] = min(cpu.get(name, 1e9), b["cpu_time"] / 1000.0)
    return times, cpu


ours, _ = run_ours("^(Kernel|FirstKernel)/.*[^t]/", False)
# On one core all the work runs on the calling thread, so its processor time
# is the run's; on a shared machine it says more than the time on the clock.
one, one_cpu = run_ours("^Kernel/.*_1t/", True)
ours.update(one)

cv2.setNumThreads(1)
os.sched_setaffinity(0, core)
# Ours with the worker pool and on one core ("1 core"), each against the peers.
print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())
print("%-12s %9s %9s %7s %24s %9s %7s %9s %7s %9s %9s %7s" % (
    "kernel", "ours s", "vips s", "ratio", "OpenCV (1 thread)", "s", "ratio", "1 core s", "ratio", "cpu s",
    "OpenCV", "ratio"))
for name, cvname, cvfn, vtime in cases:
    ct = best(cvfn)
    cc = cpu_times[cvfn]
    o = ours[name]
    t1, c1 = one.get(name + "_1t"), one_cpu.get(name + "_1t")
    print("%-12s %9.3f %9.3f %7.2f %24s %9.3f %7.1f %9s %7s %9s %9.3f %7s" % (
        name, o, vtime, o / vtime, cvname, ct, o / ct, "%.3f" % t1 if t1 else "-", "%.1f" % (t1 / ct) if t1 else "-",
        "%.3f" % c1 if c1 else "-", cc, "%.1f" % (c1 / cc) if c1 else "-"))

# First runs of a session beside the later runs: "first" after earlier work
# (the pixel storage keeps what earlier images gave back), "cold" as in a
# fresh process with nothing kept.
print("%-12s %9s %9s %9s %11s %11s" % ("kernel", "later s", "first s", "cold s", "first/later", "cold/later"))
for name in ("gaussian5x5", "median3x3", "sobel_max"):
    later, first, cold = ours.get(name), ours.get(name + "_first"), ours.get(name + "_cold")
    if later and first:
        print("%-12s %9.3f %9.3f %9s %11.2f %11s" % (name, later, first, "%.3f" % cold if cold else "-", first / later,
                                                      "%.2f" % (cold / later) if cold else "-"))
