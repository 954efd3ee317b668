/*
 * Small helpers for the stay card's date, time, insurer-filter and standard-of-care inputs, each a
 * pure function of its arguments. For a typed date, readDate says whether the text names a
 * calendar day, and dateRangeMessage and unreadableDateMessage word the two ways it can be
 * refused. insurerFilter and insurerFilterTerritory build and read back the same "TERR='…'" form.
 */
#include "CardRoutines.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace staycard {

namespace {

const QString kDateFormat = u"dd.MM.yyyy"_s;

} // namespace

QString Date_kontrol(const QString &text)
{
    // Reading past the end of a short text yields an empty piece, so a cut-off text counts as
    // blank there; "  .05.2020" has a blank day and becomes "01.01.0001".
    const auto blank = [&text](int from, int length) { return text.mid(from, length).trimmed().isEmpty(); };
    if (blank(0, 2) || blank(3, 2) || blank(6, 4))
        return u"01.01.0001"_s;
    return text;
}

bool timeReadable(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= 1)
        return true;
    const QStringList parts = trimmed.split(u':');
    if (parts.size() > 3)
        return false;
    // Bounds by position are hours, minutes, then seconds: "25:00" fails on 25 > 23, while "8:3"
    // passes because a part may be one digit.
    const int limits[] = {23, 59, 59};
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        bool ok = false;
        const int value = part.toInt(&ok);
        if (part.isEmpty() || part.size() > 2 || !ok || value < 0 || value > limits[i])
            return false;
    }
    return true;
}

std::optional<QDate> readDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // The parts are day, month, year in that order; QDate rejects a day the month lacks, so
    // "31.02.2020" gives nothing.
    const QDate date(values[2], values[1], values[0]);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString dateRangeMessage(const QDate &min, const QDate &max)
{
    return u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!\n\rМинимальная дата:   "_s + min.toString(kDateFormat) + u"\n"_s + u"\r"_s +
           u"Максимальная дата: "_s + max.toString(kDateFormat);
}

QString unreadableDateMessage(const QString &text)
{
    const QString shown = text.trimmed();
    // A text of only dots and blanks counts as not entered; anything else is echoed back as a date
    // that does not exist.
    return u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!\n\r"_s +
           (QString(shown).remove(u'.').trimmed().isEmpty() ? u"Дата не введена."_s
                                                 : u"Такой даты нет: "_s + shown + u"."_s) +
           u"\n\rВведите дату в виде ДД.ММ.ГГГГ."_s;
}

QString insurerFilter(const QString &territory)
{
    return u"TERR='"_s + territory.trimmed() + u"'"_s;
}

QString insurerFilterTerritory(const QString &filter)
{
    const int equals = filter.indexOf(u'=');
    if (equals < 0)
        return {};
    const QString quoted = filter.mid(equals + 1);
    // For "TERR='34'" the text after "=" is "'34'", and dropping its first and last character
    // gives "34"; a filter with no "=" gives an empty code.
    return quoted.size() < 2 ? QString() : quoted.mid(1, quoted.size() - 2);
}

QString mesFirstDigits(qint64 type)
{
    switch (type) {
    case 1: return QStringLiteral("345");
    case 2: return QStringLiteral("7");
    case 3: return QStringLiteral("6");
    case 4: return QStringLiteral("8");
    default: return {};
    }
}

} // namespace staycard
