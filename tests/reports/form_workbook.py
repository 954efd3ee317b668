#!/usr/bin/python3
"""Reads a form workbook with openpyxl, the independent reader of the form tests, and prints it as JSON:
values by cell, merged areas, the edges with a line and the alignment of every cell that has them.

    form_workbook.py PATH
"""
import json
import sys

import openpyxl


def main(path):
    ws = openpyxl.load_workbook(path).active
    cells, borders, align = {}, {}, {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                cells[c.coordinate] = c.value
            edges = "".join(k for k, side in (("L", c.border.left), ("T", c.border.top), ("R", c.border.right),
                                                ("B", c.border.bottom)) if side is not None and side.style)
            if edges:
                borders[c.coordinate] = edges
            if c.alignment.horizontal or c.alignment.vertical:
                align[c.coordinate] = [c.alignment.horizontal, c.alignment.vertical, bool(c.alignment.wrap_text)]
    json.dump({"cells": cells, "merges": sorted(str(m) for m in ws.merged_cells.ranges), "borders": borders,
               "align": align, "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.width}},
              sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
