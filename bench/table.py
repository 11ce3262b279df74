#!/usr/bin/env python3
"""The one table of a benchmark run, in Markdown, and the cost-over-time plot, from what
scripts/bench left in OUT: Google Benchmark's JSON, hyperfine's JSON of each start-up round, the
probe's and GNU time's files of the whole-program runs, and frame_trace's CSV. Each figure stands
beside the limit or reference measured in the same run, with their ratio; targets are marked met
or missed from the figures, never assumed. What the tools print themselves (compare.py's
comparisons, hyperfine's own tables) scripts/bench keeps as they print it. Exits with 1 when a
target is missed or its figure is missing.

    table.py OUT MANAGER...    (the window managers of the start-up rows, "none" first)
"""
import csv, glob, json, math, os, re, statistics, subprocess, sys

# The targets: each figure at most this many times the one it stands beside in the same run
# (allocations: at most this many of our own per frame).
TARGETS = {
    "start to first frame, no window manager": 1.2,
    "start to banner, under a window manager": 1.25,  # fitting the frame must not hold it back
    "peak memory": 1.1,
    "Windows under Wine, start to first frame": 1.1,
    "heap allocations of our own per frame": 0,
}

if len(sys.argv) < 3:
    sys.exit("usage: table.py OUT MANAGER...")
OUT, MANAGERS = sys.argv[1], sys.argv[2:]
NAN = float("nan")
missed = 0


def path(*names):
    return os.path.join(OUT, *names)


def gbench(name):
    """Google Benchmark's runs by name without its suffixes, the median where repeated."""
    with open(path(name + ".json")) as file:
        report = json.load(file)
    runs = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name", "median") == "median":
            base = re.sub(r"/(iterations|repeats|min_time|manual_time)[^/]*", "", run["run_name"])
            scale = {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[run["time_unit"]]
            runs[base] = dict(run, us=run["real_time"] * scale)
    return runs, report["context"]


def seeds(runs, family, key="us"):
    """Mean, lowest and highest of key over the seeds of family."""
    values = [run.get(key, NAN) for name, run in runs.items() if name.startswith(family + "/seed:")]
    return (statistics.mean(values), min(values), max(values)) if values else (NAN,) * 3


def fmt(pattern, value):
    return "n/a" if math.isnan(value) else pattern % value


def duration(us):
    for limit, pattern, scale in [(1e5, "%.0f ms", 1e3), (1e4, "%.1f ms", 1e3),
                                  (1e3, "%.2f ms", 1e3), (100, "%.0f µs", 1), (0, "%.1f µs", 1)]:
        if us >= limit:
            return pattern % (us / scale)
    return "n/a"


def spread(values):
    return "%s (%s – %s)" % tuple(map(duration, values))


def ratio(value, reference):
    quotient = value / reference if reference else NAN
    return fmt("%.2g %%" if quotient < 0.01 else "%.2f×", quotient * (100 if quotient < 0.01 else 1))


def share(part, whole):
    return fmt("%.0f %%", 100 * part / whole)


def verdict(met, target):
    """A comparison with NaN, a missing figure, is false: a missed target."""
    global missed
    missed += 0 if met else 1
    return target + (" met" if met else " **missed**")


def row(*cells):
    print("| " + " | ".join(list(cells) + [""] * (6 - len(cells))) + " |")


def machine(context):
    with open("/proc/cpuinfo") as file:
        cpu = next((l.split(":", 1)[1].strip() for l in file if l.startswith("model name")), "?")
    with open("/proc/meminfo") as file:
        gb = int(file.readline().split()[1]) / 1024**2
    return "Machine: %s, %d cores, %.0f GB; OpenGL: %s, %s; Xvfb, 640 × 480 window." % (
        cpu, os.cpu_count(), gb, context["gl_renderer"], context["gl_version"])


def probe(name):
    """The probe's "key value" lines."""
    with open(path("runs", name)) as file:
        return {k: int(v) for k, _, v in (l.strip().partition(" ") for l in file) if v}


def long_runs(name):
    """Median frames per second, peak memory in MB (GNU time's where it measured, else the
    probe's working set) and the number of runs of the program name."""
    fps, memory = [], []
    for file in sorted(os.listdir(path("runs"))):
        if re.fullmatch(re.escape(name) + r"-\d+\.probe", file):
            values = probe(file)
            seconds = (values["last_swap_ns"] - values["first_swap_ns"]) / 1e9
            fps.append((values["swaps"] - 1) / seconds)
            timed = path("runs", file.replace(".probe", ".time"))
            if os.path.exists(timed):
                with open(timed) as text:
                    memory.append(int(text.read().split()[-1]) / 1024)
            else:
                memory.append(values["peak_rss_kb"] / 1024)
    return (statistics.median(fps), statistics.median(memory), len(fps)) if fps else (NAN, NAN, 0)


def startup_times(desktop):
    """Each command's run times in seconds over all hyperfine rounds on the desktop, merged."""
    times = {}
    for name in sorted(glob.glob(path("startup", desktop + "-*.json"))):
        with open(name) as file:
            for result in json.load(file)["results"]:
                times.setdefault(result["command"], []).extend(result["times"])
    return times


def program_rows(heading, desktop, ours, limit, name, first_target, banner_target=None):
    """Start to banner and to the first frame, the medians of the merged rounds, against the
    limits."""
    times = startup_times(desktop)
    rounds = len(glob.glob(path("startup", desktop + "-*.json")))
    us = lambda what: statistics.median(times[what]) * 1e6 if what in times else NAN
    for what, text in [(" banner", ": start to banner (median of %d runs in %d rounds, hyperfine)"),
                       (" first frame", ": start to first swapped frame")]:
        mine, theirs = us(ours + what), us(limit + what)
        runs = len(times.get(ours + what, []))
        target = TARGETS.get(first_target if what == " first frame" else banner_target)
        row(heading + (text % (runs, rounds) if "%" in text else text), duration(mine),
            name + (": start to its banner" if what == " banner" else ""), duration(theirs),
            ratio(mine, theirs),
            verdict(mine / theirs <= target, "≤ %g×" % target) if target else "")
    return us(ours + " first frame")


def rate_and_memory_rows(heading, ours, limit, name, memory, frame_cost):
    fps, mb, runs = long_runs(ours)
    limit_fps, limit_mb, _ = long_runs(limit)
    if frame_cost:
        row("%s: one frame, swap to swap (median of %d runs of 3 s)" % (heading, runs),
            duration(1e6 / fps), name, duration(1e6 / limit_fps), ratio(limit_fps, fps))
    else:
        row("%s: frames per second (median of %d runs of 3 s)" % (heading, runs),
            fmt("%.0f", fps), name, fmt("%.0f", limit_fps), ratio(fps, limit_fps))
    row("%s: peak %s" % (heading, memory), fmt("%.1f MB", mb), name, fmt("%.1f MB", limit_mb),
        ratio(mb, limit_mb), verdict(mb / limit_mb <= TARGETS["peak memory"],
                                     "≤ %g×" % TARGETS["peak memory"]))


def emulated_frame_row(heading, ours, native, name):
    """A frame of a build for another machine run here under its emulator, beside this machine's
    program in the same run: for information, with no target, the emulator not being that
    machine."""
    fps, _, runs = long_runs(ours)
    native_fps = long_runs(native)[0]
    row("%s: one frame, swap to swap (median of %d runs of 3 s)" % (heading, runs),
        duration(1e6 / fps), name, duration(1e6 / native_fps), ratio(native_fps, fps))


def gl_call_row(counted):
    """The calls are tested exactly by ProgramFrame; here only their number."""
    calls = sum(value for key, value in counted.items() if key.startswith("gl."))
    row("OpenGL calls in one frame of the running program (frame 100; each entry point is "
        "tested by `ProgramFrame`)", "%d" % calls)


OWNERS = [("ours", "our code"), ("ode", "ODE"), ("gl", "Mesa"), ("sdl", "SDL"),
          ("x11", "Xlib/xcb"), ("other", "other")]
PARTS = [("collide", "`dSpaceCollide`"), ("step", "`dWorldStep`"),
         ("empty", "`dJointGroupEmpty`"), ("draw", "`renderGeom` × 20 boxes"),
         ("poll", "message poll"), ("clear", "clear"), ("swap", "buffer swap"), ("sleep", "sleep")]


def allocations(count, size):
    if math.isnan(count):
        return "n/a"
    text = fmt("%.0f" if count == int(count) else "%.1f", count)
    if count > 0:
        text += " (%.1f KiB)" % (size / 1024) if size >= 1024 else " (%.0f B)" % size
    return text


def allocation_rows(counted, allocs):
    frames = counted["allocs.frames"]
    ours = counted["allocs.ours.count"] / frames
    limit = TARGETS["heap allocations of our own per frame"]
    row("heap allocations per settled frame of the running program (frames 1000–1099), our own "
        "code", fmt("%.0f", ours), "limit", "%d" % limit, "", verdict(ours <= limit, "%d" % limit))
    mean = lambda key: seeds(allocs, "allocs/settled", key)[0]
    total = 0
    for part, name in PARTS:
        count = lambda owner: mean("%s.%s.count" % (part, owner))
        size = lambda owner: mean("%s.%s.bytes" % (part, owner))
        total += sum(count(owner) for owner, _ in OWNERS)
        by = ", ".join("%s %s" % (label, allocations(count(owner), size(owner)))
                       for owner, label in OWNERS if count(owner) > 0)
        row("  inside " + name, allocations(sum(count(o) for o, _ in OWNERS),
                                            sum(size(o) for o, _ in OWNERS)), "by", by or "none")
    whole = sum(counted["allocs.%s.count" % owner] for owner, _ in OWNERS) / frames
    row("  the whole frame of the running program (poll, clear, `runFrame`, swap, sleep)",
        "%.1f" % whole, "sum of the calls above, each alone in a settled frame (%.1f contacts)"
        % mean("contacts"), "%.1f" % total, ratio(whole, total))
    row("  on other threads (llvmpipe's workers), per frame of the running program",
        "%.1f" % (counted["allocs.other_threads.count"] / frames))


def trace_rows(falling, settle):
    """The phases' medians of frame_trace's frames; and the running medians over 15 frames, for
    the plot."""
    with open(path("frames.csv")) as file:
        frames = list(csv.DictReader(file))
    columns = list(frames[0])
    with open(path("frames_median.csv"), "w", newline="") as file:
        out = csv.writer(file)
        out.writerow(columns)
        for f in range(len(frames)):
            near = frames[max(0, f - 7):f + 8]
            out.writerow([f] + [statistics.median(float(g[c]) for g in near) for c in columns[1:]])
    for phase, part, label in [("falling", frames[:falling], "0–%d" % (falling - 1)),
                               ("settled", frames[settle:], "%d–%d" % (settle, len(frames) - 1))]:
        median = lambda column: statistics.median(float(f[column]) for f in part)
        us = lambda *names: sum(median(name + "_ms") for name in names) * 1000
        head = "one frame, %s (trace frames %s, %.0f contacts): " % (phase, label,
                                                                     median("contacts"))
        for text, value in [("physics (collide %s, step %s, empty)"
                             % (duration(us("collide")), duration(us("step"))),
                             us("collide", "step", "empty")),
                            ("clear, draw, `glFinish`", us("clear", "draw")),
                            ("buffer swap", us("swap")),
                            ("sleep (1 ms asked) and message poll", us("sleep", "poll"))]:
            row(head + text, duration(value), "whole frame", duration(us("frame")),
                share(value, us("frame")))


def main():
    (physics, physics_context), (draw, context) = gbench("physics"), gbench("draw")
    falling, settle = int(physics_context["falling_frames"]), int(physics_context["settle_frames"])
    numbers = sorted(n.rsplit(":", 1)[1] for n in physics if n.startswith("physics/frame/falling"))
    print(machine(context) + " Physics and drawing: mean over seeds %s (lowest – highest seed).\n"
          % ", ".join(numbers))
    row("Figure", "Measured", "Against (same run)", "Its value", "Ratio", "Target")
    row("---", "---:", "---", "---:", "---:", "---")
    for phase, frames in [("falling", "frames 0–%d" % (falling - 1)),
                          ("settled", "frames %d+" % settle)]:
        family = lambda kind: "physics/%s/%s" % (kind, phase)
        frame = seeds(physics, family("frame"))
        collide = seeds(physics, family("collide"))
        row("physics frame, %s (%s, %.1f contacts): `stepScene`"
            % (phase, frames, seeds(physics, family("frame"), "contacts")[0]), spread(frame),
            "collision alone (`collideScene`)", spread(collide), ratio(frame[0], collide[0]))
    for phase in ("falling", "settled"):
        boxes, empty = seeds(draw, "draw/boxes/" + phase), seeds(draw, "draw/boxes/" + phase,
                                                                 "empty_us")
        row("draw the 20 boxes, %s: clear, `renderGeom` every slot, `glFinish`" % phase,
            spread(boxes), "empty frame: clear, `glFinish`", spread(empty),
            ratio(boxes[0], empty[0]))
    settled = seeds(draw, "draw/boxes/settled")
    swap = seeds(draw, "draw/boxes/settled", "swap_us")
    row("buffer swap of a drawn frame (`swapBuffers`: `glXSwapBuffers`)", spread(swap),
        "drawing the settled boxes", spread(settled), ratio(swap[0], settled[0]))

    first = {}
    for manager in MANAGERS:
        under = "" if manager == "none" else " under " + manager
        targets = (("start to first frame, no window manager", None) if manager == "none" else
                   (None, "start to banner, under a window manager"))
        first[manager] = program_rows("program" + under, manager, "pelmora", "minimal",
                                      "`bench/minimal_window`" + under, *targets)
    rate_and_memory_rows("program", "pelmora", "minimal", "`bench/minimal_window`",
                         "resident memory (GNU time)", False)
    build = physics.get("physics/build", {}).get("us", NAN)
    row("scene build in the program's start-up (`createWorld`, 20 × `spawnBox`), in-process",
        duration(build), "program: start to first swapped frame", duration(first["none"]),
        ratio(build, first["none"]))
    windows, minimal = "Windows under Wine, `pelmora.exe`", "minimal Win32 window (`.exe`)"
    program_rows(windows, "windows", "pelmora.exe", "minimal.exe", minimal,
                 "Windows under Wine, start to first frame")
    rate_and_memory_rows(windows, "pelmora.exe", "minimal.exe", minimal, "working set (probe)",
                         True)

    arm64, native = "arm64 under qemu, for information: `pelmora`", "program here, natively"
    program_rows(arm64, "arm64", "pelmora-arm64", "pelmora", native, None)
    emulated_frame_row(arm64, "pelmora-arm64", "pelmora", native)

    counted = probe("count.probe")
    gl_call_row(counted)
    allocation_rows(counted, gbench("allocs")[0])
    trace_rows(falling, settle)

    plot = subprocess.run(["gnuplot", "-e", "raw='%s'; smooth='%s'; png='%s'" % (
        path("frames.csv"), path("frames_median.csv"), path("frames.png")),
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "frames.gnuplot")]).returncode
    if missed or plot:
        print("table: %d target(s) missed%s" % (missed, "; no plot" if plot else ""),
              file=sys.stderr)
    return 1 if missed or plot else 0


if __name__ == "__main__":
    sys.exit(main())
