#include "KeyboardLayout.h"

namespace platform {

namespace {

// The same keys on both layouts, unshifted then shifted.
const QString &latinKeys()
{
    static const QString keys = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`"
                                               "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~");
    return keys;
}

const QString &russianKeys()
{
    static const QString keys = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё"
                                               "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    return keys;
}

QChar translate(QChar typed, const QString &from, const QString &to)
{
    const qsizetype at = from.indexOf(typed);
    return at < 0 ? typed : to.at(at);
}

} // namespace

KeyboardLayout::Layout KeyboardLayout::fromCode(const QString &code)
{
    const QString upper = code.toUpper();
    if (upper == u"RU")
        return Russian;
    if (upper == u"EN")
        return English;
    return None;
}

QChar KeyboardLayout::map(Layout layout, QChar typed)
{
    switch (layout) {
    case Russian:
        return translate(typed, latinKeys(), russianKeys());
    case English:
        return translate(typed, russianKeys(), latinKeys());
    case None:
        break;
    }
    return typed;
}

QString KeyboardLayout::map(Layout layout, const QString &typed)
{
    QString result = typed;
    for (QChar &ch : result)
        ch = map(layout, ch);
    return result;
}

} // namespace platform
