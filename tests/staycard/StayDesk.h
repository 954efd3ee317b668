#pragma once

#include "StayCardFixture.h"
#include "../widgets/ScriptedDialogs.h"

#include "TStac.h"
#include "Tkontr.h"

#include "Table.h"

#include <QToolButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Scripts the next check results window to end with `outcome`; the lines it showed go to `lines`.
inline void answerResults(staycard::Tkontr::Outcome outcome, QStringList *lines = nullptr)
{
    const bool discard = outcome == staycard::Tkontr::Outcome::DiscardChanges;
    answerDialog<staycard::Tkontr>(u"Tkontr"_s, discard ? u"bDiscard"_s : u"bReturn"_s,
                                   [lines](staycard::Tkontr &results) {
                                       if (lines)
                                           *lines = results.lines();
                                   });
}

// The data module opened on a copy of the demo directory, and the window over it.
struct Desk
{
    explicit Desk(const StayCardFixture &fixture, int type = 1) : dir(fixture.copy()), data(dir->path())
    {
        data.DataModuleCreate();
        opened = data.OpenFileBase();
        data.setHospitalType(type);
        window = std::make_unique<staycard::TStac>(data);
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
    // Scripts the next document dialog to end with OK or Cancel; its caption goes to dialogCaptions.
    void answerDocumentDialog(bool ok)
    {
        answerDialog(u"TNewRec"_s, ok ? u"OKBtn"_s : u"CancelBtn"_s,
                     [this](QDialog &dialog) { dialogCaptions << dialog.windowTitle(); });
    }

    QStringList dialogCaptions;
};

