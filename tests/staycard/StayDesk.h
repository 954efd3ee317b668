#pragma once

#include "StayCardFixture.h"

#include "TStac.h"

#include "Table.h"

#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// The data module opened on a copy of the demo directory, and the window over it.
struct Desk
{
    explicit Desk(const StayCardFixture &fixture, int type = 1) : dir(fixture.copy()), data(dir->path())
    {
        data.DataModuleCreate();
        opened = data.OpenFileBase();
        data.setHospitalType(type);
        window = std::make_unique<staycard::TStac>(data);
        window->setDocumentDialog([this](QWidget *, const QString &caption) {
            dialogCaptions << caption;
            return dialogAnswer;
        });
        window->show();
    }

    dataset::Table *stays() const { return data.stacion(); }
    template<typename T> T *child(const QString &name) const { return window->findChild<T *>(name); }
    bool enabled(const QString &button) const { return child<QToolButton>(button)->isEnabled(); }
    QString path() const { return dir->path(); }
    qint64 counter() { return data.initValue(u"recno"_s).toLongLong(); }
    QVariant onDisk(const QString &field, qint64 id) const
    {
        return StayCardFixture::scalar(path(), u"select %1 from stacion where id=:id"_s.arg(field), {{u"id"_s, id}});
    }
    qint64 currentId() const { return qint64(stays()->fieldByName(u"ID"_s)->asFloat()); }

    std::unique_ptr<QTemporaryDir> dir;
    db::TData data;
    bool opened = false;
    std::unique_ptr<staycard::TStac> window;
    bool dialogAnswer = true;
    QStringList dialogCaptions;
};

