#pragma once

#include "../staycard/StayCardFixture.h"
#include "../widgets/ScriptedDialogs.h"
#include "../widgets/WidgetInput.h"

#include "CodedFieldEdit.h"
#include "SheetRules.h"
#include "SheetWindows.h"
#include "TF_MTL.h"
#include "TfmMTLUSL.h"

#include "TStac.h"
#include "Tkontr.h"

#include "DBDateEdit.h"
#include "DBLookupComboBox.h"
#include "MessageService.h"

#include "Query.h"
#include "Table.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Scripts the next results window to go back to editing; the lines it showed go to `lines`.
inline void answerResults(QStringList *lines)
{
    answerDialog<staycard::Tkontr>(u"Tkontr"_s, u"bReturn"_s, [lines](staycard::Tkontr &results) {
        if (lines)
            *lines = results.lines();
    });
}

// Scripts the next message box to be answered with `button`; its text goes to `text`.
inline void answerMessage(QMessageBox::StandardButton button = QMessageBox::Ok)
{
    widgets::MessageService::setNextAnswer(button);
}

// The text of the last message box shown.
inline QString lastMessage()
{
    const auto &shown = widgets::MessageService::shownMessages();
    return shown.empty() ? QString() : shown.back().text;
}

// A copy of the demo directory whose stay 1 (24-hour hospital, 03.05.2026 to 09.05.2026, appendicitis K35.3, home
// territory) has no sheets, the data module with the sheet rules over it, and the stay card on that stay with
// the sheet windows.
struct SheetDesk
{
    // `statements` run on the directory before it is opened.
    explicit SheetDesk(const StayCardFixture &fixture, const QStringList &statements = {})
        : dir(fixture.copy()), data(dir->path())
    {
        for (const char16_t *table : {u"mtl", u"otpusk", u"mtlusl"})
            StayCardFixture::scalar(path(), u"delete from %1 where id=1"_s.arg(QString::fromUtf16(table)));
        for (const QString &statement : statements)
            StayCardFixture::scalar(path(), statement);
        data.DataModuleCreate();
        rules = std::make_unique<sheet::SheetRules>(data);
        rules->setMessageSink([](const QString &text, bool error) {
            widgets::MessageService::show(nullptr, widgets::MessageService::programCaption(), text,
                                          error ? widgets::MessageService::Icon::Critical
                                                : widgets::MessageService::Icon::Warning);
        });
        opened = data.OpenFileBase();
        data.setHospitalType(1);
        window = std::make_unique<staycard::TStac>(data);
        window->setSheetWindow(sheet::sheetWindows(data, *rules));
        window->show();
        onStay = stays()->locate(u"ID"_s, {1});
    }

    QString path() const { return dir->path(); }
    dataset::Table *stays() const { return data.stacion(); }
    dataset::DataSet *sheets() const { return data.dataSet(u"MTL"_s); }
    template <typename T> T *child(const QString &name) const { return window->findChild<T *>(name); }
    void click(const QString &button) const { child<QPushButton>(button)->click(); }
    QVariant stored(const QString &statement) const { return StayCardFixture::scalar(path(), statement); }

    std::unique_ptr<QTemporaryDir> dir;
    db::TData data;
    std::unique_ptr<sheet::SheetRules> rules;
    bool opened = false;
    bool onStay = false;
    std::unique_ptr<staycard::TStac> window;
};

// A stored standard sheet of stay 1 that passes its checks: number `n`, from `start` to `end`.
inline QString storedSheet(int n, const QString &start, const QString &end)
{
    return u"insert into mtl (ID, NOM_MTL, START, END, KOD_MES, STAC_DIAG, KURACIA, STAN_OBSL, STAN_LECEN, KACH_MES, "
           u"RES_LECHEN, ISHOD_LECE, PROFILE, OTDELENIE, OPLAT, INTENSIV, INTERRUPT, EXTREN, VR_FIO, VR_SPEC) values "
           u"(1, %1, \"%2\", \"%3\", 3120001, \"K35.3\", 2, 1, 1, 1, 2, 1, 12, 4, 1, 0, 1, 0, \"Сидоров\", \"84\")"_s
               .arg(n)
               .arg(start, end);
}

// What the staff type into a standard sheet that passes its checks, on stay 1, ending on `end`.
inline void fillSheet(QDialog &window, const QDate &end, const QString &doctor = u"Сидоров"_s)
{
    const auto child = [&window](const QString &name) { return window.findChild<QWidget *>(name); };
    window.findChild<widgets::DBDateEdit *>(u"DateEnd"_s)->setDate(end);
    window.findChild<widgets::DBLookupComboBox *>(u"Otdelen"_s)->setKeyValue(4);
    window.findChild<widgets::DBLookupComboBox *>(u"DBLookupProfile"_s)->setKeyValue(u"12"_s);
    QTest::keyClicks(child(u"KOD_MES"_s), u"3120001"_s);
    QTest::keyClicks(child(u"STAC_DIAG"_s), u"K35.3"_s);
    const std::pair<const char16_t *, char> keys[] = {{u"KURACIA", '2'},  {u"STAN_OBSL", '1'},  {u"STAN_LECEN", '1'},
                                                      {u"KACH_MES", '1'}, {u"RES_LECHEN", '2'}, {u"ISHOD_LECE", '1'},
                                                      {u"EXTREN", '1'},   {u"INTERRUPT", '1'}};
    for (const auto &[field, key] : keys)
        QTest::keyClick(child(QString::fromUtf16(field)), key);
    typeText(child(u"VR_FIO"_s), doctor);
    window.findChild<widgets::DBLookupComboBox *>(u"VR_SPEC"_s)->setKeyValue(u"84"_s);
}
