/*
 * Names a root as a drive and a directory as a folder, and names any other file by its suffix in
 * capitals: "a.pdf" gives "Файл PDF", and "README" gives "Файл".
 */
#include "FileTypeNames.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace widgets {

QString FileTypeNames::type(const QFileInfo &info) const
{
    if (info.isRoot())
        return u"Диск"_s;
    if (info.isDir())
        return u"Папка"_s;
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? u"Файл"_s : u"Файл "_s + suffix.toUpper();
}

} // namespace widgets
