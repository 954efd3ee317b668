#pragma once

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

// LibreOffice as an independent formula engine for the workbook tests.
namespace {

using namespace Qt::StringLiterals;

inline QString libreOffice()
{
    for (const QString &name : {u"soffice"_s, u"libreoffice"_s})
        if (const QString path = QStandardPaths::findExecutable(name); !path.isEmpty())
            return path;
    return {};
}

// Converts a workbook to .xlsx with headless LibreOffice in a private profile that recalculates every
// formula on load; returns the converted file, or an empty name.
inline QString convertWithLibreOffice(const QString &soffice, const QString &input, const QString &workDir)
{
    const QDir work(workDir);
    if (!work.mkpath(u"profile/user"_s) || !work.mkpath(u"home"_s) || !work.mkpath(u"out"_s))
        return {};
    QFile settings(work.filePath(u"profile/user/registrymodifications.xcu"_s));
    if (!settings.open(QIODevice::WriteOnly))
        return {};
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">\n"
                   "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
                   "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
                   "</oor:items>\n");
    settings.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, work.filePath(u"home"_s));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(soffice, {u"-env:UserInstallation="_s + QUrl::fromLocalFile(work.filePath(u"profile"_s)).toString(),
                      u"--headless"_s, u"--norestore"_s, u"--nolockcheck"_s, u"--convert-to"_s,
                      u"xlsx:Calc MS Excel 2007 XML"_s, u"--outdir"_s, work.filePath(u"out"_s), input});
    // The first start of a fresh profile is slow on a busy machine.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning() << p.readAll();
        p.kill();
        return {};
    }
    const QString output = work.filePath(u"out/"_s + QFileInfo(input).completeBaseName() + u".xlsx"_s);
    if (!QFile::exists(output))
        qWarning() << p.readAll();
    return QFile::exists(output) ? output : QString();
}

} // namespace
