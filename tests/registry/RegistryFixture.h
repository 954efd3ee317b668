#pragma once

#include "DemoData.h"

#include "DbfTable.h"
#include "FileNames.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

// A demo data directory whose stays are replaced by a few made for the registry's rules. Each stay is told by
// its surname; it is a 24-hour stay paid by the budget and discharged alive unless its changes say otherwise.
class RegistryFixture
{
public:
    static QDate d(const char *text)
    {
        return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
    }

    static QVariantMap stay(int id, const QString &family, const QVariantMap &changes = {})
    {
        using namespace Qt::StringLiterals;
        QVariantMap row{{u"ID"_s, id},
                        {u"TIP_STAC"_s, 1},
                        {u"FAMILY"_s, family},
                        {u"NAME"_s, u"Петр"_s},
                        {u"FATHER"_s, u"Сергеевич"_s},
                        {u"DR"_s, d("01.02.1960")},
                        {u"OBL"_s, 1137},
                        {u"DOKUMENT"_s, 1},
                        {u"D_SERIA"_s, u"2904"_s},
                        {u"D_NOMBER"_s, u"123456"_s},
                        {u"OPLAT"_s, 2},
                        {u"PROFILE"_s, 1},
                        {u"IN_STAC"_s, d("05.03.2024")},
                        {u"IN_STAC_T"_s, u"09:30"_s},
                        {u"OUT_STAC"_s, d("15.03.2024")},
                        {u"OUT_STAC_T"_s, u"12:00"_s},
                        {u"DZ"_s, d("15.03.2024")},
                        {u"RES_LECEN"_s, 1},
                        {u"STAC_DIAG"_s, u"J18.1"_s},
                        {u"KOD_MES"_s, 3010001}};
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }

    // The demo directory; false with a test failure when it could not be written.
    bool create()
    {
        QString error;
        if (!m_dir.isValid() || !db::DemoData::write(m_dir.path(), {}, {}, &error)) {
            QTest::qFail(qPrintable(QStringLiteral("demo: ") + error), __FILE__, __LINE__);
            return false;
        }
        return true;
    }

    bool setStays(const QList<QVariantMap> &rows)
    {
        xbase::DbfTable table;
        const QString file = path(QStringLiteral("STACION.DBF"));
        if (!table.open(file, xbase::DbfOpenMode::Exclusive) || !table.zap())
            return false;
        for (const QVariantMap &values : rows) {
            auto record = table.newRecord();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                if (!record.setValue(it.key(), it.value()))
                    return false;
            if (!table.appendRecord(record))
                return false;
        }
        return true;
    }

    QString dir() const { return m_dir.path(); }
    QString path(const QString &file) const { return xbase::FileNames::resolve(QDir(m_dir.path()).filePath(file)); }

private:
    QTemporaryDir m_dir;
};
