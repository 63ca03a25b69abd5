#!/usr/bin/env python3
"""What a program's resident memory is, mapping by mapping, on its still screen.

Runs the program (practice_fixed by default) under an Xvfb of its own, and
under `strace -k`, which records every
anonymous mmap with the calls that made it. After SECONDS, once the program
paces its frames (its start-up is over) and has been all but idle for half
a second (its screen is still), it reads /proc/PID/smaps and
/proc/PID/pagemap and prints:

- each mapped file (each shared library, the executable, fontconfig's cache
  files, the locale's data): resident, proportional (Pss), private and shared;
- the X shared memory segment (the window's framebuffer, an XShm image);
- the heap (brk) and the stacks;
- the anonymous mappings, split by the blocks mmap made in them, each named
  by the first function of the program's own code on its call stack (and
  the library that asked, when one did): the canvas, each picture's pixels,
  FreeType's buffers... Pages are counted resident from the page map.

The program is then ended with SIGTERM (the kit's normal shutdown).

Usage: bench/memory_map.py [--build build-bench] [--program practice_fixed]
                           [--seconds 2]
"""
import argparse
import os
import platform
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.sysconf("SC_PAGE_SIZE")

# A block at least this large is shown on its own, with its size.
BLOCK_SHOWN = 64 * 1024

# Libraries whose frames are the allocator's own, not who asked for memory.
ALLOCATOR_LIBRARIES = ("libc.so", "libstdc++.so", "libgcc_s.so")


def start_xvfb(work):
    """An Xvfb of our own on a free display number; its process and DISPLAY."""
    number_path = os.path.join(work, "display")
    with open(number_path, "w") as number_file:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(number_file.fileno()), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(number_file.fileno(),), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work, "xvfb.log"), "w"))
    for _ in range(100):
        with open(number_path) as number_file:
            number = number_file.readline().strip()
        if number:
            return xvfb, ":" + number
        time.sleep(0.05)
    sys.exit("Xvfb did not start")


def frame_of(line):
    """(library path, function) of a `strace -k` frame line."""
    match = re.match(r"\s*> (\S+?)\((.*)\+0x[0-9a-f]+\) \[0x[0-9a-f]+\]", line)
    if not match:
        match = re.match(r"\s*> (\S+?)\(\) \[0x[0-9a-f]+\]", line)
        return (match.group(1), "") if match else ("", "")
    return match.group(1), match.group(2)




def kit_operations():
    """The names of the kit's operations, as platform/kit.h declares them."""
    with open(os.path.join(ROOT, "platform", "kit.h")) as header:
        return set(re.findall(r"^\s*(?:const\s+)?\w+\s*\**\s+([A-Z]\w*)\s*\(", header.read(),
                              re.M))


def function_name(function):
    """A function's bare name: no namespace, no parameters."""
    function = function.replace("(anonymous namespace)::", "")
    return re.sub(r"\(.*", "", function).split("::")[-1]


KIT_OPERATIONS = kit_operations()


def allocator_name(frames, program):
    """Who asked for a block: the kit's operation the program called (the
    outermost of its own frames that is one), the innermost function of the
    program's own code, and the library that called the allocator when it is
    not the program itself."""
    asker = next((os.path.basename(path) for path, _ in frames
                  if os.path.basename(path) and
                  not os.path.basename(path).startswith(ALLOCATOR_LIBRARIES)), "")
    own = [function_name(f) for path, f in frames if os.path.basename(path) == program and f]
    if not asker:
        return "malloc's own (the arena of a second thread)"
    if not own:
        return asker.split(".so")[0] + ".so"
    operation = next((name for name in reversed(own) if name in KIT_OPERATIONS), own[-1])
    where = operation if operation == own[0] else f"{operation}: {own[0]}"
    if asker == program:
        return where
    return f"{where} ({asker.split('.so')[0]}.so)"


def subtract(blocks, start, end):
    """Removes [start, end) from the blocks (start, end, name)."""
    kept = []
    for b_start, b_end, name in blocks:
        if b_end <= start or b_start >= end:
            kept.append((b_start, b_end, name))
            continue
        if b_start < start:
            kept.append((b_start, start, name))
        if b_end > end:
            kept.append((end, b_end, name))
    return kept


def anonymous_blocks(trace_path, program):
    """The anonymous blocks mmap made that are still mapped, each named."""
    call = re.compile(r"^(\d+)\s+(mmap|munmap|mremap)\((.*)\) = (0x[0-9a-f]+|0|-1.*)$")
    # A call another thread's interrupted: its start, then its end.
    started = re.compile(r"^(\d+)\s+(mmap|munmap|mremap)\((.*) <unfinished \.\.\.>$")
    resumed = re.compile(
        r"^(\d+)\s+<\.\.\. (mmap|munmap|mremap) resumed>(.*)\) = (0x[0-9a-f]+|0|-1.*)$")
    blocks, pending, unfinished = [], None, {}

    def settle():
        nonlocal blocks, pending
        if not pending:
            return
        kind, args, result, frames = pending
        pending = None
        if kind == "munmap":
            start, length = int(args[0], 16), int(args[1])
            blocks = subtract(blocks, start, start + length)
        elif kind == "mmap" and result.startswith("0x"):
            start, length = int(result, 16), int(args[1])
            blocks = subtract(blocks, start, start + length)
            if "MAP_ANONYMOUS" in args[3]:
                name = allocator_name(frames, program)
                if length >= BLOCK_SHOWN:
                    name += f", a block of {length // 1024} kB"
                blocks.append((start, start + length, name))
        elif kind == "mremap" and result.startswith("0x"):
            old, old_length, new_length = int(args[0], 16), int(args[1]), int(args[2])
            names = [n for s, e, n in blocks if s <= old < e]
            blocks = subtract(blocks, old, old + old_length)
            start = int(result, 16)
            blocks.append((start, start + new_length, names[0] if names else "mremap"))

    with open(trace_path) as trace:
        for line in trace:
            if line.startswith(" >"):
                if pending:
                    pending[3].append(frame_of(line))
                continue
            settle()
            line = line.rstrip()
            match = started.match(line)
            if match:
                unfinished[match.group(1)] = match.group(3)
                continue
            match = resumed.match(line)
            if match:
                arguments = unfinished.pop(match.group(1), "") + match.group(3)
            else:
                match = call.match(line)
                arguments = match.group(3) if match else ""
            if match:
                args = [a.strip() for a in arguments.split(",")]
                pending = (match.group(2), args, match.group(4), [])
    settle()
    return blocks


def read_smaps(pid):
    """The mappings: (start, end, name, fields in kB)."""
    mappings = []
    header = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$")
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            match = header.match(line)
            if match:
                mappings.append((int(match.group(1), 16), int(match.group(2), 16),
                                 match.group(3), {}))
                continue
            field = re.match(r"^(\w+):\s+(\d+) kB", line)
            if field and mappings:
                mappings[-1][3][field.group(1)] = int(field.group(2))
    return mappings


def resident_pages(pid, start, end):
    """Which pages of [start, end) are in memory (present or swapped)."""
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        pagemap.seek(start // PAGE * 8)
        data = pagemap.read((end - start) // PAGE * 8)
    return [(entry >> 62) & 3 != 0 for (entry,) in struct.iter_unpack("<Q", data)]


def cpu_seconds(pid):
    """utime + stime of the process, all threads (fields 14 and 15 of stat)."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# clock_nanosleep, where the flip's pacing sleeps: a program seen in it has
# presented its first frame.
PACING_SYSCALL = {"x86_64": "230", "aarch64": "115"}.get(platform.machine())


def pacing(pid):
    """Whether the program's main thread is sleeping in the flip's pacing."""
    try:
        with open(f"/proc/{pid}/syscall") as syscall:
            return syscall.read().split()[0] == PACING_SYSCALL
    except (OSError, IndexError):
        return False


def wait_until_still(pid, tracer, limit=60):
    """Waits until the program paces its frames (its start-up is over) and
    has been all but idle (under 5 % of a core) for half a second: its
    screen is still. The start-up alone can take seconds under strace on a
    busy machine, and waits for the X server meanwhile."""
    deadline = time.monotonic() + limit
    paced = PACING_SYSCALL is None
    before, since = cpu_seconds(pid), time.monotonic()
    while time.monotonic() < deadline and tracer.poll() is None:
        time.sleep(0.05)
        paced = paced or pacing(pid)
        if time.monotonic() - since < 0.5:
            continue
        now = cpu_seconds(pid)
        if paced and now - before < 0.025:
            return True
        before, since = now, time.monotonic()
    return False


def status_kb(pid, name):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return -1


def file_group(name):
    if name.startswith("/SYSV"):
        return "X shared memory: the window's framebuffer (XShm image)"
    if "/fontconfig/" in name and name.endswith(".cache-8"):
        return "fontconfig's cache files"
    if name.startswith("/usr/lib/locale/") or "/gconv/" in name:
        return "locale data"
    if name.startswith("/usr/share/fonts/"):
        return "font file: " + os.path.basename(name)
    if name in ("[heap]", "[stack]", "[vdso]", "[vvar]", "[vsyscall]"):
        return name
    base = os.path.basename(name.replace(" (deleted)", ""))
    if ".so" in base:
        return "library " + re.sub(r"\.so.*", ".so", base)
    return "file " + base


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--program", default="practice_fixed")
    parser.add_argument("--seconds", type=float, default=2.0)
    options = parser.parse_args()
    executable = os.path.join(ROOT, options.build, options.program)
    if not os.access(executable, os.X_OK):
        sys.exit(f"no program at {executable} (build it first)")
    for tool in ("Xvfb", "strace"):
        if subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode:
            sys.exit(f"{tool} is not installed (tools/install-deps.sh)")

    with tempfile.TemporaryDirectory() as work:
        xvfb, display = start_xvfb(work)
        env = dict(os.environ, DISPLAY=display)
        env.pop("LD_PRELOAD", None)
        trace_path = os.path.join(work, "trace")
        started = time.monotonic()
        tracer = subprocess.Popen(
            ["strace", "-f", "-k", "-qq", "-e", "trace=mmap,munmap,mremap", "-o", trace_path,
             executable], cwd=ROOT, env=env)
        try:
            time.sleep(options.seconds)
            with open(trace_path) as trace:
                pid = int(trace.readline().split()[0])
            if not wait_until_still(pid, tracer):
                sys.exit(f"{options.program} did not reach its still screen")
            elapsed = time.monotonic() - started
            peak, now = status_kb(pid, "VmHWM"), status_kb(pid, "VmRSS")
            mappings = read_smaps(pid)
            anonymous = [(s, e, resident_pages(pid, s, e)) for s, e, n, _ in mappings if not n]
            os.kill(pid, signal.SIGTERM)
            tracer.wait(timeout=10)
        finally:
            if tracer.poll() is None:
                tracer.kill()
            xvfb.terminate()
            xvfb.wait()
        blocks = anonymous_blocks(trace_path, options.program)

    rows = {}  # name: [rss, pss, private, shared] in kB

    def add(name, rss, pss, private, shared):
        row = rows.setdefault(name, [0, 0, 0, 0])
        for i, value in enumerate((rss, pss, private, shared)):
            row[i] += value

    for start, end, name, fields in mappings:
        if not name:
            continue
        group = file_group(name)
        if group.startswith("file ") and os.path.basename(name) == options.program:
            group = "the program's own code and data"
        add(group, fields.get("Rss", 0), fields.get("Pss", 0),
            fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0),
            fields.get("Shared_Clean", 0) + fields.get("Shared_Dirty", 0))
    for start, end, pages in anonymous:
        for index, present in enumerate(pages):
            if not present:
                continue
            page = start + index * PAGE
            owner = next((n for s, e, n in blocks if s <= page < e), None)
            group = (f"anonymous: {owner}" if owner else
                     "anonymous: mapped at exec (the zeroed data of the program and ld.so)")
            add(group, PAGE // 1024, PAGE // 1024, PAGE // 1024, 0)

    print(f"{options.program} on its still screen under Xvfb, after {elapsed:.1f} s: "
          f"resident {now} kB now, {peak} kB at the peak (VmHWM)")
    print(f"  {'resident':>9} {'Pss':>7} {'private':>8} {'shared':>7}  kB  mapping")
    libraries = [0, 0, 0, 0]
    library_count = 0
    for name, row in sorted(rows.items(), key=lambda item: -item[1][0]):
        if row[0] == 0:
            continue
        if name.startswith("library "):
            library_count += 1
            libraries = [a + b for a, b in zip(libraries, row)]
        print(f"  {row[0]:9d} {row[1]:7d} {row[2]:8d} {row[3]:7d}      {name}")
    total = [sum(row[i] for row in rows.values()) for i in range(4)]
    print(f"  {libraries[0]:9d} {libraries[1]:7d} {libraries[2]:8d} {libraries[3]:7d}      "
          f"all {library_count} shared libraries together")
    print(f"  {total[0]:9d} {total[1]:7d} {total[2]:8d} {total[3]:7d}      total")


if __name__ == "__main__":
    main()
