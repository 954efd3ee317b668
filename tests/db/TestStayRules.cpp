/*
 * Tests the stay-card rules of the data module against a demo base written into a temporary
 * directory. Fixture opens that base as the program does, collects message and status texts, and
 * can register RecordingView, which records every call the rules make to the card. Tests edit
 * through the data module's datasets, then check stored rows by reading STACION.DBF directly or by
 * changing rows through LocalSqlRunner and refreshing. Covered are new-row defaults, values
 * derived on save, field-change handlers, calculated and lookup fields, code tables, the ICD-10
 * index, department numbering from the Init counter and cascading deletes. For the numbering race,
 * main can run this executable again with "--departments" as a second writer.
 */
#include "CodeTables.h"
#include "DemoData.h"
#include "Icd10Index.h"
#include "Lookups.h"
#include "StayCardView.h"
#include "TDM.h"
#include "TData.h"

#include "DbfTable.h"
#include "Field.h"
#include "FileNames.h"
#include "LocalSqlRunner.h"
#include "MemTable.h"
#include "Query.h"
#include "Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The stay card as the rules see it: every call recorded.
class RecordingView : public db::StayCardView
{
public:
    // Counts enableSave calls; an edit is expected to make one, and an Operat append a second.
    int saveEnabled = 0;
    // Each optional stays empty until its setter is called, so a test can tell "never told" from
    // "told false".
    std::optional<bool> foreignCheck, cardEnabled, sickLeave, operations, sheets, representative, placeOfWork,
        childStatus;
    QString dayCount, mesWarning;
    std::optional<std::pair<bool, bool>> intoxication;
    db::IdentificationState identification;
    // Counts focusBirthDate calls; a rejected birth date must cause exactly one.
    int birthDateFocus = 0;

    void enableSave() override { ++saveEnabled; }
    void setForeignCheckEnabled(bool enabled) override { foreignCheck = enabled; }
    void setCardEnabled(bool enabled) override { cardEnabled = enabled; }
    void setSickLeaveIssued(bool issued) override { sickLeave = issued; }
    void setDayCount(const QString &text) override { dayCount = text; }
    void setIntoxication(bool alcohol, bool drugs) override { intoxication = {alcohol, drugs}; }
    void setMesWarning(const QString &text) override { mesWarning = text; }
    void setOperationsPresent(bool present) override { operations = present; }
    void setSheetsPresent(bool present) override { sheets = present; }
    void setRepresentativeDeletable(bool enabled) override { representative = enabled; }
    void setIdentification(const db::IdentificationState &state) override { identification = state; }
    void setPlaceOfWorkVisible(bool visible) override { placeOfWork = visible; }
    void setChildStatusVisible(bool visible) override { childStatus = visible; }
    void focusBirthDate() override { ++birthDateFocus; }
};

// A small demo directory opened as the program opens it, with the stay card registered.
struct Fixture
{
    // Declared first, so it is destroyed last, after the data module that has its files open.
    QTemporaryDir dir;
    std::unique_ptr<db::TData> data;
    db::TDM dm;
    RecordingView view;
    // messages gets the texts of message boxes, such as the rejected-date text; statuses gets the
    // status-line texts.
    QStringList messages, statuses;

    // withView false leaves no card registered, as for the home-hospital row, where rules that go
    // through the card do not run.
    bool open(bool withView = true)
    {
        QString error;
        if (!db::DemoData::write(dir.path(), {}, {}, &error)) {
            qWarning() << error;
            return false;
        }
        data = std::make_unique<db::TData>(dir.path());
        // The sinks are set before opening so texts produced during OpenFileBase are captured as
        // well.
        data->setExchangeModule(&dm);
        data->setMessageSink([this](const QString &text) { messages << text; });
        data->setStatusSink([this](const QString &text) { statuses << text; });
        if (!data->OpenFileBase()) {
            qWarning() << data->errorString();
            return false;
        }
        if (withView) {
            // The view is registered only after opening, and the window is then marked open; both
            // are needed for card-driven defaults such as F_OKSM.
            data->setStayCardView(&view);
            data->setStayWindowOpen(true);
        }
        return true;
    }
    dataset::Table *stay() const { return data->stacion(); }
    dataset::Field *f(const QString &name) const { return stay()->fieldByName(name); }
    // Locates by the integer ID; the result says whether the stay exists in the demo data.
    bool gotoStay(int id) const { return stay()->locate(u"ID"_s, {id}); }
    // Changes rows behind the data module; tests refresh the stay table afterwards to see them.
    bool sql(const QString &statement) const
    {
        db::LocalSqlRunner runner;
        QString error;
        const bool ok = runner.exec(dir.path(), statement, &error);
        if (!ok)
            qWarning() << error;
        return ok;
    }
    // The stored row of a stay, read past the data module.
    xbase::DbfRecord storedStay(int id) const
    {
        xbase::DbfTable table;
        if (!table.open(xbase::FileNames::resolve(QDir(dir.path()).filePath(u"STACION.DBF"_s)),
                        xbase::DbfOpenMode::ReadOnly))
            return {};
        for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
            auto record = table.readRecord(recno).value();
            if (record.value(u"ID").toInt() == id)
                return record;
        }
        return {};
    }
};

} // namespace

class TestStayRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newStayDefaultsFollowTheHospitalType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("window");
        // Type 1 is tested with the card open, type 3 without it.
        QTest::newRow("24-hour, card open") << 1 << true;
        QTest::newRow("day hospital, card open") << 2 << true;
        QTest::newRow("home hospital, no card") << 3 << false;
    }
    void newStayDefaultsFollowTheHospitalType()
    {
        QFETCH(int, type);
        QFETCH(bool, window);
        Fixture fx;
        QVERIFY(fx.open(window));
        // Set before append, so the new row's TIP_STAC takes it.
        fx.data->setHospitalType(type);
        QVERIFY(fx.stay()->append());
        const QDate today = QDate::currentDate();
        QCOMPARE(fx.f(u"TIP_STAC"_s)->asInteger(), type);
        QCOMPARE(fx.f(u"DATA_ZAPOL"_s)->asDate(), today);
        QCOMPARE(fx.f(u"DZ"_s)->asDate(), today);
        // Type 1 leaves these three fields null, while types 2 and 3 set them to -1.
        for (const QString &name : {u"NAPRAVLEN"_s, u"OTDELENIE"_s, u"PROFILE"_s}) {
            if (type == 1)
                QVERIFY2(fx.f(name)->isNull(), qPrintable(name));
            else
                QCOMPARE(fx.f(name)->asInteger(), -1);
        }
        // The citizenship is proposed through the card's selector, so only while the card is open.
        QCOMPARE(fx.f(u"F_OKSM"_s)->asString(), window ? u"643"_s : QString());
        // Checking isNull as well requires each value to be really set, not just to read back
        // equal.
        const QList<std::pair<QString, int>> defaults = {
            {u"POL"_s, 1},       {u"OBL"_s, 1137},      {u"G_S"_s, 1},        {u"OPLAT"_s, 1},   {u"INTOXICAT"_s, 0},
            {u"EMERGENCY"_s, 2}, {u"DISE_TIME"_s, 1},   {u"FIRST"_s, 1},      {u"RW_RESULT"_s, 2},
            {u"AIDS_RESUL"_s, 2}, {u"BL1_FIRST"_s, 1},  {u"BL1_POL"_s, 2},    {u"NUM_KARTA"_s, 0}, {u"VOV"_s, 0}};
        for (const auto &[name, value] : defaults)
            QVERIFY2(fx.f(name)->asInteger() == value && !fx.f(name)->isNull(), qPrintable(name));
        QCOMPARE(fx.f(u"CONSENT"_s)->asString(), u"0"_s);
        // DATE_E defaults to 31.12.9999.
        QCOMPARE(fx.f(u"DATE_E"_s)->asDate(), QDate(9999, 12, 31));
        // A fresh row is not a change of the user's.
        QVERIFY(!fx.stay()->isModified());
        // Discards the appended row so no stay is added.
        QVERIFY(fx.stay()->cancel());
    }

    // With OPLAT 1 and a POL_OBL other than 1137, saving maps SOCIUM to F_STATUS (05→4, 01→5,
    // 11→6, 00→7, 08 or empty→8) and turns F_DELEGAT 3 into 0; a non-zero status is kept. With
    // OPLAT 2 or territory 1137, both stay as set.
    void savingDerivesThePersonStatus_data()
    {
        QTest::addColumn<QString>("socium");
        QTest::addColumn<int>("oplat");
        QTest::addColumn<QString>("territory");
        QTest::addColumn<int>("statusBefore");
        QTest::addColumn<int>("statusAfter");
        QTest::addColumn<int>("delegateAfter");
        QTest::newRow("05 out of region, fund") << u"05"_s << 1 << u"1146"_s << 0 << 4 << 0;
        QTest::newRow("01 → 5") << u"01"_s << 1 << u"1146"_s << 0 << 5 << 0;
        QTest::newRow("11 → 6") << u"11"_s << 1 << u"1145"_s << 0 << 6 << 0;
        QTest::newRow("00 → 7") << u"00"_s << 1 << u"1145"_s << 0 << 7 << 0;
        QTest::newRow("08 → 8") << u"08"_s << 1 << u"1145"_s << 0 << 8 << 0;
        QTest::newRow("empty → 8") << QString() << 1 << u"1145"_s << 0 << 8 << 0;
        QTest::newRow("status chosen by hand kept") << u"05"_s << 1 << u"1146"_s << 2 << 2 << 0;
        QTest::newRow("budget: nothing changes") << u"05"_s << 2 << u"1146"_s << 0 << 0 << 3;
        QTest::newRow("home territory: nothing changes") << u"05"_s << 1 << u"1137"_s << 0 << 0 << 3;
    }
    void savingDerivesThePersonStatus()
    {
        QFETCH(QString, socium);
        QFETCH(int, oplat);
        QFETCH(QString, territory);
        QFETCH(int, statusBefore);
        QFETCH(int, statusAfter);
        QFETCH(int, delegateAfter);
        Fixture fx;
        QVERIFY(fx.open());
        QVERIFY(fx.gotoStay(7));
        QVERIFY(fx.stay()->edit());
        QVERIFY(fx.f(u"SOCIUM"_s)->setAsString(socium));
        QVERIFY(fx.f(u"F_STATUS"_s)->setAsInteger(statusBefore));
        QVERIFY(fx.f(u"F_DELEGAT"_s)->setAsInteger(3)); // no representative row for this stay
        QVERIFY(fx.f(u"OPLAT"_s)->setAsInteger(oplat));
        QVERIFY(fx.f(u"POL_OBL"_s)->setAsString(territory));
        // The derivation happens in post, so the values are read back from the file, not from the
        // open row.
        QVERIFY2(fx.stay()->post(), qPrintable(fx.stay()->errorString()));
        // No message may be shown on the way.
        QVERIFY(fx.messages.isEmpty());
        const auto stored = fx.storedStay(7);
        QCOMPARE(stored.value(u"F_STATUS").toInt(), statusAfter);
        QCOMPARE(stored.value(u"F_DELEGAT").toInt(), delegateAfter);
    }

    // On save DZ is overwritten with DATA_ZAPOL, so 01.01.2020 becomes 05.03.2024; a new stay with
    // DZ cleared gets its 31.12.2023.
    void dzEqualsTheFillingDateAfterEverySave()
    {
        Fixture fx;
        QVERIFY(fx.open());
        QVERIFY(fx.gotoStay(3));
        QVERIFY(fx.stay()->edit());
        QVERIFY(fx.f(u"DATA_ZAPOL"_s)->setAsDate(QDate(2024, 3, 5)));
        QVERIFY(fx.f(u"DZ"_s)->setAsDate(QDate(2020, 1, 1)));
        QVERIFY(fx.stay()->post());
        QCOMPARE(fx.storedStay(3).value(u"DZ").toDate(), QDate(2024, 3, 5));
        // A new stay saved the same way.
        QVERIFY(fx.stay()->append());
        // A new row needs an ID before storedStay can find it; 5000 is set by hand.
        QVERIFY(fx.f(u"ID"_s)->setAsInteger(5000));
        QVERIFY(fx.f(u"DATA_ZAPOL"_s)->setAsDate(QDate(2023, 12, 31)));
        QVERIFY(fx.f(u"DZ"_s)->clear());
        QVERIFY(fx.stay()->post());
        QCOMPARE(fx.storedStay(5000).value(u"DZ").toDate(), QDate(2023, 12, 31));
    }

    // Changing SOCIUM sets F_STATUS and VOV at once and shows or hides the card's fields: 08
    // leaves status 0 and offers the child status, 11 gives 6 with VOV 1, and 05 and 02 give 4 and
    // 5 with the place of work shown.
    void socialStatusChange_data()
    {
        QTest::addColumn<QString>("socium");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("vov");
        QTest::addColumn<bool>("placeOfWork");
        QTest::addColumn<bool>("childStatus");
        QTest::newRow("08: a child, chosen by hand") << u"08"_s << 0 << 0 << false << true;
        QTest::newRow("11: veteran") << u"11"_s << 6 << 1 << false << false;
        QTest::newRow("05: studies") << u"05"_s << 4 << 0 << true << false;
        QTest::newRow("02: works") << u"02"_s << 5 << 0 << true << false;
    }
    void socialStatusChange()
    {
        QFETCH(QString, socium);
        QFETCH(int, status);
        QFETCH(int, vov);
        QFETCH(bool, placeOfWork);
        QFETCH(bool, childStatus);
        Fixture fx;
        QVERIFY(fx.open());
        QVERIFY(fx.gotoStay(4));
        QVERIFY(fx.stay()->edit());
        // VOV starts at the opposite of the expected value (1 - vov flips 0 and 1), so the
        // handler's setting is seen.
        QVERIFY(fx.f(u"VOV"_s)->setAsInteger(1 - vov));
        QVERIFY(fx.f(u"SOCIUM"_s)->setAsString(socium));
        QCOMPARE(fx.f(u"F_STATUS"_s)->asInteger(), status);
        QCOMPARE(fx.f(u"VOV"_s)->asInteger(), vov);
        QCOMPARE(fx.view.placeOfWork, std::optional<bool>(placeOfWork));
        QCOMPARE(fx.view.childStatus, std::optional<bool>(childStatus));
        // Run on behalf of another field, the child status is not offered.
        fx.data->StacionSOCIUMChange(false);
        QCOMPARE(fx.view.childStatus, std::optional<bool>(false));
    }

    // Both ends are accepted: 01.01.1900 and today. The day before and the day after are rejected.
    void birthDateRange_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("31.12.1899") << QDate(1899, 12, 31) << false;
        QTest::newRow("01.01.1900") << QDate(1900, 1, 1) << true;
        QTest::newRow("today") << QDate::currentDate() << true;
        QTest::newRow("tomorrow") << QDate::currentDate().addDays(1) << false;
    }
    void birthDateRange()
    {
        QFETCH(QDate, date);
        QFETCH(bool, accepted);
        Fixture fx;
        QVERIFY(fx.open());
        QVERIFY(fx.gotoStay(5));
        // Kept because a rejected value must leave the old date in place.
        const QDate before = fx.f(u"DR"_s)->asDate();
        QVERIFY(fx.stay()->edit());
        // setAsDate returns false when the rule rejects the date.
        QCOMPARE(fx.f(u"DR"_s)->setAsDate(date), accepted);
        QCOMPARE(fx.f(u"DR"_s)->asDate(), accepted ? date : before);
        if (accepted) {
            QVERIFY(fx.messages.isEmpty());
            // An accepted date rewrites the status line, which starts with the birth date in
            // dd.MM.yyyy followed by the admission date.
            QVERIFY(fx.statuses.last().startsWith(u"Дата рождения: "_s + date.toString(u"dd.MM.yyyy"_s) +
                                                  u"         Поступил: "_s));
        } else {
            // The rejection gives a single message naming both limits, separated by "\n\r", and
            // moves the focus to the birth date once.
            QCOMPARE(fx.messages, QStringList{u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!\n\rМинимальная дата:   01.01.1900\n\r"
                                              u"Максимальная дата: "_s +
                                              QDate::currentDate().toString(u"dd.MM.yyyy"_s)});
            QCOMPARE(fx.view.birthDateFocus, 1);
        }
    }

    void insurerGivesThePolicyTerritory()
    {
        Fixture fx;
        QVERIFY(fx.open());
        QVERIFY(fx.gotoStay(6));
        QVERIFY(fx.stay()->edit());
        // The insurer's reference row gives the territory: policy 4601 sets POL_OBL to 1146.
        QVERIFY(fx.f(u"POLIS"_s)->setAsString(u"4601"_s));
        QCOMPARE(fx.f(u"POL_OBL"_s)->asString(), u"1146"_s);
        // An unknown company leaves the territory as it was.
        QVERIFY(fx.f(u"POLIS"_s)->setAsString(u"0000"_s));
        QCOMPARE(fx.f(u"POL_OBL"_s)->asString(), u"1146"_s);
        QVERIFY(fx.stay()->cancel());
        // Run on a browsed stay, the rule saves the territory itself.
        QVERIFY(fx.gotoStay(8));
        // The SQL change skips the rule; after refresh, locating again puts the cursor back on
        // stay 8 before the handler is called directly.
        fx.sql(u"update stacion set polis='4501' where id=8"_s);
        QVERIFY(fx.stay()->refresh());
        QVERIFY(fx.gotoStay(8));
        fx.data->StacionPOLISChange();
        // Outside editing, the handler stores the territory itself and leaves no edit open.
        QVERIFY(!fx.stay()->isEditing());
        QCOMPARE(fx.storedStay(8).value(u"POL_OBL").toString().trimmed(), u"1145"_s);
    }

    void editNotificationsAndForeignCheck()
    {
        Fixture fx;
        QVERIFY(fx.open());
        QVERIFY(fx.gotoStay(2));
        QVERIFY(fx.stay()->edit());
        // Starting an edit enables saving once.
        QCOMPARE(fx.view.saveEnabled, 1);
        QVERIFY(fx.f(u"POL_OBL"_s)->setAsString(u"1145"_s));
        // Territory 1145 with the stay's payment source enables the foreign check; OPLAT 2 then
        // disables it.
        QCOMPARE(fx.view.foreignCheck, std::optional<bool>(true));
        QVERIFY(fx.f(u"OPLAT"_s)->setAsInteger(2));
        QCOMPARE(fx.view.foreignCheck, std::optional<bool>(false));
        QVERIFY(fx.stay()->post());
        auto *operat = fx.data->dataSet(u"Operat"_s);
        QVERIFY(operat->append());
        // Appending an operation enables saving too, raising the count to 2.
        QCOMPARE(fx.view.saveEnabled, 2);
        QVERIFY(operat->cancel());
        // Append, cancel and first on Death must go through while the card is registered.
        QVERIFY(fx.data->dataSet(u"Death"_s)->append());
        QVERIFY(fx.data->dataSet(u"Death"_s)->cancel());
        fx.data->dataSet(u"Death"_s)->first();
        // Without the card nothing is shown and nothing fails.
        fx.data->setStayCardView(nullptr);
        QVERIFY(fx.stay()->edit());
        QVERIFY(fx.stay()->cancel());
        // With the view unregistered, editing no longer reaches it, so the count stays at 2.
        QCOMPARE(fx.view.saveEnabled, 2);
    }

    void movingToAStayRefreshesTheCard_data()
    {
        // INTOXICAT is a bit mask: 1 alcohol, 2 drugs, 3 both.
        QTest::addColumn<int>("intoxication");
        QTest::addColumn<bool>("alcohol");
        QTest::addColumn<bool>("drugs");
        QTest::newRow("none") << 0 << false << false;
        QTest::newRow("alcohol") << 1 << true << false;
        QTest::newRow("drugs only") << 2 << false << true;
        QTest::newRow("both") << 3 << true << true;
    }
    void movingToAStayRefreshesTheCard()
    {
        QFETCH(int, intoxication);
        QFETCH(bool, alcohol);
        QFETCH(bool, drugs);
        Fixture fx;
        QVERIFY(fx.open());
        // Stay 9: admitted 01.03.2024 and discharged 11.03.2024, which gives 10 days; BL1_START
        // marks a sick leave issued; MES code 3010001 is used for the duration check.
        QVERIFY(fx.sql(u"update stacion set tip_stac=1, intoxicat=%1, in_stac=\"01.03.2024\", out_stac=\"11.03.2024\", "
                       u"bl1_start=\"02.03.2024\", kod_mes=3010001 where id=9"_s.arg(intoxication)));
        // Stay 10 gets no sick-leave date and no operations, so moving to it must turn those flags
        // off.
        QVERIFY(fx.sql(u"update stacion set bl1_start=null where id=10"_s));
        QVERIFY(fx.sql(u"delete from operat where id=10"_s));
        QVERIFY(fx.sql(u"insert into operat (id, operation) values (9, 1)"_s));
        // Refresh rereads the SQL changes; moving to stay 9 makes the rules refresh the card.
        QVERIFY(fx.stay()->refresh());
        QVERIFY(fx.gotoStay(9));
        QCOMPARE(fx.view.intoxication, std::optional(std::pair{alcohol, drugs}));
        QCOMPARE(fx.view.cardEnabled, std::optional<bool>(true));
        QCOMPARE(fx.view.sickLeave, std::optional<bool>(true));
        // The day count is the difference between the two dates: 11.03 minus 01.03 gives 10.
        QCOMPARE(fx.view.dayCount, u"10"_s);
        QCOMPARE(fx.view.operations, std::optional<bool>(true));
        QCOMPARE(fx.view.sheets, std::optional<bool>(true));
        // Representative deletion is disabled on this stay.
        QCOMPARE(fx.view.representative, std::optional<bool>(false));
        QVERIFY(fx.view.mesWarning.isEmpty()); // 10 days within the standard's 12
        QVERIFY(fx.statuses.last().contains(u"Поступил: 01.03.2024         Выбыл: 11.03.2024"_s));

        QVERIFY(fx.gotoStay(10));
        QCOMPARE(fx.view.sickLeave, std::optional<bool>(false));
        QCOMPARE(fx.view.operations, std::optional<bool>(false));
    }

    void mesDurationWarning()
    {
        Fixture fx;
        QVERIFY(fx.open());
        // 01.03 to 20.03 is 19 days against the standard's 12, hence "на 7 дн." in the warning.
        QVERIFY(fx.sql(u"update stacion set tip_stac=1, in_stac=\"01.03.2024\", out_stac=\"20.03.2024\", kod_mes=3010001 "
                       u"where id=11"_s));
        QVERIFY(fx.stay()->refresh());
        QVERIFY(fx.gotoStay(11));
        QCOMPARE(fx.view.mesWarning, u"Срок лечения превышает срок лечения по МЭС на 7 дн."_s);
        QVERIFY(fx.sql(u"update stacion set kod_mes=1 where id=11"_s)); // a code missing from MES.DBF
        QVERIFY(fx.stay()->refresh());
        QVERIFY(fx.gotoStay(11));
        // Moving to the stay again clears the earlier warning.
        QVERIFY(fx.view.mesWarning.isEmpty());
    }

    // Identification is shown only when the stay's MTL sheet has OPLAT 1. It passes when HASH
    // equals the MD5 of "1", the current MCOD and the policy; the organisation comes from MCOD,
    // and an unknown MCOD shows "Не установлен!".
    void identificationState_data()
    {
        QTest::addColumn<bool>("paidSheet");
        QTest::addColumn<QString>("mcod");
        QTest::addColumn<QString>("stampMcod"); // the MCOD the stored stamp was made with; null: no stamp
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("organisation");
        const QString identified = u"Запись идентифицирована"_s, failed = u"Запись не прошла идентификацию!"_s;
        QTest::newRow("no sheet paid by the fund") << false << u"400001"_s << u"400001"_s << QString() << QString();
        QTest::newRow("identified") << true << u"400001"_s << u"400001"_s << identified << u"ГБУЗ КО \"КОКБ\""_s;
        QTest::newRow("stamp of another organisation") << true << u"400001"_s << u"400002"_s << failed << QString();
        QTest::newRow("no stamp") << true << u"400001"_s << QString() << failed << QString();
        QTest::newRow("organisation unknown") << true << u"99999"_s << u"99999"_s << identified << u"Не установлен!"_s;
    }
    void identificationState()
    {
        QFETCH(bool, paidSheet);
        QFETCH(QString, mcod);
        QFETCH(QString, stampMcod);
        QFETCH(QString, label);
        QFETCH(QString, organisation);
        // For example, a stamp made with 400002 cannot match a stay whose MCOD is 400001.
        const QString hash = stampMcod.isNull() ? QString() : md5Oracle(u"1"_s + stampMcod + u"2778"_s);
        // A 32-character hex digest proves the Python call produced output.
        QVERIFY(stampMcod.isNull() || hash.size() == 32);
        Fixture fx;
        QVERIFY(fx.open());
        QVERIFY(fx.sql(u"update stacion set polis='2778', mcod='%1', hash='%2' where id=1"_s.arg(mcod, hash)));
        // OPLAT 1 on MTL row 1 stands for a sheet paid by the fund; 2 for one that is not.
        QVERIFY(fx.sql(u"update mtl set oplat=%1 where id=1"_s.arg(paidSheet ? 1 : 2)));
        QVERIFY(fx.stay()->refresh());
        QVERIFY(fx.gotoStay(1));
        const db::IdentificationState &state = fx.view.identification;
        QCOMPARE(state.shown, paidSheet);
        QCOMPARE(state.text, label);
        QCOMPARE(state.identified, label == u"Запись идентифицирована");
        QCOMPARE(state.organisationShown, !organisation.isEmpty());
        QCOMPARE(state.organisation, organisation);
        QCOMPARE(state.organisationKnown, !organisation.isEmpty() && organisation != u"Не установлен!");
    }

    void stayQueryCalculatedFields()
    {
        Fixture fx;
        QVERIFY(fx.open());
        // Born 15.06.1980 and discharged 14.06.2024: age 43, 13 bed days. Stay 13 keeps its demo
        // values and has no operations.
        QVERIFY(fx.sql(u"update stacion set tip_stac=1, dr=\"15.06.1980\", in_stac=\"01.06.2024\", out_stac=\"14.06.2024\" "
                       u"where id=12"_s));
        // Both stays' operations are removed first so the counts are exact: two for stay 12, none
        // for stay 13.
        QVERIFY(fx.sql(u"delete from operat where id=12 or id=13"_s));
        QVERIFY(fx.sql(u"insert into operat (id, operation) values (12, 1)"_s));
        QVERIFY(fx.sql(u"insert into operat (id, operation) values (12, 2)"_s));
        auto *q = fx.data->query(u"Query_Stac"_s);
        q->setSql(u"select * from stacion where id=12 or id=13 order by id"_s);
        QVERIFY2(q->open(), qPrintable(q->errorString()));
        QCOMPARE(q->recordCount(), 2);
        QCOMPARE(q->fieldByName(u"vozr"_s)->asInteger(), 43); // a day before the birthday
        // The age in days runs to the discharge date.
        QCOMPARE(q->fieldByName(u"vozr_day"_s)->asInteger(), int(QDate(1980, 6, 15).daysTo(QDate(2024, 6, 14))));
        QCOMPARE(q->fieldByName(u"k_day"_s)->asInteger(), 13);
        QCOMPARE(q->fieldByName(u"k_day_oms"_s)->asInteger(), 13);
        QCOMPARE(q->fieldByName(u"kolvo_oper"_s)->asInteger(), 2);
        // oper is 1 when any operation exists; kolvo_oper counts them.
        QCOMPARE(q->fieldByName(u"oper"_s)->asInteger(), 1);
        QVERIFY(q->fieldByName(u"naim_koika"_s)->isNull());
        QVERIFY(q->next());
        QCOMPARE(q->fieldByName(u"kolvo_oper"_s)->asInteger(), 0);
        QCOMPARE(q->fieldByName(u"oper"_s)->asInteger(), 0);
        // Its users choose the columns: without the dates only the operations are counted.
        q->close();
        q->setSql(u"select id from stacion where id=12"_s);
        QVERIFY2(q->open(), qPrintable(q->errorString()));
        // With only ID selected, vozr stays null; kolvo_oper needs only the ID, so it is still 2.
        QVERIFY(q->fieldByName(u"vozr"_s)->isNull());
        QCOMPARE(q->fieldByName(u"kolvo_oper"_s)->asInteger(), 2);
    }

    void otherCalculatedFields()
    {
        Fixture fx;
        QVERIFY(fx.open());
        // Operation texts: the names of the codes; a code that is not a number, or unknown, shows nothing.
        auto *operat = fx.data->dataSet(u"Operat"_s);
        // The operation is appended as a detail of stay 14.
        QVERIFY(fx.gotoStay(14));
        QVERIFY(operat->append());
        QVERIFY(operat->fieldByName(u"OPERATION"_s)->setAsInteger(1));
        // The non-number "abc" and the unknown 9999 must both give empty texts.
        QVERIFY(operat->fieldByName(u"COMPLIC"_s)->setAsString(u"abc"_s));
        QVERIFY(operat->fieldByName(u"ANAESTHES"_s)->setAsInteger(9999));
        const QString operationName =
            fx.data->dataSet(u"LstOper"_s)->lookup(u"ID"_s, {1}, u"NAME"_s).toString();
        QVERIFY(!operationName.isEmpty());
        QCOMPARE(operat->fieldByName(u"textOper"_s)->asString(), operationName.left(40)); // the field holds 40
        QVERIFY(operat->fieldByName(u"textComplic"_s)->asString().isEmpty());
        QVERIFY(operat->fieldByName(u"textAnaest"_s)->asString().isEmpty());
        QVERIFY(operat->cancel());

        // The department's sequence number is its own row's, also where a grid reads it without moving.
        auto *otdel = fx.data->dataSet(u"Otdel"_s);
        QVERIFY(otdel->recordCount() >= 2);
        QVERIFY(otdel->first());
        QCOMPARE(otdel->fieldByName(u"Id_RecNo"_s)->asInteger(), 1);
        // valueAt reads row 1, the second row, without moving the cursor, and gets 2.
        QCOMPARE(otdel->valueAt(1, otdel->fieldByName(u"Id_RecNo"_s)->index()).toInt(), 2);

        auto *koika = fx.data->memTable(u"Koika"_s);
        QVERIFY(koika->open());
        // id_koika joins the second and sixth values with ":", here "12" and "4".
        QVERIFY(koika->appendRecord({1, u"12"_s, u"Хирургические"_s, u"076"_s, 0, u"4"_s}));
        QCOMPARE(koika->fieldByName(u"id_koika"_s)->asString(), u"12:4"_s);

        // Patients at the start of the day.
        auto *census = fx.data->query(u"ToDayQuery"_s);
        census->setSql(u"select * from today"_s);
        // Inserted before the query opens, so the open sees it; last() reads the final row.
        QVERIFY(fx.sql(u"insert into today (otdelenie, koiki, tip_stac, n3, n4, n9, n10, n11, n15) "
                       u"values (1, 1, 1, 10, 3, 1, 3, 1, 2)"_s));
        QVERIFY2(census->open(), qPrintable(census->errorString()));
        QVERIFY(census->last());
        // end_day = n3 + n4 + n9 - n10 - n11 - n15 = 10 + 3 + 1 - 3 - 1 - 2 = 8.
        QCOMPARE(census->fieldByName(u"end_day"_s)->asInteger(), 10 + 3 + 1 - 3 - 1 - 2);
    }

    void lookupsAnswerFromTheirReferenceBooks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("region") << u"OBL"_s << QVariant(1146) << u"Московская область"_s;
        QTest::newRow("insurer") << u"POLIS"_s << QVariant(u"4501"_s) << u"АО \"МАКС-М\" (г. Москва)"_s;
        QTest::newRow("category") << u"KATEGOR"_s << QVariant(2) << u"Участник Великой Отечественной войны"_s;
        QTest::newRow("referred by") << u"NAPRAVLEN"_s << QVariant(3) << u"Самообращение"_s;
        QTest::newRow("consent") << u"CONSENT"_s << QVariant(u"1"_s) << u"Получено"_s;
        QTest::newRow("citizenship") << u"F_OKSM"_s << QVariant(u"804"_s) << u"Украина"_s;
        QTest::newRow("status beyond the child list") << u"F_STATUS"_s << QVariant(6) << u"Пенсионер"_s;
        QTest::newRow("document kind") << u"F_DOCS"_s << QVariant(3) << u"СВИД О РОЖД"_s;
        QTest::newRow("representative") << u"F_DELEGAT"_s << QVariant(2) << u"Отец"_s;
        // A code with no reference row shows an empty text.
        QTest::newRow("unknown code") << u"F_DELEGAT"_s << QVariant(77) << QString();
    }
    void lookupsAnswerFromTheirReferenceBooks()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        Fixture fx;
        QVERIFY(fx.open());
        // The definition names the lookup field that receives the text; an unknown field gives
        // null.
        const db::LookupDef *lookup = db::lookupDef(u"Stacion"_s, field);
        QVERIFY(lookup);
        QVERIFY(fx.gotoStay(15));
        QVERIFY(fx.stay()->edit());
        QVERIFY(fx.f(field)->setValue(value));
        // Setting the key alone must fill the lookup field while editing; cancel then discards the
        // change.
        QCOMPARE(fx.f(lookup->lookupField)->asString(), text);
        QVERIFY(fx.stay()->cancel());
    }

    void everyLookupHasItsReference()
    {
        Fixture fx;
        QVERIFY(fx.open());
        // Each definition's reference must be open and hold its key and shown fields; its dataset
        // must exist, and its list, when named, must be open.
        for (const db::LookupDef &lookup : db::lookupDefs()) {
            dataset::DataSet *reference = fx.data->dataSet(lookup.reference);
            QVERIFY2(reference && reference->isActive(), qPrintable(lookup.reference));
            QVERIFY2(reference->findField(lookup.keyField) && reference->findField(lookup.shownField),
                     qPrintable(lookup.reference));
            QVERIFY2(fx.data->dataSet(lookup.dataSet), qPrintable(lookup.dataSet));
            if (!lookup.list.isEmpty())
                QVERIFY2(fx.data->dataSet(lookup.list)->isActive(), qPrintable(lookup.list));
        }
    }

    void codeTables()
    {
        QCOMPARE(db::CodeTables::text(u"RES_LECEN"_s, 6), u"Смерть"_s);
        // The table name is matched without regard to case: "bl1_pol" finds BL1_POL.
        QCOMPARE(db::CodeTables::text(u"bl1_pol"_s, 2), u"Женский"_s);
        QCOMPARE(db::CodeTables::text(u"RW_RESULT"_s, 1), u"-нет данных-"_s);
        QCOMPARE(db::CodeTables::text(u"FAMILY"_s, 1), u"-нет данных-"_s);
        QCOMPARE(db::CodeTables::byLetter(u'I')->items.size(), 8);
        // bitTexts turns a mask into texts: 2 gives the second item only, and 5 (bits 1 and 4)
        // gives two texts.
        QCOMPARE(db::CodeTables::bitTexts(db::CodeTables::intoxication(), 2), QStringList{u"Наркотического"_s});
        QCOMPARE(db::CodeTables::bitTexts(db::CodeTables::carePurposes(), 5),
                 (QStringList{u"Диагностика"_s, u"Лечение"_s}));
    }

    // MKB_Find trims, upper-cases and drops a trailing point, so " a01. " finds A01. A code of two
    // characters returns empty without a message. Stored codes are compared as stored, so "b01" is
    // not found by "B01". The third and fourth columns allow the code for men and for women; this
    // check runs only while editing.
    void mkbFind_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("sex");
        QTest::addColumn<QString>("text");
        const QString notFound = u"Диагноз в справочнике МКБ10 не найден. Проверьте правильность диагноза."_s;
        QTest::newRow("lower case, trailing point") << u" a01. "_s << true << 1 << u"Брюшной тиф"_s;
        QTest::newRow("with its point") << u"A01.0"_s << true << 1 << u"Брюшной тиф, уточн."_s;
        QTest::newRow("two characters") << u"A0"_s << true << 1 << QString();
        QTest::newRow("missing") << u"Z99.9"_s << false << 1 << notFound;
        QTest::newRow("stored in another case") << u"B01"_s << false << 1 << notFound;
        QTest::newRow("men-only code, woman, editing") << u"C61"_s << true << 2 << u"Недопустимый диагноз для женщин!"_s;
        QTest::newRow("men-only code, woman, browsing") << u"C61"_s << false << 2 << u"Рак простаты"_s;
        QTest::newRow("women-only code, man, editing") << u"C53.9"_s << true << 1 << u"Недопустимый диагноз для мужчин!"_s;
        QTest::newRow("women-only code, woman") << u"C53.9"_s << true << 2 << u"Рак шейки"_s;
    }
    void mkbFind()
    {
        QFETCH(QString, code);
        QFETCH(bool, editing);
        QFETCH(int, sex);
        QFETCH(QString, text);
        db::Icd10Index index;
        index.add({u"A01"_s, u"Брюшной тиф"_s, u"+"_s, u"+"_s});
        index.add({u"A01.0"_s, u"Брюшной тиф, уточн."_s, u"+"_s, u"+"_s});
        // A second row with the same code; the expected text is the first row's.
        index.add({u"A01.0"_s, u"второй ряд того же кода"_s, u"+"_s, u"+"_s});
        index.add({u"b01"_s, u"Ветряная оспа"_s, u"+"_s, u"+"_s});
        index.add({u"C61"_s, u"Рак простаты"_s, u"+"_s, u"-"_s});
        index.add({u"C53.9"_s, u"Рак шейки"_s, u"-"_s, u"+"_s});
        QCOMPARE(index.MKB_Find(code, editing, sex), text);
    }

    void mkbFindSearchesTheReference()
    {
        Fixture fx;
        QVERIFY(fx.open());
        // The data module loads the ICD-10 reference at opening; more than 300 entries shows the
        // full book was read.
        QVERIFY(fx.data->icd10().size() > 300);
        QCOMPARE(fx.data->MKB_Find(u"i10"_s), u"Эссенциальная [первичная] гипертензия"_s);
        QVERIFY(fx.gotoStay(16));
        QVERIFY(fx.stay()->edit());
        // While editing, MKB_Find takes the sex from the current stay, so POL 2 makes C61 invalid.
        QVERIFY(fx.f(u"POL"_s)->setAsInteger(2));
        QCOMPARE(fx.data->MKB_Find(u"C61"_s), u"Недопустимый диагноз для женщин!"_s);
        QVERIFY(fx.stay()->cancel());
    }

    void departmentNumbers()
    {
        Fixture fx;
        QVERIFY(fx.open());
        // The next department number is the "otdel" row's value in Init.
        const int next = fx.data->initValue(u"otdel"_s).toInt();
        auto *otdel = fx.data->dataSet(u"Otdel"_s);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(otdel->append());
            QCOMPARE(otdel->fieldByName(u"TIP"_s)->asInteger(), next + i);
            // Cancel does not return the number; after two appends the counter has moved by 2.
            QVERIFY(otdel->cancel()); // a number once given is not given again
        }
        QCOMPARE(fx.data->initValue(u"otdel"_s), QString::number(next + 2));

        // A counter that is not a number refuses the department.
        auto *init = fx.data->init();
        QVERIFY(init->locate(u"ID"_s, {u"otdel"_s}));
        QVERIFY(init->edit());
        // The counter row is written through the Init dataset; "x1" is not a number.
        QVERIFY(init->fieldByName(u"PATH"_s)->setAsString(u"x1"_s));
        QVERIFY(init->post());
        // A non-number counter refuses the append with one message and is left unchanged.
        QVERIFY(!otdel->append());
        QCOMPARE(fx.messages.size(), 1);
        QCOMPARE(fx.data->initValue(u"otdel"_s), u"x1"_s);

        // Without a counter row the numbering goes on after the highest department, in a row of its own.
        const QString recno = fx.data->initValue(u"recno"_s);
        QVERIFY(init->locate(u"ID"_s, {u"otdel"_s}));
        QVERIFY(init->deleteRecord());
        db::LocalSqlRunner runner;
        QString error;
        // The highest TIP is read through SQL on the reference directory; the next number is that
        // plus 1.
        const int highest = runner.scalar(fx.data->spravDir(), u"select max(tip) from otdel"_s, &error)->toInt();
        QVERIFY(otdel->append());
        QCOMPARE(otdel->fieldByName(u"TIP"_s)->asInteger(), highest + 1);
        QVERIFY(otdel->cancel());
        // The recreated counter holds highest + 2, while the "recno" row stays as it was.
        QCOMPARE(fx.data->initValue(u"otdel"_s), QString::number(highest + 2));
        QCOMPARE(fx.data->initValue(u"recno"_s), recno);
    }

    void twoProgramsNeverShareADepartmentNumber()
    {
        Fixture fx;
        QVERIFY(fx.open());
        const int first = fx.data->initValue(u"otdel"_s).toInt();
        // Two programs take 60 numbers each; sorted together they must run from first to first +
        // 119 with no gap or repeat.
        constexpr int perProgram = 60;
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int i = 0; i < 2; ++i) {
            programs.push_back(std::make_unique<QProcess>());
            // Starts this same executable with "--departments DIR COUNT", which main sends to
            // addDepartments.
            programs.back()->start(QCoreApplication::applicationFilePath(),
                                   {u"--departments"_s, fx.dir.path(), QString::number(perProgram)});
        }
        QList<int> numbers;
        for (auto &program : programs) {
            // Each program gets up to 120 seconds and must exit with 0.
            QVERIFY(program->waitForFinished(120000));
            QCOMPARE(program->exitCode(), 0);
            for (const QByteArray &line : program->readAllStandardOutput().split('\n'))
                if (!line.trimmed().isEmpty())
                    numbers << line.trimmed().toInt();
        }
        QCOMPARE(numbers.size(), 2 * perProgram);
        std::sort(numbers.begin(), numbers.end());
        QList<int> expected;
        for (int n = first; n < first + 2 * perProgram; ++n)
            expected << n;
        QCOMPARE(numbers, expected);
        // The counter ends after the last number handed out.
        QCOMPARE(fx.data->initValue(u"otdel"_s), QString::number(first + 2 * perProgram));
    }

    void deletingADepartmentTakesItsBedProfiles()
    {
        Fixture fx;
        QVERIFY(fx.open());
        auto *otdel = fx.data->dataSet(u"Otdel"_s);
        auto *nastr = fx.data->dataSet(u"Nastr"_s);
        QVERIFY(otdel->first());
        const int department = otdel->fieldByName(u"TIP"_s)->asInteger();
        const auto profilesOf = [&](int tip) {
            int n = 0;
            // Starts with first() and stops where next() fails; an empty table counts nothing.
            for (bool more = nastr->first() && !nastr->isEmpty(); more; more = nastr->next())
                n += nastr->fieldByName(u"ID_OTDEL"_s)->asInteger() == tip;
            return n;
        };
        QVERIFY(profilesOf(department) > 0);
        const int others = nastr->recordCount() - profilesOf(department);
        // Deleting the department must also delete its Nastr rows, and only those.
        QVERIFY(otdel->deleteRecord());
        QCOMPARE(profilesOf(department), 0);
        QCOMPARE(nastr->recordCount(), others);
    }

    void insuredBaseGetsItsPolicyKindBeforeOpening()
    {
        Fixture fx;
        QVERIFY(fx.open());
        auto *polis = fx.data->table(u"Polis"_s);
        const QString dir = polis->databaseName();
        // Closed before the ALTER, so the table does not hold polis.dbf while it is changed.
        polis->close();
        QVERIFY(fx.sql(u"alter table \"%1\" drop type_polis"_s.arg(QDir(dir).filePath(u"polis.dbf"_s))));
        QVERIFY2(polis->open(), qPrintable(polis->errorString()));
        // Reopening the table must add TYPE_POLIS back with a valid index.
        QVERIFY(polis->findField(u"TYPE_POLIS"_s));
        QVERIFY(polis->fieldByName(u"TYPE_POLIS"_s)->index() >= 0);
    }

private:
    static QString md5Oracle(const QString &text);
};

// Returns the digest in upper-case hex; without output it returns an empty string, which the
// caller's size check rejects.
QString TestStayRules::md5Oracle(const QString &text)
{
    // The digest comes from Python's hashlib, not from the code under test.
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {u"-c"_s, u"import hashlib,sys; print(hashlib.md5(sys.argv[1].encode()).hexdigest().upper())"_s, text});
    // Waits up to Qt's default 30 seconds.
    python.waitForFinished();
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

namespace {

// A second program adding departments to the directory, one number a line.
int addDepartments(const QString &dir, int count)
{
    // Exit codes: 3 if opening fails, 4 if an append is refused, 5 if posting fails.
    db::TData data(dir);
    if (!data.OpenFileBase())
        return 3;
    auto *otdel = data.dataSet(u"Otdel"_s);
    for (int i = 0; i < count; ++i) {
        if (!otdel->append())
            return 4;
        const int number = otdel->fieldByName(u"TIP"_s)->asInteger();
        // The name is set before post, so each stored department has a NAME.
        otdel->fieldByName(u"NAME"_s)->setAsString(u"Отделение %1"_s.arg(number));
        if (!otdel->post())
            return 5;
        // Flushed per number so the parent gets every line it reads.
        std::printf("%d\n", number);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Needs both DIR and COUNT after the flag; without them the tests run.
    if (argc > 3 && qstrcmp(argv[1], "--departments") == 0)
        return addDepartments(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    TestStayRules test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestStayRules.moc"
