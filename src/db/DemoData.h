#pragma once

#include <QString>

#include <functional>

namespace db {

// Writes complete data directories: the demo one the program starts on, and one laid out as older
// versions of the program left it, for the upgrade.
class DemoData
{
public:
    using Progress = std::function<void(const QString &)>;

    struct Options
    {
        int scale = 1;      // multiplies persons (2,000 a unit) and stays (100 a unit)
        QString sourceDir;  // the CSV sources; the ones built into the program when empty
        quint32 seed = 1966; // the same seed writes the same directory
    };

    static bool write(const QString &directory, const Options &options, const Progress &progress, QString *error);
    static bool writeOldLayout(const QString &directory, const Options &options, QString *error);
};

} // namespace db
