/*
 * Parses a form line's comma-separated code list into items with a low and a high bound, and tests
 * codes against them. The constructor strips all whitespace and upper-cases once, so covers() only
 * has to normalise the code it is given.
 */
#include "FormCodeList.h"

#include "SharedHelpers.h"

namespace reports {

namespace {

// Reads a base-10 whole number and reports whether the whole text was one; "J12" or an empty text
// gives false.
bool readWhole(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok, 10);
    return ok;
}

} // namespace

FormCodeList::FormCodeList(const QString &list)
{
    QString compact;
    compact.reserve(list.size());
    for (const QChar c : list)
        if (!c.isSpace())
            compact.append(c);
    compact = platform::Upper_Case(compact);
    // A list of only commas is not empty here, yet yields no items, so it covers nothing.
    m_everyCode = compact.isEmpty();
    for (const QString &text : compact.split(u',')) {
        // An empty item (a doubled or trailing comma) names no code; read as a text bound it would take in all.
        if (text.isEmpty())
            continue;
        Item item;
        // Only the first dash splits: "A00-A09" gives "A00" and "A09", while a lone "J12" is both
        // bounds.
        const qsizetype dash = text.indexOf(u'-');
        item.low = dash < 0 ? text : text.left(dash);
        item.high = dash < 0 ? text : text.mid(dash + 1);
        // "1-62" is numeric; "A00-A09" is not.
        item.numeric = readWhole(item.low, &item.lowNumber) && readWhole(item.high, &item.highNumber);
        m_items.push_back(item);
    }
}

bool FormCodeList::covers(const QString &code) const
{
    if (m_everyCode)
        return true;
    QString key = platform::Upper_Case(code.trimmed());
    // A trailing dot is dropped, so "J12." is looked up as "J12".
    if (key.endsWith(u'.'))
        key.chop(1);
    qint64 number = 0;
    const bool whole = readWhole(key, &number);
    for (const Item &item : m_items) {
        if (item.numeric && whole) {
            if (item.lowNumber <= number && number <= item.highNumber)
                return true;
            // A whole-number code never falls back to the text comparison against a numeric item:
            // "70" against "1-62" goes on to the next item.
            continue;
        }
        // Each bound is compared with the same number of leading characters of the code: "J12.0"
        // cut to three is "J12", which lies within "J12"-"J12".
        if (QStringView(key).left(item.low.size()).compare(item.low) >= 0
            && QStringView(key).left(item.high.size()).compare(item.high) <= 0)
            return true;
    }
    return false;
}

} // namespace reports
