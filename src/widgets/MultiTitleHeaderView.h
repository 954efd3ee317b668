#pragma once

#include <QHeaderView>

#include <utility>

namespace widgets {

// Horizontal header whose section titles may have several levels separated by "|": neighbouring sections
// that share a leading level get one common title spanning them, as "Медико- технологический лист" over
// "с" and "по". Titles are word-wrapped.
class MultiTitleHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit MultiTitleHeaderView(QWidget *parent = nullptr);

    static QChar separator() { return u'|'; }
    // Levels of a section's title (at least one).
    QStringList levels(int logicalIndex) const;
    int levelCount() const;
    // First and last visual section that share the title of `level` with the given section.
    std::pair<int, int> span(int logicalIndex, int level) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    // Heights of the common-title levels, from the top; a section's own title takes what is left below them.
    QList<int> upperLevelHeights() const;
    int textHeight(const QString &text, int width) const;
};

} // namespace widgets
