#pragma once

#include "XbaseResult.h"

#include <QString>
#include <QStringList>

namespace xbase {

// A file written under a temporary name beside the one it replaces and put in place whole, so that a
// process killed while writing it leaves the old file as it was. The writer syncs what it wrote before
// commit(); a replacement never committed is removed with this object.
class ReplacementFile
{
public:
    explicit ReplacementFile(QString finalPath);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Removes the temporary files in `directory` that processes now gone left of replacements of files matching
    // `finalNameFilters` (a killed rebuild): nobody will finish them.
    static void removeLeftovers(const QString &directory, const QStringList &finalNameFilters);

    QString temporaryPath() const { return m_temporary; }
    QString finalPath() const { return m_final; }
    // Takes the final name (replacing the old file in one step) and makes the new name durable.
    XbaseStatus commit();

private:
    QString m_final;
    QString m_temporary;
    bool m_committed = false;
};

} // namespace xbase
