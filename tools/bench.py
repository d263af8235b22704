#!/usr/bin/env python3
"""The merge's cost, case by case: its own work, its time against a copy,
and its memory.

    tools/bench.py BUILD_DIR [RUNS] [--markdown FILE]

With --markdown, the figures also go as a table into FILE, between its
lines <!-- bench:begin --> and <!-- bench:end --> (docs/performance.md).

Makes its data with BUILD_DIR/make_databases, then for each case of
`tessivar back fore out`:

- the user-space instructions per input byte, counted by Valgrind's
  callgrind (when `valgrind` is installed): the work the tool itself does,
  which does not swing with the machine's load as times do;
- RUNS (31 by default) paired runs of the merge and of `cat fore back > out`
  one after the other, each into a new file: the median of the pairs' time
  ratios and its spread (the middle half of the ratios), and the medians of
  both times;
- the tool's peak resident memory.

The goals in instructions and memory, which do not depend on the
machine's load, end the run with status 1 when one is missed; times are
only reported. Then sdbtool against tessivar, a load order of ten full tables, and, where
the page is built and its test packages are installed, the page's figures
in headless Chromium. BUILD_DIR/run_measured times each command.
"""
import argparse
import filecmp
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import struct
import sys
import tempfile

# (title, data stem, goal in instructions per byte, goal in MiB of peak memory)
CASES = [
    ("full table (38 MB out)", "full", 0.25, 48),
    ("long names differing at the end", "names", 0.8, None),
    ("many small strings", "small", 15.0, 4),
    ("lookups: ordinary names (40 MB back)", "ordinary", None, None),
    ("lookups: names made to collide", "collide", None, None),
]


def timed(argv, stdout_path=os.devnull):
    """Runs argv through run_measured; returns (seconds, peak RSS in KiB, exit status)."""
    result = subprocess.run([RUN_MEASURED, stdout_path] + argv, check=True, capture_output=True, text=True)
    seconds, peak, status = result.stdout.split()
    return float(seconds), int(peak), int(status)


def instructions(argv, data, codes=(0,)):
    """User-space instructions of one run under callgrind, or None without Valgrind."""
    if not shutil.which("valgrind"):
        return None
    out = os.path.join(data, "callgrind.out")
    result = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + argv,
                            capture_output=True, text=True)
    if result.returncode not in codes:
        sys.exit(f"callgrind failed on {argv}:\n{result.stderr}")
    os.remove(out)
    match = re.search(r"Collected : (\d+)", result.stderr) or re.search(r"I\s+refs:\s+([\d,]+)", result.stderr)
    return int(match.group(1).replace(",", ""))


def one_string_database(path, name, tail):
    """Writes a database of one block holding one string, in the long form."""
    payload = b"\0\0" + name + b"\0" + tail
    string = b"\x01" + struct.pack("<I", 2 * len(payload) + 1) + payload
    block = b"\x00" + struct.pack("<I", 2 * len(string) + 1) + string
    with open(path, "wb") as f:
        f.write(b"\x01" + struct.pack("<I", 2 * len(block) + 1) + block + bytes([0, 0, 2, 0x0C, 2, 8, 1, 0, 0, 0]))


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], q[2]


def write_markdown(path, rows, commands, notes):
    """Puts the tables and the notes between the file's bench markers."""
    lines = ["| case | instructions a byte | goal | merge | copy | ratio | middle half | peak memory |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    lines += ["", "| command | instructions a byte | goal | peak memory | goal |", "|---|---:|---:|---:|---:|"]
    lines += ["| " + " | ".join(row) + " |" for row in commands]
    lines += [""] + [f"- {note}" for note in notes]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    begin, end = "<!-- bench:begin -->\n", "<!-- bench:end -->"
    if begin not in text or end not in text:
        sys.exit(f"{path} has no {begin.strip()} ... {end} lines for the table")
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(head + begin + "\n".join(lines) + "\n" + end + tail)


def main():
    parser = argparse.ArgumentParser(description="The merge's cost, case by case.")
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("runs", nargs="?", type=int, default=31)
    parser.add_argument("--markdown", metavar="FILE", help="also write the figures into FILE's bench table")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    runs = args.runs
    rows, notes = [], []
    tool = os.path.join(build, "tessivar")
    global RUN_MEASURED
    RUN_MEASURED = os.path.join(build, "run_measured")
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    with tempfile.TemporaryDirectory(dir=build) as data:
        subprocess.run([os.path.join(build, "make_databases"), "bench", data], check=True)
        out = os.path.join(data, "out.sdb")
        print(f"{'case':38} {'instr/B':>8} {'goal':>5} {'merge':>9} {'copy':>9} {'ratio':>6} {'middle half':>12}"
              f" {'peak RSS':>9}")
        per_byte, missed = {}, []
        for title, name, goal, memory_goal in CASES:
            fore = os.path.join(data, f"{name}-fore.sdb")
            back = os.path.join(data, f"{name}-back.sdb")
            size = os.path.getsize(fore) + os.path.getsize(back)
            count = instructions([tool, back, fore, out], data)
            per_byte[name] = count / size if count else None
            merges, copies, ratios, peak = [], [], [], 0
            for _ in range(runs):
                t, rss, code = timed([tool, back, fore, out])
                if code != 0:
                    sys.exit(f"{title}: tessivar exited with {code}")
                os.remove(out)
                c, _, _ = timed(["cat", fore, back], out)
                os.remove(out)
                merges.append(t)
                copies.append(c)
                ratios.append(t / c)
                peak = max(peak, rss)
            low, high = quartiles(ratios)
            if goal and per_byte[name] and per_byte[name] > goal:
                missed.append(f"{title}: {per_byte[name]:.3f} instructions a byte, the goal {goal}")
            if memory_goal and peak / 1024 > memory_goal:
                missed.append(f"{title}: peak {peak / 1024:.1f}MiB, the goal {memory_goal}MiB")
            shown = f"{per_byte[name]:8.3f}" if per_byte[name] else f"{'-':>8}"
            rows.append([title, shown.strip(), str(goal or ""), f"{statistics.median(merges) * 1000:.1f} ms",
                         f"{statistics.median(copies) * 1000:.1f} ms", f"{statistics.median(ratios):.2f}",
                         f"{low:.2f}-{high:.2f}", f"{peak / 1024:.1f} MiB"])
            print(f"{title:38} {shown} {goal if goal else '':>5} {statistics.median(merges) * 1000:7.1f}ms"
                  f" {statistics.median(copies) * 1000:7.1f}ms {statistics.median(ratios):6.2f}"
                  f" {low:5.2f}-{high:<5.2f} {peak / 1024:7.1f}MiB")
        _, rss, _ = timed([tool, os.path.join(root, "examples", "background.sdb"),
                           os.path.join(root, "examples", "foreground.sdb"), out])
        print(f"{'the example databases':38} {'':8} {'':5} {'':9} {'':9} {'':6} {'':12} {rss / 1024:7.1f}MiB")
        rows.append(["the example databases", "", "", "", "", "", "", f"{rss / 1024:.1f} MiB"])
        if per_byte["collide"] and per_byte["ordinary"]:
            flooding = per_byte["collide"] / per_byte["ordinary"]
            notes.append(f"colliding names cost {flooding:.3f} times the instructions of ordinary ones (at most 1.1)")
            print(notes[-1])
            if flooding > 1.1:
                missed.append(f"colliding names: {flooding:.3f} times ordinary ones, the goal 1.1")
        else:
            print("instructions not counted: Valgrind is not installed")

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
        notes.append(f"sdbtool merge on the full table: {m * 1000:.1f} ms, tessivar {t * 1000:.1f} ms, ratio"
                     f" {m / t:.2f} (at most 1.1), peak {peak / 1024:.1f} MiB")
        print(notes[-1])
        # The commands that read many files, and the rest of sdbtool's: a
        # row each, with goals in instructions a byte and in peak memory.
        commands = []

        def command(title, argv, size, goal=None, memory=None, codes=(0,), count=False):
            """Measures one command, and counts its instructions where there is a goal for them or `count`;
            memory: (goal, base in KiB, how the goal reads)."""
            count = instructions(argv, data, codes) if goal or count else None
            _, rss, code = timed(argv)
            if code not in codes:
                sys.exit(f"{title}: exited with {code}")
            per = count / size if count else None
            shown = f"{per:.3f}" if per else "-"
            peak = f"{rss / 1024:.1f} MiB"
            memory_goal = ""
            if memory:
                limit, base, reads = memory
                peak += f" ({rss / base:.2f}x)" if base != 1024 else ""
                memory_goal = reads
                if rss > limit * base:
                    missed.append(f"{title}: peak {rss / 1024:.1f} MiB, the goal {reads}")
            if goal and per and per > goal:
                missed.append(f"{title}: {per:.3f} instructions a byte, the goal {goal}")
            commands.append([title, shown, str(goal or ""), peak, memory_goal])
            print(f"{title:52} {shown:>8} {str(goal or ''):>5} {peak:>18} {memory_goal}")
            return count

        order = [os.path.join(data, f"order-{i}.sdb") for i in range(50)]
        table = os.path.getsize(order[0])
        # tessivar's peak on a pair of full tables: what a load order may take.
        _, pair_peak, _ = timed([tool, order[8], order[9], out])
        os.remove(out)
        merge = [sdbtool, "merge", "-o", out]
        # 0.35 before each of its 20,000 conflicts said how many bytes the
        # displaced version differs by: measuring it and the longer lines
        # cost 0.03 more.
        three = command("sdbtool merge, 3 full tables", merge + order[:3], 3 * table, 0.38)
        command("sdbtool merge, 10 full tables", merge + order[:10], 10 * table, None,
                (1.1, pair_peak, "1.1x tessivar's pair"))
        command("sdbtool merge, 50 full tables", merge + order, 50 * table, None,
                (1.1, pair_peak, "1.1x tessivar's pair"))
        os.remove(out)
        # Ten full tables in one run against the nine chained tessivar runs
        # they replace, paired; times swing with the machine, so this is shown
        # and not held to a goal.
        ratios = []
        for _ in range(max(3, runs // 4)):
            total, below = 0.0, order[0]
            for i in range(1, 10):
                step = os.path.join(data, f"step-{i}.sdb")
                t, _, _ = timed([tool, below, order[i], step])
                total += t
                below = step
            t, _, code = timed(merge + order[:10])
            ratios.append(t / total)
            os.remove(out)
        notes.append(f"sdbtool merge of ten full tables takes {statistics.median(ratios):.2f} times the time of the"
                     f" nine chained tessivar runs it replaces (median of {len(ratios)} pairs; the aim is 0.3)")
        print(notes[-1])
        command("sdbtool diff, two full tables", [sdbtool, "diff", back, fore], os.path.getsize(back) + os.path.getsize(fore),
                0.35, (8, 1024, "8 MiB"), codes=(1,))
        command("sdbtool check, a full table", [sdbtool, "check", back], os.path.getsize(back), 0.3)
        command("sdbtool list, a full table", [sdbtool, "list", back], os.path.getsize(back), 0.3)
        command("sdbtool find over 50 full tables", [sdbtool, "find", "nnnnn-9-1999"] + order, 50 * table, 0.3)
        # A mod list merges database by database: it costs no more than its
        # databases' load orders, and holds no more than one of them.
        mods = []
        for i in range(3):
            mods.append(os.path.join(data, f"mod-{i}"))
            os.makedirs(os.path.join(mods[-1], "Data"), exist_ok=True)
            for name in ("spells.sdb", "Data/items.sdb"):
                os.symlink(order[i], os.path.join(mods[-1], name))
        folder = os.path.join(data, "merged-mods")
        mod_list = command("sdbtool merge, 3 mods of 2 full tables each", [sdbtool, "merge", "-o", folder] + mods,
                           6 * table, None, (1.1, pair_peak, "1.1x tessivar's pair"), count=True)
        if mod_list and three and mod_list > 2 * three * 1.02:
            missed.append(f"sdbtool merge of a mod list: {mod_list / (2 * three):.2f} times its two load orders'"
                          " instructions, the goal 1.0")
        notes.append(f"the mod list costs {mod_list / (2 * three):.2f} times the instructions of its two databases'"
                     " load orders (at most 1.0)" if mod_list and three else "the mod list: instructions not counted")
        print(notes[-1])
        shutil.rmtree(folder)
        # delta holds one table, as the two-file merge does; repair the one
        # table a merge holds; export streams; import holds the database it
        # writes, not the text it reads.
        _, pair_rss, _ = timed([tool, back, fore, out])
        os.remove(out)
        command("sdbtool delta of the full table's two files", [sdbtool, "delta", "-o", out, back, fore],
                os.path.getsize(back) + os.path.getsize(fore), 1.0, (1.25, pair_rss, "1.25x tessivar's merge"),
                codes=(0, 1))
        os.remove(out)
        command("sdbtool repair of a full table", [sdbtool, "repair", "-o", out, back], os.path.getsize(back), 0.5,
                (1.25, pair_rss, "1.25x tessivar's merge"))
        os.remove(out)
        text = os.path.join(data, "full-back.json")
        command("sdbtool export of a full table (cp1252)", [sdbtool, "export", "--encoding", "cp1252", "-o", text, back],
                os.path.getsize(back), 10, (1.25, pair_rss, "1.25x tessivar's merge"))
        command("sdbtool import of its export", [sdbtool, "import", "-o", out, text], os.path.getsize(text), 120,
                (2.0, os.path.getsize(back) / 1024, "2x the database it writes"))
        if not filecmp.cmp(out, back, shallow=False):
            sys.exit("sdbtool import of the export is not the full table's background")
        os.remove(out)
        os.remove(text)
        # Two unrelated 2,000-byte versions of a string aligned: the bound
        # stops the alignment and marks them whole. Its cost is find
        # --versions' above find's.
        rng = random.Random(2000)
        unrelated = [os.path.join(data, f"unrelated-{i}.sdb") for i in range(2)]
        for path in unrelated:
            one_string_database(path, b"x", bytes(rng.randrange(256) for _ in range(1991)))
        find = [sdbtool, "find", "--json", "x"] + unrelated
        versions = [sdbtool, "find", "--versions", "--json", "x"] + unrelated
        found = json.loads(subprocess.run(versions, check=True, capture_output=True, text=True).stdout)["found"]
        if not found[0]["changes"]["marked_whole"] or os.path.getsize(unrelated[0]) != 2020:
            sys.exit("two unrelated 2,000-byte versions were not marked whole")
        aligning = instructions(versions, data) - instructions(find, data) if shutil.which("valgrind") else None
        times = [timed(versions)[0] - timed(find)[0] for _ in range(max(runs, 5))]
        took = statistics.median(times) * 1000
        notes.append(f"two unrelated 2,000-byte versions aligned and marked whole: {took:.1f} ms above find's time"
                     + (f", {aligning / 1e6:.1f} million instructions (at most 15)" if aligning is not None else ""))
        print(notes[-1])
        if aligning is not None and aligning > 15e6:
            missed.append(f"aligning two unrelated 2,000-byte versions: {aligning / 1e6:.1f} million instructions, the goal 15")
        # The page, where it is built and its browser driver is installed.
        page = os.path.join(build, "page", "tessivar.html")
        tests = os.path.join(root, "web", "tests")
        if os.path.exists(page) and os.path.isdir(os.path.join(tests, "node_modules", "puppeteer-core")):
            result = subprocess.run(["node", os.path.join(tests, "bench.mjs"), page, data, "7"],
                                    check=True, capture_output=True, text=True)
            figures = json.loads(result.stdout)
            notes.append(f"the page, full table chosen to merge shown: median {figures['full_median']:.2f} s of"
                         f" {len(figures['full_seconds'])} in Chromium")
            print(notes[-1])
            mib = 1048576
            for engine, thirty in figures["thirty"].items():
                notes.append(f"the page in {engine}, {thirty['files']} full tables merged and shown in"
                             f" {thirty['seconds']:.1f} s: WebAssembly heap {thirty['heap_bytes'] / mib:.1f} MiB (at most"
                             f" 160), the page's process {thirty['page_process_bytes'] / mib:.0f} MiB (at most 400),"
                             f" the whole browser {thirty['browser_bytes'] / mib:.0f} MiB; the page's process once the"
                             f" files are removed {thirty['page_process_bytes_removed'] / mib:.0f} MiB")
                print(notes[-1])
                if thirty["heap_bytes"] > 160 * mib:
                    missed.append(f"the page's heap for thirty full tables in {engine} is over 160 MiB")
                if thirty["page_process_bytes"] > 400 * mib:
                    missed.append(f"the page's process for thirty full tables in {engine} is over 400 MiB")
        else:
            print("the page: not built here, or `npm ci --prefix web/tests` not run")

    if args.markdown:
        write_markdown(args.markdown, rows, commands, notes)
    for line in missed:
        print("goal missed: " + line)
    if missed:
        sys.exit(1)


if __name__ == "__main__":
    main()
