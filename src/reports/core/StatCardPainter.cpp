/*
 * Paints a StatCard from top to bottom on a paged device. PageFlow holds the cursor that every
 * painter shares: the vertical position, the page count and the two body fonts. Each painter
 * advances it by the height it drew. Every wrapped line is first measured with painting off and
 * then painted, so a page break comes before the line and never through it. paint() draws the
 * headings, the institution with its rule, the title rows, the operation table and the closing
 * rows in that order; writePdf() runs it into a PDF at a temporary path and commits that path
 * afterwards.
 */
#include "StatCardPainter.h"

#include "ReplacingFile.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace reports {

namespace {

constexpr qreal kBodyPoints = 10;
constexpr qreal kHeadingPoints = 13;
constexpr qreal kItemGapMm = 6;   // between items sharing a line
constexpr qreal kRowGapMm = 1.2;  // between lines of the title band
constexpr qreal kCellPadMm = 1.2; // inside the operation columns
// Widths of the date and operation columns; the complication column takes the rest.
constexpr qreal kDateColumnMm = 42;
constexpr qreal kNameColumnMm = 80;

struct Run
{
    QString text;
    bool bold = false;
};

// Paints text runs over pages from top to bottom, wrapping at blanks.
class PageFlow
{
public:
    PageFlow(QPainter &painter, QPagedPaintDevice &device) : m_painter(painter), m_device(device)
    {
        // Gives device units per millimetre. At the 300 dpi that writePdf sets, this is 300 / 25.4
        // ≈ 11.81, so mm(6) ≈ 70.9.
        m_mm = device.logicalDpiY() / 25.4;
        m_width = device.width();
        m_height = device.height();
        m_regular = QFont(u"Arial"_s);
        m_regular.setPointSizeF(kBodyPoints);
        m_bold = m_regular;
        m_bold.setBold(true);
    }

    qreal mm(qreal value) const { return value * m_mm; }
    qreal width() const { return m_width; }
    qreal y() const { return m_y; }
    void advance(qreal dy) { m_y += dy; }
    bool fits(qreal height) const { return m_y + height <= m_height; }
    int pages() const { return m_pages; }
    QPainter &painter() { return m_painter; }

    // The device decides whether a page can be added; when it cannot, neither the page count nor
    // the cursor moves.
    bool newPage()
    {
        if (!m_device.newPage())
            return false;
        ++m_pages;
        m_y = 0;
        return true;
    }

    // The bold font's spacing serves every line, regular or bold, so lines that mix the two keep
    // one pitch.
    qreal lineHeight() const { return QFontMetricsF(m_bold, &m_device).lineSpacing(); }

    // Lays the runs out between `left` and `right` starting at `top`; paints them when `paint`. The height used.
    qreal runs(const QList<Run> &runs, qreal left, qreal right, qreal top, bool paint)
    {
        const qreal line = lineHeight();
        // Regular and bold words share one baseline.
        const qreal ascent =
            std::max(QFontMetricsF(m_regular, &m_device).ascent(), QFontMetricsF(m_bold, &m_device).ascent());
        qreal x = left;
        qreal y = top;
        for (const Run &run : runs) {
            const QFont &font = run.bold ? m_bold : m_regular;
            const QFontMetricsF metrics(font, &m_device);
            const qreal space = metrics.horizontalAdvance(u' ');
            if (paint)
                m_painter.setFont(font);
            qsizetype i = 0;
            const QString &text = run.text;
            while (i < text.size()) {
                if (text.at(i) == u' ') {
                    // Blanks count except at the start of a wrapped line.
                    if (x > left || y == top)
                        x += space;
                    ++i;
                    continue;
                }
                qsizetype end = i;
                while (end < text.size() && text.at(end) != u' ')
                    ++end;
                const QString word = text.mid(i, end - i);
                const qreal wordWidth = metrics.horizontalAdvance(word);
                // A word that does not fit moves to a new line unless it already starts one. So a
                // word wider than the whole span is drawn alone on its line, past `right`, and is
                // never split.
                if (x + wordWidth > right && x > left) {
                    x = left;
                    y += line;
                }
                if (paint)
                    m_painter.drawText(QPointF(x, y + ascent), word);
                x += wordWidth;
                i = end;
            }
        }
        // The last line is counted even when nothing was placed, so empty runs still take one
        // line. For example, runs that wrap onto three lines return 2 × line + line = 3 × line.
        return y + line - top;
    }

private:
    QPainter &m_painter;
    QPagedPaintDevice &m_device;
    QFont m_regular;
    QFont m_bold;
    qreal m_mm = 1;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_y = 0;
    // The count starts at 1 because the device opens with its first page.
    int m_pages = 1;
};

// A row of items: each caption in regular type, its value bold; values asked below go on lines of their own.
QList<QList<Run>> rowLines(const StatCard::Row &row)
{
    QList<QList<Run>> lines(1);
    for (qsizetype i = 0; i < row.size(); ++i) {
        const StatCard::Item &item = row.at(i);
        QList<Run> &first = lines.first();
        // Items are separated by two em spaces. Only ' ' counts as a blank in runs(), so these are
        // measured as a word and are never dropped at a wrap.
        if (i > 0)
            first.append({u"\u2003\u2003"_s, false});
        // A blank joins caption and value only when the caption has text, does not already end in
        // whitespace and a value follows. "Пол: " is kept as it is, while "Фамилия, имя,
        // отчество:" gains one blank.
        const bool spaced = !item.caption.isEmpty() && !item.caption.back().isSpace() && !item.value.isEmpty();
        first.append({item.caption + (spaced ? u" "_s : QString()), false});
        first.append({item.value, true});
        for (const QString &below : item.below)
            lines.append({Run{u"    "_s, false}, Run{below, true}});
    }
    return lines;
}

void paintRows(PageFlow &flow, const QList<StatCard::Row> &rows)
{
    for (const StatCard::Row &row : rows) {
        for (const QList<Run> &line : rowLines(row)) {
            // The line is measured at the current position without painting, so the page break
            // below is taken before any of it is drawn.
            const qreal height = flow.runs(line, 0, flow.width(), flow.y(), false);
            if (!flow.fits(height))
                flow.newPage();
            flow.runs(line, 0, flow.width(), flow.y(), true);
            flow.advance(height);
        }
        // The row gap comes after the row's last `below` line.
        flow.advance(flow.mm(kRowGapMm));
    }
}

class OperationTable
{
public:
    explicit OperationTable(PageFlow &flow) : m_flow(flow)
    {
        // At 300 dpi the column edges are 0, about 496 after the 42 mm date column, about 1441
        // after the 80 mm name column, and the page width; the third column takes what is left.
        const qreal date = flow.mm(kDateColumnMm);
        const qreal name = flow.mm(kNameColumnMm);
        m_edges = {0, date, date + name, flow.width()};
    }

    qreal lineHeight(const QStringList &cells, bool bold)
    {
        qreal height = 0;
        for (int c = 0; c < 3; ++c)
            height = std::max(height, m_flow.runs({Run{cells.value(c), bold}}, m_edges[c] + pad(), m_edges[c + 1] - pad(),
                                                  0, false));
        return height + 2 * pad();
    }

    // One line of the table with its two rules between the columns; `ruled` draws the lines above and below.
    void paintLine(const QStringList &cells, bool bold, bool ruled)
    {
        const qreal height = lineHeight(cells, bold);
        const qreal top = m_flow.y();
        for (int c = 0; c < 3; ++c)
            m_flow.runs({Run{cells.value(c), bold}}, m_edges[c] + pad(), m_edges[c + 1] - pad(), top + pad(), true);
        QPainter &p = m_flow.painter();
        // This pen stays on the painter, so the rule drawn by closeTable uses it too.
        p.setPen(QPen(Qt::black, m_flow.mm(0.2)));
        for (int c = 1; c <= 2; ++c)
            p.drawLine(QPointF(m_edges[c], top), QPointF(m_edges[c], top + height));
        if (ruled) {
            p.drawLine(QPointF(0, top), QPointF(m_flow.width(), top));
            p.drawLine(QPointF(0, top + height), QPointF(m_flow.width(), top + height));
        }
        m_flow.advance(height);
    }

    void paint(const QList<StatCard::Operation> &operations)
    {
        const QStringList titles = StatCard::operationColumns();
        // The column titles open the table with rules above and below them; operation lines get
        // only the two vertical rules.
        paintLine(titles, false, true);
        for (const StatCard::Operation &op : operations) {
            const QStringList cells{op.date, op.name, op.complication};
            // When a line would pass the bottom of the page, the table on this page is closed with
            // a rule and the titles are repeated on the next page.
            if (!m_flow.fits(lineHeight(cells, false))) {
                closeTable();
                m_flow.newPage();
                paintLine(titles, false, true);
            }
            paintLine(cells, false, false);
        }
        // The closing rule is drawn even with no operations, and then it falls on the titles' own
        // lower rule.
        closeTable();
        m_flow.advance(m_flow.mm(2));
    }

private:
    qreal pad() const { return m_flow.mm(kCellPadMm); }
    // The rule under the last line of the table on a page.
    void closeTable() { m_flow.painter().drawLine(QPointF(0, m_flow.y()), QPointF(m_flow.width(), m_flow.y())); }

    PageFlow &m_flow;
    QList<qreal> m_edges;
};

} // namespace

QPageLayout StatCardPainter::pageLayout()
{
    // The margins are in millimetres: 18 on the left and 12 on the top, right and bottom.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 12, 12, 12),
                       QPageLayout::Millimeter);
}

int StatCardPainter::paint(const StatCard &card, QPagedPaintDevice &device)
{
    QPainter painter;
    // Reports no pages when the painter cannot begin on the device; writePdf takes 0 as failure.
    if (!painter.begin(&device))
        return 0;
    PageFlow flow(painter, device);

    QFont heading(u"Arial"_s);
    heading.setPointSizeF(kHeadingPoints);
    heading.setBold(true);
    painter.setFont(heading);
    const qreal headingLine = QFontMetricsF(heading, &device).lineSpacing();
    for (const QString &text : StatCard::headings()) {
        // Each heading is centred across the full width, on a line as tall as the heading font's
        // spacing.
        painter.drawText(QRectF(0, flow.y(), flow.width(), headingLine), Qt::AlignHCenter | Qt::AlignTop, text);
        flow.advance(headingLine);
    }
    flow.advance(flow.mm(3));
    const QList<Run> institution{Run{card.institution, true}};
    flow.advance(flow.runs(institution, 0, flow.width(), flow.y(), true));
    // A 0.3 mm rule under the institution name separates it from the title rows.
    painter.setPen(QPen(Qt::black, flow.mm(0.3)));
    painter.drawLine(QPointF(0, flow.y()), QPointF(flow.width(), flow.y()));
    flow.advance(flow.mm(3));

    paintRows(flow, card.title);
    flow.advance(flow.mm(2));
    OperationTable(flow).paint(card.operations);
    paintRows(flow, card.closing);
    painter.end();
    // The count includes the first page, so a card that never breaks returns 1.
    return flow.pages();
}

bool StatCardPainter::writePdf(const StatCard &card, const QString &fileName, QString *error)
{
    spreadsheet::ReplacingFile file(fileName);
    if (!file.create(error))
        return false;
    {
        QPdfWriter writer(file.tempPath());
        writer.setTitle(StatCard::headings().join(u' '));
        writer.setCreator(u"Медарок"_s);
        writer.setResolution(300);
        writer.setPageLayout(pageLayout());
        // When painting fails, the file is not committed and the error names the target file.
        if (paint(card, writer) == 0) {
            if (error)
                *error = u"Не удалось записать файл "_s + fileName;
            return false;
        }
    }
    return file.commit(error);
}

} // namespace reports
