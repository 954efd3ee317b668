/*
 * Small text, date and version helpers that keep no state. VersionText alone looks outside: at the
 * running executable's path and the compiled build version.
 */
#include "SharedHelpers.h"

#include "PlatformInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace platform {

int Age(const QDate &d1, const QDate &d2)
{
    int years = d2.year() - d1.year();
    // A year only counts once the day is reached: 2000-05-10 to 2020-05-09 starts at 20 and drops
    // to 19.
    if (d2.month() < d1.month() || (d2.month() == d1.month() && d2.day() < d1.day()))
        --years;
    return years;
}

int AgeNotNegative(const QDate &d1, const QDate &d2)
{
    return qMax(0, Age(d1, d2));
}

QString PadStr(const QString &s, const QString &fill, QChar mode, int width)
{
    // A text that is too long, or exactly long enough, is cut; a width of 0 or less gives an empty
    // text.
    if (s.size() >= width)
        return s.left(qMax(0, width));
    const QChar m = mode.toUpper();
    // Nothing to add or no known side: padding would never reach the width.
    if (fill.isEmpty() || (m != u'L' && m != u'R' && m != u'C'))
        return s;
    QString result = s;
    bool front = true;
    // Example: "ab" with fill "*", mode 'C' and width 5 grows to "*ab", then "*ab*", then "**ab*".
    while (result.size() < width) {
        if (m == u'L' || (m == u'C' && front))
            result.prepend(fill);
        else
            result.append(fill);
        front = !front;
    }
    return result;
}

QString ReplaceAll(const QString &source, const QString &oldText, const QString &newText)
{
    // An empty pattern would match everywhere without ever advancing.
    if (oldText.isEmpty())
        return source;
    QString result = source;
    return result.replace(oldText, newText, Qt::CaseSensitive);
}

QString VersionText(const QString &filePath)
{
    if (filePath.isEmpty() || !QCoreApplication::instance())
        return {};
    const QFileInfo file(filePath);
    const QFileInfo self(QCoreApplication::applicationFilePath());
    // Both paths are compared resolved, so a symbolic link or relative path to the running program
    // still matches.
    if (!file.exists() || file.canonicalFilePath() != self.canonicalFilePath())
        return {};
    QStringList parts = buildVersion().split(u'.');
    while (parts.size() < 3)
        parts.append(QStringLiteral("0"));
    QStringList numbers;
    // toInt drops leading zeros and turns a non-number into 0, so "2.05" gives "2.5.0".
    for (int i = 0; i < 3; ++i)
        numbers.append(QString::number(parts.at(i).toInt()));
    return numbers.join(u'.');
}

QString Upper_Case(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() >= 0x0430 && c.unicode() <= 0x044F)
            c = QChar(char16_t(c.unicode() - 0x20));
    return out;
}

} // namespace platform
