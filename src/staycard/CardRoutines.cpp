/*
 * Reads fixed positions of a "dd.mm.yyyy" mask text: day at 0–1, month at 3–4, year at 6–9.
 */
#include "CardRoutines.h"

using namespace Qt::Literals::StringLiterals;

namespace staycard {

QString Date_kontrol(const QString &text)
{
    // mid() past the end gives an empty string, so a short text counts as blank.
    const auto blank = [&text](int from, int length) { return text.mid(from, length).trimmed().isEmpty(); };
    if (blank(0, 2) || blank(3, 2) || blank(6, 4))
        return u"01.01.0001"_s;
    return text;
}

} // namespace staycard
