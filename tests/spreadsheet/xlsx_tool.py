#!/usr/bin/python3
"""Workbook fixtures and readers for the spreadsheet tests: openpyxl is the independent reader.

    xlsx_tool.py make-template PATH     a form template (.xlsx or .xltx) with styles, merges, two sheets
    xlsx_tool.py make-shared PATH       a workbook whose A1 starts a shared formula
    xlsx_tool.py read-filled PATH       what a filled template holds, as JSON
    xlsx_tool.py read-export PATH       what an exported sheet holds, as JSON
    xlsx_tool.py cached PATH            stored formula results of an exported sheet, as JSON
    xlsx_tool.py values PATH            every value (formulas by their stored results), formula, merge and error cell
    xlsx_tool.py spoil-cached PATH      replaces the stored formula results with a value no formula gives
"""
import json
import re
import sys
import zipfile

import openpyxl
from openpyxl.styles import Border, Font, PatternFill, Side


def make_template(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Ф14"
    ws["A1"] = "Форма 14"
    ws["A1"].font = Font(bold=True)
    ws.merge_cells("A1:F1")
    ws["C9"] = "A00-B99"
    ws["C10"] = "A15-A19"
    ws["D9"].fill = PatternFill("solid", fgColor="FFFF00")
    thin = Side(style="thin")
    ws["D10"].border = Border(left=thin, right=thin, top=thin, bottom=thin)
    ws["D10"] = 99
    ws["E10"] = "=D9+D10"
    ws["B12"] = "keep"
    ws["D253"] = "4000.1"
    ws["C300"] = 2.5
    ws["C301"] = True
    other = wb.create_sheet("Лист2")
    other["A1"] = "other sheet"
    other["B2"] = 42
    wb.template = path.endswith(".xltx")
    wb.save(path)
    # openpyxl writes no calculation chain; add one as Excel would.
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    parts["xl/calcChain.xml"] = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="E10" i="1"/></calcChain>'
    rels = parts["xl/_rels/workbook.xml.rels"].decode()
    rels = rels.replace("</Relationships>", '<Relationship Id="rIdCalc" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
    parts["xl/_rels/workbook.xml.rels"] = rels.encode()
    ct = parts["[Content_Types].xml"].decode()
    ct = ct.replace("</Types>", '<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
    parts["[Content_Types].xml"] = ct.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)


def make_shared(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws["A1"] = 1
    ws["A2"] = 2
    wb.save(path)
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    s = parts["xl/worksheets/sheet1.xml"].decode()
    s = s.replace('<c r="A1" t="n"><v>1</v></c>', '<c r="A1"><f t="shared" ref="A1:A2" si="0">B1*2</f><v>0</v></c>')
    assert 'si="0"' in s, s
    parts["xl/worksheets/sheet1.xml"] = s.encode()
    with zipfile.ZipFile(path, "w") as z:
        for n, data in parts.items():
            z.writestr(n, data)


def read_filled(path):
    wb = openpyxl.load_workbook(path)
    ws = wb["Ф14"]
    other = wb["Лист2"]
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        ct = z.read("[Content_Types].xml").decode()
        book = z.read("xl/workbook.xml").decode()
    print(json.dumps({
        "sheets": wb.sheetnames,
        "A1": ws["A1"].value, "A1bold": bool(ws["A1"].font.b), "merges": [str(m) for m in ws.merged_cells.ranges],
        "C9": ws["C9"].value, "C10": ws["C10"].value, "B12": ws["B12"].value,
        "D9": ws["D9"].value, "D9fill": ws["D9"].fill.fgColor.rgb,
        "D10": ws["D10"].value, "D10border": ws["D10"].border.left.style,
        "E10": ws["E10"].value, "A5": ws["A5"].value, "H9": ws["H9"].value, "B9": ws["B9"].value,
        "D400": ws["D400"].value, "Z2": ws["Z2"].value,
        "other": [other["A1"].value, other["B2"].value],
        "calcChain": "xl/calcChain.xml" in names or "calcChain" in ct,
        "templateType": "template.main" in ct,
        "fullCalc": 'fullCalcOnLoad="1"' in book,
    }, ensure_ascii=False))


def read_export(path):
    book = openpyxl.load_workbook(path)
    ws = book.active
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                cells[c.coordinate] = c.value if not isinstance(c.value, bool) else str(c.value)
    def edges(ref):
        b = ws[ref].border
        return [s.style for s in (b.left, b.top, b.right, b.bottom)]
    out = {
        "title": ws.title,
        "cells": cells,
        "merges": sorted(str(m) for m in ws.merged_cells.ranges),
        "borders": {ref: edges(ref) for ref in ("A11", "S12", "F12", "A1")},
        "wrap": bool(ws["B8"].alignment.wrap_text),
        "halign": ws["B8"].alignment.horizontal,
        "valign": ws["B8"].alignment.vertical,
        "bold": bool(ws["A2"].font.b),
        "widthB": ws.column_dimensions["B"].width,
        "orientation": ws.page_setup.orientation,
        "paper": ws.page_setup.paperSize,
        "footer": ws.oddFooter.center.text,
        "fitToPage": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
        "fitWidth": ws.page_setup.fitToWidth,
        "fitHeight": ws.page_setup.fitToHeight,
    }
    print(json.dumps(out, ensure_ascii=False))


def cached(path):
    ws = openpyxl.load_workbook(path, data_only=True).active
    print(json.dumps({"D15": ws["D15"].value, "E15": ws["E15"].value}, ensure_ascii=False))


def values(path):
    def plain(v):
        return v if isinstance(v, (int, float, str)) and not isinstance(v, bool) else repr(v)
    results = openpyxl.load_workbook(path, data_only=True).active
    written = openpyxl.load_workbook(path).active
    print(json.dumps({
        "values": {c.coordinate: plain(c.value) for row in results.iter_rows() for c in row if c.value is not None},
        "formulas": {c.coordinate: c.value.upper() for row in written.iter_rows() for c in row
                     if isinstance(c.value, str) and c.value.startswith("=")},
        "merges": sorted(str(m) for m in written.merged_cells.ranges),
        "errors": [c.coordinate for row in results.iter_rows() for c in row if c.data_type == "e"],
    }, ensure_ascii=False))


def spoil_cached(path):
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    name = "xl/worksheets/sheet1.xml"
    sheet, count = re.subn(r"(</f>)<v>[^<]*</v>", r"\1<v>-999</v>", parts[name].decode())
    assert count > 0, "no stored formula results"
    parts[name] = sheet.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)


COMMANDS = {"make-template": make_template, "make-shared": make_shared, "read-filled": read_filled,
            "read-export": read_export, "cached": cached, "values": values, "spoil-cached": spoil_cached}

if __name__ == "__main__":
    COMMANDS[sys.argv[1]](sys.argv[2])
