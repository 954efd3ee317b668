/*
 * Small string rules for the shell: the institution level read from its name, the main window
 * caption for a hospital type, the hospital type restored at start, and the about box's version
 * line.
 */
#include "ShellRules.h"

namespace shell {

QString institutionLevel(const QString &institutionName)
{
    // Upper-casing makes the marks match in any letter case. The "ЦРБ" test runs first, so a name
    // that also holds one of the level-5 marks still gets "3".
    const QString name = institutionName.toUpper();
    if (name.contains(u"ЦРБ"))
        return QStringLiteral("3");
    for (const auto *mark : {u"ОБЛ", u"ЭКОТ", u"РНЦ"})
        if (name.contains(QString::fromUtf16(mark)))
            return QStringLiteral("5");
    return QStringLiteral("4");
}

QString captionForType(const QString &type)
{
    if (type == u"1")
        return QStringLiteral("МЕДАРОК (круглосуточного пребывания)");
    if (type == u"2")
        return QStringLiteral("МЕДАРОК (дневной стационар при поликлинике)");
    if (type == u"3")
        return QStringLiteral("МЕДАРОК (стационар на дому)");
    if (type == u"4")
        return QStringLiteral("МЕДАРОК (дневной стационар при круглосуточном стационаре)");
    return {};
}

QString restoredHospitalType(const QString &saved)
{
    bool ok = false;
    // Only whether the text parses matters, and the trimmed text is returned as it is: " 2 "
    // restores as "2", and "-1" or "0" also stand. An empty or non-numeric value falls back to
    // "1".
    saved.trimmed().toInt(&ok);
    return ok ? saved.trimmed() : QStringLiteral("1");
}

QString aboutVersionLine(const QString &version, const QString &fileDate)
{
    return QStringLiteral("Версия программы ") + version + QStringLiteral(" от ") + fileDate;
}

} // namespace shell
