#pragma once

#include <QString>

namespace xbase {

// File names as the tables' users write them: any letter case, "\" or "/" as separators.
class FileNames
{
public:
    // Separators made native to Qt ("/"), doubled separators collapsed.
    static QString normalize(const QString &path);
    // The existing file whose name matches `path` without regard to case (each directory level too);
    // the normalized path itself when nothing matches.
    static QString resolve(const QString &path);
    // A stored directory with the name appended directly, the way stored directories are used.
    static QString join(const QString &directory, const QString &name);
    // resolve() of a sibling with another extension: ("x/STACION.DBF", "mdx") -> "x/stacion.mdx" if present.
    static QString sibling(const QString &path, const QString &extension);
    static bool exists(const QString &path);
};

} // namespace xbase
