#pragma once

#include "SqlRunner.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace db {

// The steps that bring an older data directory to the current layout: fields added and widened,
// lost production indexes rebuilt, the stay-ID counter kept above every identifier in use. Each step
// stops at the first failure and leaves its text in errorString().
class DatabaseUpgrade
{
public:
    using StatusSink = std::function<void(const QString &)>;

    struct TagSpec
    {
        QString name;
        QString expression;
        bool unique = false;
    };

    DatabaseUpgrade(QString dataDir, SqlRunner &sql, StatusSink status);

    QString dataDir() const { return m_dataDir; }
    QString spravDir() const;
    QString errorString() const { return m_error; }

    // Reference directory: holiday's IDENT, the Anest index.
    bool upgradeHoliday();
    bool checkAnestIndex();

    // Data directory, in the order of the opening.
    bool upgradeStacion();
    bool upgradeParentsAndStacionPolicy();
    bool checkStacionIndex();
    bool deleteStaysWithoutId();
    bool upgradeDeath();
    bool upgradeMtl();

    // General check of table `tableFile` with index file `mdxFile` in the data directory.
    bool checkIndex(const QString &tableFile, const QString &mdxFile, const QList<TagSpec> &tags,
                    const QString &rebuildText, const QString &directory = {});

    // Raises the "recno" counter of Init.dbf to the largest ID of the table named in `maxQuery`.
    bool reconcileCounter(const QString &maxQuery);

    // Changes a field's type keeping its values; the field becomes the last one.
    bool ChRazmField(const QString &directory, const QString &table, const QString &field, const QString &type);
    // Adds a field by restructuring the table, which is opened exclusively for it.
    bool AddFieldToTable(const QString &tableFile, const QString &fieldName);

    // External base of insured persons: its added fields and its two .NTX files.
    bool upgradePolis(const QString &polisDir);
    // TYPE_POLIS, added to the base before every opening.
    bool addPolisType(const QString &polisDir);

    // Runs one statement of the working query in `directory` (the data directory when empty).
    bool run(const QString &statement, const QString &directory = {});

private:
    bool addIfMissing(const QString &tableFile, const QString &field, const QStringList &statements,
                      const QString &directory = {});
    // A field of `width` characters or digits to be changed to `type`.
    struct Widening
    {
        const char16_t *field;
        int width;
        const char16_t *type;
    };
    bool widenAll(const QString &table, std::initializer_list<Widening> widenings);
    bool finishInterruptedChange(const QString &table, std::initializer_list<Widening> widenings);
    QString pathIn(const QString &directory, const QString &file) const;
    void status(const QString &text);
    bool fail(const QString &text);

    QString m_dataDir;
    SqlRunner &m_sql;
    StatusSink m_status;
    QString m_error;
    QString m_lastStatus;
};

} // namespace db
