#!/usr/bin/env python3
# Opening real pictures, and making their thumbnails, in two builds of the
# program side by side in one run: a regression shows beside the build before
# it, and a fix beside the regression.
#   bench/side_by_side.py BEFORE [AFTER] [--runs N] [--filter REGEX | --hostile] [--jobs J]
# BEFORE and AFTER are commits (a hash, a branch, anything git names a commit
# by); without AFTER, the working tree this script is in. Each is built as
# "tools/dev run" builds the program (the optimised configuration, with the
# benchmarks), HostileImageBench alone: the working tree in build/, a commit
# in build/side-by-side/<commit>/ from its own copy of the commit's tree, with
# this tree's bench/ sources copied in, so that both sides measure alike (a
# commit whose sources they do not compile against is said so, and the run
# stops). Needs what "tools/dev bench" installs; never part of CTest's run.
#
# Both binaries open the same files: the real pictures, made once in
# build/side-by-side/pictures-<hash of the benchmark's source>/, and the kept
# pages and hostile files of this tree. After a warm-up run of each (which
# makes the pictures, and brings programs and files into the page cache), each
# row runs N times (5 by default) on either side, one process of the benchmark
# for each row and side, the rows in a new random order each round and the
# two sides in a random order for each row, so that the machine's load falls
# alike on both. The table gives, for each picture and road, the medians of
#   ms      open: from the call until the window shows the picture;
#           thumbnail: the call
#   minflt  minor page faults in that time (majflt: major ones; b, a)
#   peak    the peak resident memory of the benchmark's child, in MB
# on both sides, and after / before. By default the rows are the real
# pictures ("real/"); --hostile takes the hostile files instead, each side
# running them all in one process a round (they are many and quick).
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "side-by-side")
BENCH = "HostileImageBench"
SUFFIX = "/iterations:1/manual_time"


def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], check=True, capture_output=True, text=True).stdout.strip()


def configure_and_build(source, build, jobs):
    """The optimised configuration of tools/dev; False when it does not build."""
    env = dict(os.environ)
    # As tools/dev builds: the compilers' heap in large pages.
    tunables = env.get("GLIBC_TUNABLES")
    env["GLIBC_TUNABLES"] = (tunables + ":" if tunables else "") + "glibc.malloc.hugetlb=1"
    steps = [
        ["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DTESSEL_BENCH=ON",
         "-DTESSEL_TESTS=OFF"],
        ["cmake", "--build", build, "-j", str(jobs), "--target", BENCH],
    ]
    for step in steps:
        done = subprocess.run(step, env=env, capture_output=True, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stdout[-6000:] + done.stderr[-4000:])
            return False
    return True


def copy_if_changed(source, target):
    """Copies the file unless the target holds the same bytes: an unchanged
    file keeps its time, and the build stays incremental."""
    if os.path.exists(target):
        with open(source, "rb") as a, open(target, "rb") as b:
            if a.read() == b.read():
                return
    shutil.copy2(source, target)


def commit_tree(commit):
    """The commit's files, once, with this tree's bench/ sources over its own."""
    tree = os.path.join(WORK, commit, "tree")
    done = os.path.join(WORK, commit, "tree.complete")
    if not os.path.exists(done):
        shutil.rmtree(tree, ignore_errors=True)
        os.makedirs(tree)
        archive = subprocess.Popen(["git", "-C", ROOT, "archive", "--format=tar", commit], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", tree], stdin=archive.stdout, check=True)
        archive.stdout.close()
        if archive.wait() != 0:
            sys.exit(f"git archive {commit} failed.")
        open(done, "w").close()
    bench = os.path.join(ROOT, "bench")
    os.makedirs(os.path.join(tree, "bench"), exist_ok=True)
    for name in sorted(os.listdir(bench)):
        if os.path.isfile(os.path.join(bench, name)):
            copy_if_changed(os.path.join(bench, name), os.path.join(tree, "bench", name))
    return tree


def build_side(name, jobs):
    """(title, binary) of a side: None is the working tree."""
    if name is None:
        build = os.path.join(ROOT, "build")
        title = "working tree (" + git("rev-parse", "--short", "HEAD") + (
            " with changes)" if git("status", "--porcelain", "--untracked-files=no") else ")")
        print(f"Building {title} in {build}...", file=sys.stderr)
        if not configure_and_build(ROOT, build, jobs):
            sys.exit("The working tree does not build.")
    else:
        commit = git("rev-parse", "--short=12", "--verify", name + "^{commit}")
        title = f"{name} ({commit[:7]})" if not commit.startswith(name) else commit[:7]
        build = os.path.join(WORK, commit, "build")
        tree = commit_tree(commit)
        print(f"Building {title} in {build}...", file=sys.stderr)
        if not configure_and_build(tree, build, jobs):
            sys.exit(f"This tree's bench/ sources do not compile against {title}: no comparison with it is made.")
    return title, os.path.join(build, "bench", BENCH)


def ere(text):
    """The text as a POSIX extended regular expression, the benchmark's filter."""
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", text)


def run(binary, selection, env):
    """Each row's figures from one process of the benchmark."""
    done = subprocess.run([binary, "--benchmark_filter=" + selection, "--benchmark_format=json"], env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{binary} failed ({done.returncode}):\n{done.stderr[-3000:]}")
    rows = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if b.get("error_occurred"):
            rows[b["name"]] = {"label": "error: " + b.get("error_message", "")}
            continue
        ms = b["shown_ms"] if "shown_ms" in b else b["real_time"]
        rows[b["name"]] = {"ms": ms, "minflt": b.get("minor_faults"), "majflt": b.get("major_faults"),
                           "peak": b.get("peak_MB"), "label": b.get("label", "")}
    return rows


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def number(value, digits=0):
    if value is None:
        return "-"
    if value >= 100000:
        return f"{value / 1000:.0f}k"
    return f"{value:.{digits}f}"


def ratio(before, after):
    if before is None or after is None:
        return "-"
    if before == 0:
        return "=" if after == 0 else "new"
    return f"{after / before:.2f}"


def outcome(labels):
    """The most common label, shortened; all of them where the runs differ."""
    labels = [l.removeprefix("ours: ") for l in labels]
    common = max(set(labels), key=labels.count) if labels else "-"
    return common if labels.count(common) == len(labels) else " / ".join(sorted(set(labels)))


def table(names, results, titles):
    before, after = results
    heads = ["", "ms", "", "", "minflt", "", "", "majflt", "", "peak MB", "", ""]
    heads2 = ["picture / road", "before", "after", "a/b", "before", "after", "a/b", "b", "a", "before", "after",
              "outcome (before | after, where they differ)"]
    lines = []
    for name in names:
        b = {k: median([r.get(k) for r in before[name]]) for k in ("ms", "minflt", "majflt", "peak")}
        a = {k: median([r.get(k) for r in after[name]]) for k in ("ms", "minflt", "majflt", "peak")}
        ob = outcome([r["label"] for r in before[name]])
        oa = outcome([r["label"] for r in after[name]])
        short = name.removeprefix("HostileImage/").removesuffix(SUFFIX)
        lines.append([short, number(b["ms"], 1), number(a["ms"], 1), ratio(b["ms"], a["ms"]), number(b["minflt"]),
                      number(a["minflt"]), ratio(b["minflt"], a["minflt"]), number(b["majflt"]),
                      number(a["majflt"]), number(b["peak"]), number(a["peak"]),
                      ob if ob == oa else f"{ob} | {oa}"])
    widths = [max(len(row[i]) for row in lines + [heads, heads2]) for i in range(len(heads))]
    print(f"before: {titles[0]}\nafter:  {titles[1]}")
    for row in [heads, heads2] + lines:
        cells = [row[0].ljust(widths[0])] + [row[i].rjust(widths[i]) for i in range(1, len(row) - 1)] + [row[-1]]
        print("  ".join(cells).rstrip())


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description="Open and thumbnail times and page faults of two builds.")
    parser.add_argument("before", help="the earlier commit")
    parser.add_argument("after", nargs="?", help="the later commit (default: the working tree)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each row on each side (default 5)")
    parser.add_argument("--filter", default="real/", help="the rows, as the benchmark's filter (default real/)")
    parser.add_argument("--hostile", action="store_true", help="the hostile files' rows, all in one process a run")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="parallel compile jobs")
    parser.add_argument("--seed", type=int, default=None, help="the seed of the random order")
    parser.add_argument("--save", help="write every run's figures to this JSON file")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)

    sides = [build_side(args.before, args.jobs), build_side(args.after, args.jobs)]
    titles = [s[0] for s in sides]
    binaries = [s[1] for s in sides]
    with open(os.path.join(ROOT, "bench", BENCH + ".cpp"), "rb") as f:
        pictures = os.path.join(WORK, "pictures-" + hashlib.sha256(f.read()).hexdigest()[:12])
    env = dict(os.environ, TESSEL_BENCH_PICTURES=pictures, TESSEL_BENCH_TREE=ROOT, TESSEL_BENCH_OPEN_ONLY="1")
    env.pop("TESSEL_BENCH_VERBOSE", None)

    selection = r"^HostileImage/(open|thumbnail)/" if args.hostile else args.filter
    listed = subprocess.run([binaries[1], "--benchmark_list_tests", "--benchmark_filter=" + selection], env=env,
                            check=True, capture_output=True, text=True).stdout.split()
    if not listed:
        sys.exit(f"No row matches {selection}.")
    # Hostile files are many and each quick: a process of each side a round
    # takes them all.
    units = [selection] if args.hostile else ["^" + ere(n) + "$" for n in listed]

    started = load()
    print(f"Warm-up, then {args.runs} runs of {len(listed)} rows on each side (seed {seed}, load {started})...",
          file=sys.stderr)
    for binary in binaries:
        run(binary, selection, env)
    results = [{n: [] for n in listed}, {n: [] for n in listed}]
    start = time.monotonic()
    for round_ in range(args.runs):
        order = units[:]
        rng.shuffle(order)
        for unit in order:
            for side in rng.sample([0, 1], 2):
                for name, figures in run(binaries[side], unit, env).items():
                    if name in results[side]:
                        results[side][name].append(figures)
        print(f"  run {round_ + 1} of {args.runs} done, {time.monotonic() - start:.0f} s, load {load()}",
              file=sys.stderr)
    if args.save:
        with open(args.save, "w") as f:
            json.dump({"before": titles[0], "after": titles[1], "seed": seed, "runs": results}, f, indent=1)
    print(f"Medians of {args.runs} runs; load {started} at the start, {load()} at the end, {os.cpu_count()} cores.")
    table(listed, results, titles)


if __name__ == "__main__":
    main()
