#pragma once

#include <QString>

namespace spreadsheet {

// A file written under a temporary name beside its target and moved over the target only when whole,
// so a failed save leaves the old file as it was. Dropped without commit(), the temporary goes away.
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the empty temporary file; its name is tempPath().
    bool create(QString *error);
    QString tempPath() const { return m_temp; }
    bool commit(QString *error);

private:
    QString m_target;
    QString m_temp;
};

} // namespace spreadsheet
