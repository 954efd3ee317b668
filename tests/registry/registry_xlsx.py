#!/usr/bin/python3
"""Reads a registry workbook with openpyxl, the independent reader of the registry tests.

    registry_xlsx.py dump PATH     cells, thin-bordered cells, merges and page setup, as JSON
    registry_xlsx.py cached PATH   stored results of the formula cells, as JSON
    registry_xlsx.py spoil PATH    replaces the stored formula results with a value no formula gives
"""
import json
import re
import sys
import zipfile

import openpyxl


def dump(path):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    cells = {}
    bordered = []
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                cells[c.coordinate] = c.value
            b = c.border
            if all(getattr(b, side).style == "thin" for side in ("left", "right", "top", "bottom")):
                bordered.append(c.coordinate)
    return {
        "sheets": wb.sheetnames,
        "cells": cells,
        "bordered": bordered,
        "merges": sorted(str(m) for m in ws.merged_cells.ranges),
        "orientation": ws.page_setup.orientation,
        "paper": str(ws.page_setup.paperSize),
        "footer": ws.oddFooter.center.text or "",
        "header": ws.oddHeader.center.text or "",
    }


def cached(path):
    formulas = openpyxl.load_workbook(path).worksheets[0]
    values = openpyxl.load_workbook(path, data_only=True).worksheets[0]
    return {c.coordinate: values[c.coordinate].value
            for row in formulas.iter_rows() for c in row
            if isinstance(c.value, str) and c.value.startswith("=")}


def spoil(path):
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    name = next(n for n in parts if n.startswith("xl/worksheets/sheet"))
    sheet = parts[name].decode()
    sheet, count = re.subn(r"(<f>[^<]*</f>)<v>[^<]*</v>", r"\1<v>-12345</v>", sheet)
    assert count, "no formula with a stored result"
    parts[name] = sheet.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)
    return {"spoilt": count}


if __name__ == "__main__":
    command, path = sys.argv[1], sys.argv[2]
    result = {"dump": dump, "cached": cached, "spoil": spoil}[command](path)
    print(json.dumps(result, ensure_ascii=False, default=str))
