/*
 * Maps table paths as users write them onto files on disk. normalize() only rewrites separators,
 * and resolve() matches each path level against directory listings without regard to case. join(),
 * sibling() and exists() build on those two. Nothing is cached, so each resolve() call lists the
 * directories again.
 */
#include "FileNames.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace xbase {

QString FileNames::normalize(const QString &path)
{
    QString result = path;
    result.replace(u'\\', u'/');
    const bool rooted = result.startsWith(u'/');
    // One pass turns "///" into "//", so replacing repeats until no doubled separator remains.
    while (result.contains(u"//"_s))
        result.replace(u"//"_s, u"/"_s);
    if (rooted && !result.startsWith(u'/'))
        result.prepend(u'/');
    return result;
}

QString FileNames::resolve(const QString &path)
{
    const QString normalized = normalize(path);
    if (normalized.isEmpty() || QFileInfo::exists(normalized))
        return normalized;

    const QStringList parts = normalized.split(u'/', Qt::KeepEmptyParts);
    QString current;
    // A leading "/" or a drive such as "C:" is kept as written, and the walk starts at the level
    // after it.
    int first = 0;
    if (normalized.startsWith(u'/')) {
        current = u"/"_s;
        first = 1;
    } else if (parts.size() > 1 && parts[0].size() == 2 && parts[0][1] == u':') {
        current = parts[0] + u'/';
        first = 1;
    }
    for (int i = first; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty())
            continue;
        const QString base = current.isEmpty() ? u"."_s : current;
        QString next = current + part;
        // A level that exists as written is kept. Otherwise the first directory entry equal to it
        // ignoring case takes its place, and a level with no match ends the walk with the
        // normalized path unchanged.
        if (!QFileInfo::exists(next)) {
            const QStringList entries =
                QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            bool found = false;
            for (const QString &entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = current + entry;
                    found = true;
                    break;
                }
            }
            if (!found)
                return normalized;
        }
        current = i + 1 < parts.size() ? next + u'/' : next;
    }
    return current;
}

QString FileNames::join(const QString &directory, const QString &name)
{
    // No separator is inserted, so the directory must already end in one: "data/" + "A.DBF" gives
    // "data/A.DBF".
    return normalize(directory + name);
}

QString FileNames::sibling(const QString &path, const QString &extension)
{
    const QString normalized = normalize(path);
    const int slash = int(normalized.lastIndexOf(u'/'));
    const int dot = int(normalized.lastIndexOf(u'.'));
    // A dot counts only after the last slash, so "x.d/FILE" keeps its whole name as the stem.
    const QString stem = dot > slash ? normalized.left(dot) : normalized;
    return resolve(stem + u'.' + extension);
}

bool FileNames::exists(const QString &path)
{
    // isFile() makes a directory of that name count as absent.
    return QFileInfo(resolve(path)).isFile();
}

} // namespace xbase
