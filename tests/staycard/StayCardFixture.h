#pragma once

#include "DataSet.h"
#include "DemoData.h"
#include "Field.h"
#include "SqlDatabase.h"
#include "TData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// One demo directory written per test run; each test works on its own copy of it.
class StayCardFixture
{
public:
    // `oldLayout`: the tables as an older version left them, which the opening upgrades.
    bool prepare(bool oldLayout = false)
    {
        QString error;
        const bool written = oldLayout ? db::DemoData::writeOldLayout(m_template.path(), {}, &error)
                                       : db::DemoData::write(m_template.path(), {}, {}, &error);
        if (!m_template.isValid() || !written) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }

    // A fresh copy of the demo directory; it lives as long as the returned object.
    std::unique_ptr<QTemporaryDir> copy() const
    {
        auto dir = std::make_unique<QTemporaryDir>();
        const QDir from(m_template.path());
        QDirIterator it(m_template.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = QDir(dir->path()).filePath(from.relativeFilePath(path));
            if (it.fileInfo().isDir())
                QDir().mkpath(target);
            else
                QFile::copy(path, target);
        }
        return dir;
    }

    // The first value of a statement run on the directory's files, bypassing the data module.
    static QVariant scalar(const QString &dir, const QString &statement, const QVariantMap &params = {})
    {
        localsql::SqlDatabase sql(dir);
        const auto result = sql.exec(statement, params);
        if (!result.ok()) {
            qWarning("%s", qPrintable(result.errorString()));
            return {};
        }
        return result.rows.isEmpty() ? QVariant() : result.rows.first().value(0);
    }

private:
    QTemporaryDir m_template;
};
