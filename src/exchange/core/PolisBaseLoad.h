#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace exchange {

// An insurance company whose base of insured persons the load takes, with what its file chooser shows.
struct PolisInsurer
{
    QString code; // SHCOMPANY
    QString file;
    QString title;
    QString filter;
    QString status; // shown while its rows are read
};

// Replaces the insured-persons base (polis.dbf and its two .ntx files) with the persons of the insurers' files.
// The new base and its indexes are written whole beside the old ones and put in their place only when every step
// succeeded: a failure or a killed process leaves the old base and indexes as they were, and a program reading the
// base meanwhile reads the old one.
class PolisBaseLoad
{
public:
    using Status = std::function<void(const QString &)>;

    // In the order the insurers are asked for.
    static const QList<PolisInsurer> &insurers();

    // `baseDir`: the directory of polis.dbf.
    explicit PolisBaseLoad(QString baseDir);

    // `chosen`: insurer code → its file; only the rows of that insurer are taken from each file, and the persons of
    // insurers not chosen are gone from the new base. False with errorString() when nothing was replaced.
    bool run(const QMap<QString, QString> &chosen, const Status &status = {});
    QString errorString() const { return m_error; }
    qint64 loadedCount() const { return m_loaded; }
    QString basePath() const;

private:
    bool fail(const QString &text);

    QString m_dir;
    QString m_error;
    qint64 m_loaded = 0;
};

} // namespace exchange
