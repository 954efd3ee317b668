/*
 * Splits each section's header text at the separator into levels, stacks those levels as boxes
 * from the top, and lets a leading level run as one wide box over neighbouring visible sections
 * whose titles begin with the same levels. levels() feeds span(), which finds the visual run
 * sharing a level, and upperLevelHeights() sizes each common level from its wrapped text over the
 * run's total width. sizeHint() and paintSection() both build on those heights, so a change in a
 * title or a width changes the header's height. Each section paints the whole spanning box clipped
 * to its own rectangle, so the slices of one box join across sections.
 */
#include "MultiTitleHeaderView.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>

namespace widgets {

namespace {
constexpr int kMargin = 4;
}

MultiTitleHeaderView::MultiTitleHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignCenter);
    // A width change rewraps titles and moves the edges of spanning boxes, so the height is
    // recomputed and the whole viewport is repainted, not just the resized section.
    connect(this, &QHeaderView::sectionResized, this, [this] {
        updateGeometry();
        viewport()->update();
    });
    // Common titles follow the part of their columns in sight, so a horizontal scroll paints the titles anew.
    if (auto *view = qobject_cast<QAbstractScrollArea *>(parent))
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

QStringList MultiTitleHeaderView::levels(int section) const
{
    // With no model the title is empty, and split() still yields one empty part, so there is
    // always at least one level.
    const QString title = model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString() : QString();
    QStringList parts = title.split(separator());
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

int MultiTitleHeaderView::levelCount() const
{
    int most = 1;
    for (int i = 0; i < count(); ++i)
        most = std::max(most, int(levels(i).size()));
    return most;
}

std::pair<int, int> MultiTitleHeaderView::span(int section, int level) const
{
    const QStringList own = levels(section);
    const int visual = visualIndex(section);
    // Only common titles span; a section's own (last) title is its alone.
    if (level >= own.size() - 1)
        return {visual, visual};
    const QStringList prefix = own.mid(0, level + 1);
    auto shares = [&](int v) {
        const int logical = logicalIndex(v);
        if (logical < 0 || isSectionHidden(logical))
            return false;
        const QStringList other = levels(logical);
        // A neighbour joins only if this level is a common level for it too and every level up to
        // this one matches; for example "A|from" and "A|to" share level 0, but a plain "A" does
        // not join them. Hidden sections end a run.
        return other.size() - 1 > level && other.mid(0, level + 1) == prefix;
    };
    int first = visual;
    while (first > 0 && shares(first - 1))
        --first;
    int last = visual;
    while (last + 1 < count() && shares(last + 1))
        ++last;
    return {first, last};
}

int MultiTitleHeaderView::textHeight(const QString &text, int width) const
{
    // The 10000-pixel height only leaves room to wrap, and the width is never below 1 even when
    // the margins eat the whole section.
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - 2 * kMargin), 10000),
                                                    Qt::AlignCenter | Qt::TextWordWrap, text);
    return bounds.height() + 2 * kMargin;
}

QList<int> MultiTitleHeaderView::upperLevelHeights() const
{
    // Each common level starts at one line plus margins and grows to the tallest wrapped title
    // found at that level over its run's width.
    QList<int> heights(std::max(0, levelCount() - 1), fontMetrics().height() + 2 * kMargin);
    for (int logical = 0; logical < count(); ++logical) {
        const QStringList own = levels(logical);
        for (int level = 0; level + 1 < own.size(); ++level) {
            const auto [first, last] = span(logical, level);
            int width = 0;
            for (int v = first; v <= last; ++v)
                width += sectionSize(logicalIndex(v));
            heights[level] = std::max(heights.at(level), textHeight(own.at(level), width));
        }
    }
    return heights;
}

QSize MultiTitleHeaderView::sizeHint() const
{
    QSize hint = QHeaderView::sizeHint();
    const QList<int> upper = upperLevelHeights();
    int total = fontMetrics().height() + 2 * kMargin;
    for (int logical = 0; logical < count(); ++logical) {
        const QStringList own = levels(logical);
        int above = 0;
        for (int level = 0; level + 1 < own.size(); ++level)
            above += upper.value(level);
        // A section needs the common levels above it plus its own title wrapped to its own width,
        // and the header takes the tallest of these.
        total = std::max(total, above + textHeight(own.constLast(), sectionSize(logical)));
    }
    hint.setHeight(total);
    return hint;
}

void MultiTitleHeaderView::paintSection(QPainter *painter, const QRect &rect, int section) const
{
    if (!rect.isValid())
        return;
    const QStringList own = levels(section);
    const QList<int> upper = upperLevelHeights();
    painter->save();
    painter->setClipRect(rect);
    int top = rect.top();
    for (int level = 0; level < own.size(); ++level) {
        const bool last = level == own.size() - 1;
        // The own title fills down to the bottom of the section, so a title with fewer levels than
        // its neighbours gets a taller last box.
        const int height = last ? rect.bottom() - top + 1 : upper.value(level);
        const auto [first, lastVisual] = span(section, level);
        // The box spans from the left edge of the run's first visual section to the right edge of
        // its last, so it can reach beyond this section's rectangle; the clip set above keeps the
        // painting to this slice.
        const int left = sectionViewportPosition(logicalIndex(first));
        const int right = sectionViewportPosition(logicalIndex(lastVisual)) + sectionSize(logicalIndex(lastVisual));
        const QRect box(left, top, right - left, height);

        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = box;
        option.section = section;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        // A common title over columns partly scrolled out of sight is centred over the part in sight, so that it
        // stays readable.
        const QRect inSight = box.intersected(QRect(0, box.top(), viewport()->width(), box.height()));
        painter->drawText((inSight.isEmpty() ? box : inSight).adjusted(kMargin, kMargin, -kMargin, -kMargin),
                          Qt::AlignCenter | Qt::TextWordWrap, own.at(level));
        top += height;
    }
    painter->restore();
}

} // namespace widgets
