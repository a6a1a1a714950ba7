#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows tarnovel-cli.exe in a Chinese console, under Wine.

Wine gives a program started on a pseudo-terminal a real console; with the
zh_CN.UTF-8 locale its code page is 936, as on a Chinese Microsoft Windows,
and what the console shows reaches the terminal as UTF-8. Chinese from the
arguments, a UTF-8 table, a GBK table and a file name in an error must arrive
intact there, typed input ends at a line holding only Ctrl+Z, and through a
pipe the bytes are those the program wrote before it knew of consoles.

Usage: console_test.py WINE-RUN TARNOVEL-CLI.EXE
"""
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time
import tty

WINE_RUN, CLI = (os.path.abspath(path) for path in sys.argv[1:3])
LIMIT = 60  # seconds for any one run

TABLE = "名称;地址;注释\r\n1号泵;Q0.0;主泵\r\n液位;AIW4;4-20mA\r\n"
RESULTS = ["名称;地址;注释;input;plc;table;reference;reference6;offset;offset_hex;count;bit;byte;"
           "read_fc;write_fc;warning;error",
           "1号泵;Q0.0;主泵;Q0.0;Q0.0;coil;00001;000001;0;0x0000;1;;;01;05 15;;",
           "液位;AIW4;4-20mA;AIW4;AIW4;input register;30003;300003;2;0x0002;1;;;04;;;"]
MISSING = "tarnovel-cli: cannot open 缺少的表.csv: No such file or directory"

work = tempfile.mkdtemp(prefix="tarnovel-console-")
failures = []


def check(name, shown, expected):
    if shown != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  shown    {shown!r}")


def chinese_locale():
    """zh_CN.UTF-8 in a folder of its own: Wine takes code page 936 from the
    name alone, but writes '?' for every Chinese character to a terminal
    whose locale the C library does not have."""
    folder = os.path.join(work, "locale")
    os.makedirs(folder)
    subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", os.path.join(folder, "zh_CN.UTF-8")],
                   check=True, timeout=LIMIT, stdout=subprocess.DEVNULL)
    return dict(os.environ, LOCPATH=folder, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")


ENV = chinese_locale()
with open(os.path.join(work, "点表.csv"), "wb") as f:
    f.write(TABLE.encode("utf-8"))
with open(os.path.join(work, "gbk.csv"), "wb") as f:
    f.write(TABLE.encode("gbk"))


def shown_text(raw):
    """What the terminal shows: the console's escape sequences and carriage returns taken away."""
    text = raw.decode("utf-8", errors="replace")
    text = re.sub(r"\x1b\[(\d*)C", lambda move: " " * int(move.group(1) or 1), text)  # blanks as cursor moves
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", "", text)
    return [line for line in text.replace("\r", "").split("\n") if line.strip()]


def in_console(args, typed=(), until=None):
    """Runs it on a pseudo-terminal of 200 columns. `typed` holds pairs of the
    text to wait for and the keys to type then; once `until` is shown, it is
    ended. Gives the lines shown and the exit status (None when it did not end
    by itself in time)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    tty.setraw(slave)  # as Wine sets it, but only once the program reads: keys typed before pass as they are
    process = subprocess.Popen([WINE_RUN, CLI] + args, stdin=slave, stdout=slave, stderr=slave, cwd=work,
                               env=ENV, start_new_session=True)
    os.close(slave)
    raw = b""
    pending = list(typed)
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        if pending and pending[0][0].encode("utf-8") in raw:
            os.write(master, pending.pop(0)[1])
        if until is not None and until.encode("utf-8") in raw:
            break
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal's last user has gone
                break
            if not chunk:
                break
            raw += chunk
        elif process.poll() is not None:
            break
    try:
        status = process.wait(timeout=1 if until is not None else max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status = None
    os.close(master)
    return shown_text(raw), status


def through_pipe(args):
    run = subprocess.run([WINE_RUN, CLI] + args, stdin=subprocess.DEVNULL, capture_output=True, cwd=work,
                         env=ENV, timeout=LIMIT)
    return run.stdout, run.stderr, run.returncode


try:
    # Chinese in the arguments, shown in the text's input column and in the message.
    lines, status = in_console(["V100.0", "液位"])
    check("arguments: status", status, 1)
    check("arguments: the row", [line.split(None, 1) for line in lines if line.startswith("液位")],
          [["液位", "unknown area: give I, Q, IB, QB, AIW, V, VB, VW or VD, a 5- or 6-digit reference, or "
                   "coil, di, ir or hr with a protocol address"]])
    check("arguments: the message", lines[-1:],
          ["tarnovel-cli: 1 of 2 addresses failed; the first on argument 2 (液位)"])

    # A UTF-8 and a GBK table look the same in the console.
    for name, table in (("UTF-8 table", "点表.csv"), ("GBK table", "gbk.csv")):
        lines, status = in_console(["--csv", table, "--column", "地址"])
        check(name + ": status", status, 0)
        check(name, lines, RESULTS)

    lines, status = in_console(["--csv", "缺少的表.csv", "--column", "地址"])
    check("missing file: status", status, 3)  # unreadable input
    check("missing file", lines, [MISSING])

    # Typed: the row of each line as it is entered. Wine's line editing
    # takes Ctrl+Z for itself, so the end of input cannot be typed here.
    lines, status = in_console([], typed=[("Ctrl+Z then Enter", b"VW0\r")], until="40001      0")
    check("typed: the row", [line for line in lines if line.startswith("VW0  ")], ["VW0    VW0  40001      0"])

    # Through a pipe: the bytes as written, the GBK table's in GBK.
    ending = "\r\n"
    for name, table, encoding in (("UTF-8 table", "点表.csv", "utf-8"), ("GBK table", "gbk.csv", "gbk")):
        out, err, status = through_pipe(["--csv", table, "--column", "地址"])
        check(name + " piped", (out, err, status), ((ending.join(RESULTS) + ending).encode(encoding), b"", 0))
    out, err, status = through_pipe(["--format", "csv", "液位"])
    check("arguments piped", out.decode("utf-8").split("\r\n")[1][:3], "液位,")
    out, err, status = through_pipe(["--csv", "缺少的表.csv", "--column", "地址"])
    check("missing file piped", (out, err, status), (b"", (MISSING + "\n").encode("utf-8"), 3))
finally:
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAILED " + failure, file=sys.stderr)
print(f"console test: {len(failures)} failed")
sys.exit(1 if failures else 0)
