# SPDX-FileCopyrightText: 2027 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""tarnovel-cli serve read and written by pymodbus, a client that is not the
project's own: the values set are where the PLC keeps them, the exceptions
are the slave library's, and a write shows as a row.

Usage: sim_pymodbus_check.py TARNOVEL-CLI
"""
import os
import re
import selectors
import signal
import subprocess
import sys
import tempfile
import time
import types

# Debian's pymodbus imports serial_asyncio for its serial client even when
# only TCP is used; that package is not installed with it.
if "serial_asyncio" not in sys.modules:
    try:
        import serial_asyncio  # noqa: F401
    except ImportError:
        stub = types.ModuleType("serial_asyncio")
        stub.create_serial_connection = None
        sys.modules["serial_asyncio"] = stub

from pymodbus.client import ModbusTcpClient  # noqa: E402

LIMIT = 10  # seconds for any one wait


def listening_port(process):
    """The port serve says it listens on, read from its standard error."""
    selector = selectors.DefaultSelector()
    selector.register(process.stderr, selectors.EVENT_READ)
    said = b""
    until = time.monotonic() + LIMIT
    while time.monotonic() < until:
        if not selector.select(timeout=until - time.monotonic()):
            break
        chunk = os.read(process.stderr.fileno(), 4096)
        if not chunk:
            break
        said += chunk
        found = re.search(rb"listening on 127\.0\.0\.1:(\d+) .*\n", said)
        if found:
            return int(found.group(1)), said
    return 0, said


def main():
    cli = sys.argv[1]
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append(f"{what}: {got!r}, not {expected!r}")

    with tempfile.TemporaryFile() as out:
        process = subprocess.Popen(
            [cli, "serve", "--tcp", "127.0.0.1:0", "--max-hold", "200", "--set", "VD204=12.5:REAL",
             "--set", "VW100=-5", "--set", "Q0.1=1", "--set", "I0.2=1", "--set", "AIW4=300"],
            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
        try:
            port, said = listening_port(process)
            if port == 0:
                print(f"serve said no port: {said!r}", file=sys.stderr)
                return 1
            client = ModbusTcpClient("127.0.0.1", port=port, timeout=2)
            if not client.connect():
                print(f"cannot connect to 127.0.0.1:{port}", file=sys.stderr)
                return 1
            check("VD204:REAL at 40103-40104, high word first",
                  client.read_holding_registers(102, 2, slave=1).registers, [0x4148, 0x0000])
            check("VW100 at 40051", client.read_holding_registers(50, 1, slave=1).registers, [65531])
            check("Q0.1 at coil 00002", client.read_coils(0, 8, slave=1).bits[:8],
                  [False, True] + [False] * 6)
            check("I0.2 at discrete input 10003", client.read_discrete_inputs(0, 8, slave=1).bits[:8],
                  [False, False, True] + [False] * 5)
            check("AIW4 at input register 30003", client.read_input_registers(2, 1, slave=1).registers, [300])
            past = client.read_holding_registers(200, 1, slave=1)
            check("past --max-hold", (past.isError(), getattr(past, "exception_code", None)), (True, 2))
            check("write VW100", client.write_register(50, 77, slave=1).isError(), False)
            check("VW100 written", client.read_holding_registers(50, 1, slave=1).registers, [77])
            client.close()
            time.sleep(0.2)  # the written row goes out within 50 ms
        finally:
            process.send_signal(signal.SIGINT)
            try:
                status = process.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                status = None
            rest = process.stderr.read().decode()
        check("exit status after Ctrl+C", status, 0)
        check("requests served", re.findall(r"served (\d+) requests", rest), ["8"])
        out.seek(0)
        rows = out.read().decode().splitlines()
        check("rows written", [row.split(",", 2)[2] for row in rows[1:]], ["06,40051,VW100,1,77,written"])
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
