# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Workbooks made by another writer (openpyxl), and a second reader's view of
a workbook saved kept whole: the zip's entries and every cell compared with
the original's.

  kept_workbooks.py make CASE PATH           writes the case's workbook; prints its tag sheet's name
  kept_workbooks.py compare ORIG SAVED SHEET START HEADERS
      START is the first result column from 0, HEADERS the result headers joined by |
"""
import datetime
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

from openpyxl import Workbook, load_workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.table import Table

TAGS = [("Start", "I0.0"), ("Motor", "Q1.7"), ("Speed", "MW10"), ("Level", "DB1.DBW2"), ("Bad", "ZZZ")]
TAG_SHEET = "符号表"


def tag_sheet(ws):
    ws.append(["Name", "Address", "Comment"])
    for i, (name, address) in enumerate(TAGS):
        ws.append([name, address, "note %d" % i])
    ws["A1"].font = Font(bold=True)
    ws["B2"].fill = PatternFill("solid", fgColor="FFFF00")


def book():
    wb = Workbook()
    other = wb.active
    other.title = "Other"
    for row in [[1, 2, 3], [4, 5, 6], ["=SUM(A1:A2)", "=B1*2", None]]:
        other.append(row)
    return wb, wb.create_sheet(TAG_SHEET)


def make(case, path):
    wb, ws = book()
    tag_sheet(ws)
    cached = False
    if case == "formulas":
        ws["D2"] = "=LEN(B2)"
        ws["D3"] = '=B3&"x"'
        cached = True
    elif case == "merges":
        ws["E2"] = "merged note"
        ws.merge_cells("E2:F3")
        ws["A9"] = "Footer"
        ws.merge_cells("A9:C9")
    elif case == "dates_percent":
        ws["D2"] = datetime.datetime(2026, 1, 2)
        ws["D2"].number_format = "yyyy-mm-dd"
        ws["E2"] = 0.25
        ws["E2"].number_format = "0%"
    elif case == "hidden_rows":
        ws.row_dimensions[3].hidden = True
        ws.column_dimensions["B"].width = 30
        ws.column_dimensions["C"].hidden = True
    elif case == "names_and_table":
        ws.add_table(Table(displayName="Tags", ref="A1:C6"))
        wb.defined_names.append(DefinedName("Addresses", attr_text="'%s'!$B$2:$B$6" % TAG_SHEET))
    elif case == "chart_sheet":
        chart = BarChart()
        chart.add_data(Reference(wb["Other"], min_col=1, min_row=1, max_row=2))
        wb.create_chartsheet("Chart").add_chart(chart)
    elif case != "two_sheets":
        raise SystemExit("no such case: " + case)
    wb.save(path)
    if cached:
        with_cached_values(path)
    print(TAG_SHEET)


def with_cached_values(path):
    """openpyxl writes no cached values; Excel does: give D2 one."""
    with zipfile.ZipFile(path) as z:
        entries = [(info, z.read(info.filename)) for info in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if info.filename == "xl/worksheets/sheet2.xml":
                data = re.sub(rb"(<f>LEN\(B2\)</f>)(<v\s*/>|<v></v>)?", rb"\1<v>4</v>", data)
                assert b"<v>4</v>" in data
            z.writestr(info, data)


def sheet_part(z, sheet):
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
          "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
          "p": "http://schemas.openxmlformats.org/package/2006/relationships"}
    workbook = ET.fromstring(z.read("xl/workbook.xml"))
    rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
    rid = next(s.get("{%s}id" % ns["r"]) for s in workbook.iter("{%s}sheet" % ns["m"]) if s.get("name") == sheet)
    target = next(r.get("Target") for r in rels.iter("{%s}Relationship" % ns["p"]) if r.get("Id") == rid)
    return target.lstrip("/") if target.startswith("/") else "xl/" + target


def style(cell):
    return tuple(cell._style) if getattr(cell, "_style", None) is not None else None


def merged_value(ws, row, column):
    """A cell's value, or its merged range's top-left value, as the tag reader takes it."""
    for merged in ws.merged_cells.ranges:
        if merged.min_row <= row <= merged.max_row and merged.min_col <= column <= merged.max_col:
            return ws.cell(merged.min_row, merged.min_col).value
    return ws.cell(row, column).value


def compare(orig, saved, sheet, start, headers):
    faults = []
    with zipfile.ZipFile(orig) as a, zipfile.ZipFile(saved) as b:
        part = sheet_part(a, sheet)
        if a.namelist() != b.namelist():
            faults.append("entries differ: %s / %s" % (a.namelist(), b.namelist()))
        for info in a.infolist():
            if info.filename not in b.namelist():
                continue
            other = b.getinfo(info.filename)
            if other.date_time != info.date_time:
                faults.append("%s: time changed" % info.filename)
            if info.filename == part:
                continue
            if other.compress_type != info.compress_type:
                faults.append("%s: method changed" % info.filename)
            if a.read(info.filename) != b.read(info.filename):
                faults.append("%s: bytes changed" % info.filename)
    for data_only in (False, True):
        wa = load_workbook(orig, data_only=data_only)
        wb = load_workbook(saved, data_only=data_only)
        if wa.sheetnames != wb.sheetnames:
            faults.append("sheets differ")
        x, y = wa[sheet], wb[sheet]
        for row in x.iter_rows():
            for cell in row:
                other = y[cell.coordinate]
                if (cell.value, cell.data_type, style(cell)) != (other.value, other.data_type, style(other)):
                    faults.append("%s: %r became %r" % (cell.coordinate, cell.value, other.value))
        if data_only:
            continue
        if {str(r) for r in x.merged_cells.ranges} != {str(r) for r in y.merged_cells.ranges}:
            faults.append("merges differ")
        for key, dim in x.row_dimensions.items():
            if (dim.hidden, dim.height) != (y.row_dimensions[key].hidden, y.row_dimensions[key].height):
                faults.append("row %s changed" % key)
        for key, dim in x.column_dimensions.items():
            if (dim.hidden, dim.width) != (y.column_dimensions[key].hidden, y.column_dimensions[key].width):
                faults.append("column %s changed" % key)
        if {t.displayName: t.ref for t in x.tables.values()} != {t.displayName: t.ref for t in y.tables.values()}:
            faults.append("tables differ")
        if [(d.name, d.attr_text) for d in wa.defined_names.definedName] != \
           [(d.name, d.attr_text) for d in wb.defined_names.definedName]:
            faults.append("defined names differ")
        # The results: the header's names, then each address's row gives the
        # address back in the input column.
        names = headers.split("|")
        header = [y.cell(1, start + 1 + i).value for i in range(len(names))]
        if header != names:
            faults.append("header results %r" % header)
        if x.max_column > start:
            faults.append("results start at column %d, inside the used range" % (start + 1))
        address = [c.value for c in x[1]].index("Address") + 1
        for r in range(2, x.max_row + 1):
            given = merged_value(x, r, address)
            got = y.cell(r, start + 1).value
            if (given or None) != got:
                faults.append("row %d: input result %r for %r" % (r, got, given))
        if y.max_column != start + len(names):
            faults.append("sheet reaches column %d" % y.max_column)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6]))
