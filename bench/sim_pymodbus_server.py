# SPDX-FileCopyrightText: 2027 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""A pymodbus TCP server holding the memory sim_bench gives tarnovel-cli
serve: the SMART's whole ranges, the same values set.

Usage: sim_pymodbus_server.py PORT
"""
import logging
import sys
import types

# Debian's pymodbus imports serial_asyncio for its serial side even when
# only TCP is used; that package is not installed with it.
try:
    import serial_asyncio  # noqa: F401
except ImportError:
    stub = types.ModuleType("serial_asyncio")
    stub.create_serial_connection = None
    sys.modules["serial_asyncio"] = stub

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,  # noqa: E402
                                ModbusSlaveContext)
from pymodbus.server import StartTcpServer  # noqa: E402


def main():
    logging.disable(logging.CRITICAL)
    port = int(sys.argv[1])
    holding = [0] * 10000
    holding[50] = 65531             # VW100=-5
    holding[102:104] = [0x4148, 0]  # VD204=12.5:REAL
    inputs = [0] * 56
    inputs[2] = 300                 # AIW4=300
    coils = [False] * 256
    coils[1] = True                 # Q0.1=1
    discrete = [False] * 256
    discrete[2] = True              # I0.2=1
    store = ModbusSlaveContext(di=ModbusSequentialDataBlock(0, discrete), co=ModbusSequentialDataBlock(0, coils),
                               hr=ModbusSequentialDataBlock(0, holding), ir=ModbusSequentialDataBlock(0, inputs),
                               zero_mode=True)
    StartTcpServer(context=ModbusServerContext(slaves=store, single=True), address=("127.0.0.1", port))


if __name__ == "__main__":
    main()
