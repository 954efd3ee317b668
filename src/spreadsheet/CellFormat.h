#pragma once

#include <QtGlobal>

namespace spreadsheet {

// How one cell is drawn. Borders are thin single lines; each cell keeps its own four edges, so the
// line between two cells shows when either of them has it.
struct CellFormat
{
    enum class HAlign : quint8 { General, Left, Center, Right };
    enum class VAlign : quint8 { Bottom, Top, Center };
    enum Edge : quint8 { NoEdge = 0, LeftEdge = 1, TopEdge = 2, RightEdge = 4, BottomEdge = 8, AllEdges = 15 };

    quint8 borders = NoEdge;
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    bool bold = false;

    bool isDefault() const { return *this == CellFormat{}; }
    bool hasEdge(Edge edge) const { return (borders & edge) != 0; }
    bool operator==(const CellFormat &other) const = default;
};

} // namespace spreadsheet
