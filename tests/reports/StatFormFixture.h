#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A small data directory for the statistical forms: empty stay, operation, death and census tables, the
// holidays of the reference directory, and the form definitions a test writes or takes from the demo sources.
class StatFormFixture
{
public:
    explicit StatFormFixture(const QString &dir);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString dir() const { return m_dir; }
    QString spravDir() const { return m_dir + QStringLiteral("/sprav"); }

    // Definition tables from CSV text whose first line is the demo sources' typed header.
    void writeSpravTable(const QString &file, const QString &csv);
    // Forms.dbf, strings.DBF, zapoln.dbf, F4000.dbf and the form 14 template as the demo installation has them.
    void useDemoDefinitions();

    // A stay of the 24-hour hospital, discharged alive on `out` after a stay from `in`; `fields` override.
    qint64 addStay(const QVariantMap &fields);
    void addOperation(qint64 id, int operation, const QString &complication = {});
    void addDeath(qint64 id, const QDate &opening);
    void addCensus(const QVariantMap &fields);

private:
    void append(const QString &file, const QVariantMap &fields);
    void fail(const QString &text);

    QString m_dir;
    QString m_error;
    qint64 m_lastId = 0;
};
