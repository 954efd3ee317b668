/*
 * Replaces a file by way of a temporary one. create() makes an empty temporary file beside the
 * target, the caller writes it through tempPath(), and commit() renames it over the target. Until
 * commit() succeeds, the destructor deletes the temporary, so a failed save does not change the
 * target.
 */
#include "ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace spreadsheet {

// The target is made absolute once here, so later changes of the working directory do not move it.
ReplacingFile::ReplacingFile(const QString &target) : m_target(QFileInfo(target).absoluteFilePath()) {}

ReplacingFile::~ReplacingFile()
{
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
}

bool ReplacingFile::create(QString *error)
{
    const QFileInfo target(m_target);
    // The temporary lies in the target's own folder, so the final rename stays on one file system;
    // the six X's are replaced by a unique suffix.
    QTemporaryFile file(target.absoluteDir().filePath(target.fileName() + u".XXXXXX"_s));
    // The file must outlive this QTemporaryFile object; its removal is left to the destructor or
    // to commit().
    file.setAutoRemove(false);
    if (!file.open()) {
        *error = u"Не удалось создать файл в папке %1: %2"_s.arg(target.absolutePath(), file.errorString());
        return false;
    }
    // A temporary file is private to its owner; the document is an ordinary one.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    m_temp = file.fileName();
    return true;
}

bool ReplacingFile::commit(QString *error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(m_temp.toStdU16String()),
                            std::filesystem::path(m_target.toStdU16String()), ec);
    if (ec) {
        *error = u"Не удалось записать файл %1: %2"_s.arg(m_target, QString::fromLocal8Bit(ec.message()));
        return false;
    }
    // Cleared so the destructor does not delete the file that now stands at the target path.
    m_temp.clear();
    return true;
}

} // namespace spreadsheet
