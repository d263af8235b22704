#!/usr/bin/env python3
"""Times merges against copying the same bytes, and reports peak memory.

    tools/bench.py BUILD_DIR [RUNS]

Makes its data with BUILD_DIR/make_databases, then for each case runs
`tessivar back fore out` and `cat fore back > out` RUNS times each (7 by
default), alternating, each into a new output file, and prints the medians,
their ratio and the tool's peak resident memory. As the tool flushes its
output to disk before it puts it in place, a copy that does the same
(`cat fore back > out && sync out`) is timed too. BUILD_DIR/run_measured
times each command.
"""
import os
import statistics
import subprocess
import sys
import tempfile

CASES = [
    ("full table (38 MB out)", "full", 1.5),
    ("long names differing at the end", "names", 1.5),
    ("many small strings", "small", 3.0),
    ("names made to collide (40 MB back)", "collide", None),
    ("the same with ordinary names", "ordinary", None),
]


def timed(argv, stdout_path=os.devnull):
    """Runs argv through run_measured; returns (seconds, peak RSS in KiB, exit status)."""
    result = subprocess.run([RUN_MEASURED, stdout_path] + argv, check=True, capture_output=True, text=True)
    seconds, peak, status = result.stdout.split()
    return float(seconds), int(peak), int(status)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    tool = os.path.join(build, "tessivar")
    global RUN_MEASURED
    RUN_MEASURED = os.path.join(build, "run_measured")
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    with tempfile.TemporaryDirectory(dir=build) as data:
        subprocess.run([os.path.join(build, "make_databases"), "bench", data], check=True)
        out = os.path.join(data, "out.sdb")
        print(f"{'case':34} {'merge':>9} {'copy':>9} {'ratio':>6} {'target':>6} "
              f"{'copy+sync':>10} {'ratio':>6} {'peak RSS':>10}")
        medians = {}
        for title, name, target in CASES:
            fore = os.path.join(data, f"{name}-fore.sdb")
            back = os.path.join(data, f"{name}-back.sdb")
            merges, copies, durable, peak = [], [], [], 0
            for _ in range(runs):
                t, rss, code = timed([tool, back, fore, out])
                if code != 0:
                    sys.exit(f"{title}: tessivar exited with {code}")
                merges.append(t)
                peak = max(peak, rss)
                os.remove(out)
                t, _, _ = timed(["cat", fore, back], out)
                copies.append(t)
                os.remove(out)
                # The tool flushes its output to disk before putting it in
                # place; this copy does the same.
                t, _, _ = timed(["sh", "-c", 'cat "$1" "$2" > "$3" && sync "$3"', "sh", fore, back, out])
                durable.append(t)
                os.remove(out)
            m, c, d = statistics.median(merges), statistics.median(copies), statistics.median(durable)
            medians[name] = m
            goal = f"{target:6.1f}" if target else ""
            print(f"{title:34} {m * 1000:7.1f}ms {c * 1000:7.1f}ms {m / c:6.2f} {goal:>6} "
                  f"{d * 1000:8.1f}ms {m / d:6.2f} {peak / 1024:7.1f}MiB")
        _, rss, _ = timed([tool, os.path.join(examples, "background.sdb"),
                           os.path.join(examples, "foreground.sdb"), out])
        print(f"{'the example databases':34} {'':9} {'':9} {'':6} {'':6} {'':10} {'':6} {rss / 1024:7.1f}MiB")
        print(f"colliding names take {medians['collide'] / medians['ordinary']:.2f} times as long as ordinary ones"
              " (at most 2)")

        # sdbtool merges two files the same way: it should cost what tessivar does.
        sdbtool = os.path.join(build, "sdbtool")
        fore = os.path.join(data, "full-fore.sdb")
        back = os.path.join(data, "full-back.sdb")
        merges, tools, peak = [], [], 0
        for _ in range(runs):
            t, _, code = timed([tool, back, fore, out])
            tools.append(t)
            os.remove(out)
            t, rss, code = timed([sdbtool, "merge", "-o", out, back, fore])
            if code != 0:
                sys.exit(f"sdbtool merge exited with {code}")
            merges.append(t)
            peak = max(peak, rss)
            os.remove(out)
        m, t = statistics.median(merges), statistics.median(tools)
        print(f"sdbtool merge on the full table: {m * 1000:.1f}ms, tessivar {t * 1000:.1f}ms, ratio {m / t:.2f}"
              f" (at most 1.1), peak {peak / 1024:.1f}MiB")
        # A load order of ten full tables: sdbtool merges it in one run,
        # against nine chained tessivar runs; its memory stays near one
        # merge's, against tessivar's peak on the last pair.
        order = [os.path.join(data, f"order-{i}.sdb") for i in range(10)]
        chains, loads, peak, pair_peak = [], [], 0, 0
        for _ in range(max(3, runs // 2)):
            total, below = 0.0, order[0]
            for i in range(1, 10):
                step = os.path.join(data, f"step-{i}.sdb")
                t, rss, code = timed([tool, below, order[i], step])
                total += t
                if i == 9:
                    pair_peak = max(pair_peak, rss)
                below = step
            chains.append(total)
            t, rss, code = timed([sdbtool, "merge", "-o", out] + order)
            if code != 0:
                sys.exit(f"sdbtool merge of the load order exited with {code}")
            loads.append(t)
            peak = max(peak, rss)
            os.remove(out)
        c, m = statistics.median(chains), statistics.median(loads)
        print(f"load order of ten full tables: sdbtool {m * 1000:.0f}ms, nine tessivar runs {c * 1000:.0f}ms,"
              f" ratio {m / c:.2f} (at most 0.35); peak {peak / 1024:.1f}MiB, {peak / pair_peak:.2f} times"
              f" tessivar's on the last pair (at most 1.25)")
        # list and check stream the file: little memory whatever its size.
        for command in ("list", "check"):
            _, rss, code = timed([sdbtool, command, back])
            print(f"sdbtool {command} on the full table's background (38 MB): peak {rss / 1024:.1f}MiB (at most 8)")


if __name__ == "__main__":
    main()
