#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class TData;
}

namespace exchange {

// Merges the stays another copy of the program exported (the table files of an unpacked export archive) into
// this database. A stay already present (same surname, first name, patronymic, birth, admission and discharge
// dates, empty ones matching empty ones) is listed and skipped; every other one gets the next identifier of the
// stay-ID counter, and its dependent rows follow it to that identifier. A stay and its dependent rows are read and
// converted whole before any of them is written, so a stay is never left half copied.
class BaseLoad
{
public:
    enum class Outcome {
        Done,
        NoDirectory,
        MissingFiles,
        BadStructure,
        Failed,
    };
    // Rows of the source stay table gone through so far, of `total`.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    explicit BaseLoad(db::TData &data);

    // The files of a load directory: the stays first, then the dependent tables in the order they are copied.
    static const QStringList &files();

    Outcome run(const QString &sourceDir, const Progress &progress = {});
    // The message of a refusal or failure, in the window's words.
    QString message() const { return m_message; }
    qint64 loadedCount() const { return m_loaded; }
    // One line per stay already present: " -  № и.б. " NOMIB, four blanks, surname.
    QStringList duplicates() const { return m_duplicates; }
    // The check-results window's lines for them: its heading, then the stays.
    QStringList duplicateReport() const;

private:
    Outcome failed(const QString &text);

    db::TData &m_data;
    QString m_message;
    QStringList m_duplicates;
    qint64 m_loaded = 0;
};

} // namespace exchange
