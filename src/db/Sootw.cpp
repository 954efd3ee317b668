#include "Sootw.h"

#include <algorithm>

namespace db {

namespace {

// Codes are Latin: only Latin letters are raised, the way the stored lists were written.
QString latinUpperWithoutBlanks(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c == u' ')
            continue;
        result += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - u'a' + u'A') : c;
    }
    return result;
}

qsizetype separatorFrom(const QString &list, qsizetype from)
{
    for (qsizetype i = from; i < list.size(); ++i) {
        if (list.at(i) == u',' || list.at(i) == u'-')
            return i;
    }
    return -1;
}

} // namespace

bool Sootw(const QString &list, const QString &code)
{
    QString rest = latinUpperWithoutBlanks(list);
    if (rest.startsWith(u','))
        rest.remove(0, 1);
    const QString c = latinUpperWithoutBlanks(code);

    while (!rest.isEmpty()) {
        const qsizetype at = separatorFrom(rest, 1);
        const QString item = at < 0 ? rest : rest.left(at);
        const QChar separator = at < 0 ? QChar() : rest.at(at);
        rest.remove(0, at < 0 ? rest.size() : at + 1);

        const QString prefix = c.left(item.size());
        if (separator == u'-') {
            // The upper bound stays in the list and is read again as the next item.
            const qsizetype comma = rest.indexOf(u',');
            const QString bound = comma < 0 ? rest : rest.left(comma);
            const QString &low = std::min(item, bound);
            const QString &high = std::max(item, bound);
            if (prefix >= low && prefix <= high)
                return true;
        } else if (prefix == item) {
            return true;
        }
    }
    return false;
}

} // namespace db
