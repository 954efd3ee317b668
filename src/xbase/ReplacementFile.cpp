#include "ReplacementFile.h"

#include "CrashPoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace xbase {

ReplacementFile::ReplacementFile(QString finalPath) : m_final(std::move(finalPath))
{
    // The process number keeps two programs rebuilding the same index at once apart; the name does not end in
    // the index's own extension, so nobody takes a half-written file for an index.
    m_temporary = m_final + u".%1.tmp"_s.arg(QCoreApplication::applicationPid());
    const QFileInfo target(m_final);
    removeLeftovers(target.absolutePath(), {target.fileName()});
}

void ReplacementFile::removeLeftovers(const QString &directory, const QStringList &finalNameFilters)
{
#ifndef Q_OS_WIN
    QStringList filters;
    for (const QString &filter : finalNameFilters)
        filters.append(filter + u".*.tmp"_s);
    static const QRegularExpression temporaryName(u"^(.+)\\.(\\d+)\\.tmp$"_s);
    const QDir dir(directory);
    for (const QString &name : dir.entryList(filters, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = temporaryName.match(name);
        if (!match.hasMatch() || !QDir::match(finalNameFilters, match.captured(1)))
            continue;
        const qint64 pid = match.captured(2).toLongLong();
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(dir.filePath(name));
    }
#else
    Q_UNUSED(directory);
    Q_UNUSED(finalNameFilters);
#endif
}

ReplacementFile::~ReplacementFile()
{
    if (!m_committed)
        QFile::remove(m_temporary);
}

XbaseStatus ReplacementFile::commit()
{
    crashPoint("replace-before-rename");
    std::error_code failed;
    // Unlike QFile::rename, this replaces an existing file in one step (rename(2), MoveFileEx).
    std::filesystem::rename(QFile::encodeName(m_temporary).toStdString(), QFile::encodeName(m_final).toStdString(),
                            failed);
    if (failed)
        return xbaseError(XbaseErrorCode::Io, u"%1: cannot put the new file in place (%2)"_s.arg(
                                                  QDir::toNativeSeparators(m_final),
                                                  QString::fromLocal8Bit(failed.message())));
    m_committed = true;
#ifndef Q_OS_WIN
    // The rename itself reaches the disk only with its directory.
    const QByteArray dir = QFile::encodeName(QFileInfo(m_final).absolutePath());
    if (const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY); fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
#endif
    return {};
}

} // namespace xbase
