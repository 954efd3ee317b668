// The sheet windows reached from the stay card: adding, changing and deleting sheets, their numbers, the closing
// checks, the before-post rule, treatment leaves and service sheets.
#include "SheetDesk.h"

#include "TAdd_Otpusk.h"

#include "DBCheckBox.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>

namespace {

const QDate kAdmission(2026, 5, 3);
const QDate kDischarge(2026, 5, 9);

QString labelText(QDialog &window, const QString &name)
{
    return window.findChild<QLabel *>(name)->text();
}

// Scripts the next standard sheet window: `look` sees it and fills it in, then "Сохранить" is pressed.
void answerSheet(std::function<void(sheet::TF_MTL &)> look, const QString &button = u"bSave"_s)
{
    answerDialog<sheet::TF_MTL>(u"TF_MTL"_s, button, std::move(look));
}

void answerServiceSheet(std::function<void(sheet::TfmMTLUSL &)> look, const QString &button = u"bSave"_s)
{
    answerDialog<sheet::TfmMTLUSL>(u"TfmMTLUSL"_s, button, std::move(look));
}

// Enters one service in an open service sheet window with its navigator.
void enterService(QDialog &window, const QString &code, const QDate &date, const QString &count)
{
    window.findChild<QPushButton *>(u"UslInsert"_s)->click();
    window.findChild<widgets::DBLookupComboBox *>(u"USLUG"_s)->setKeyValue(code);
    window.findChild<widgets::DBDateEdit *>(u"DOKAZ"_s)->setDate(date);
    QTest::keyClicks(window.findChild<QLineEdit *>(u"KOLVO"_s), count);
    window.findChild<QPushButton *>(u"UslPost"_s)->click();
}

// The service sheet's own fields filled in as the checks want them.
void fillServiceSheet(QDialog &window)
{
    window.findChild<widgets::DBLookupComboBox *>(u"Otdelen"_s)->setKeyValue(4);
    window.findChild<widgets::DBLookupComboBox *>(u"DBLookupProfile"_s)->setKeyValue(u"12"_s);
    QTest::keyClicks(window.findChild<QLineEdit *>(u"STAC_DIAG"_s), u"K35.3"_s);
}

} // namespace

class TestSheetWindows : public QObject
{
    Q_OBJECT

    StayCardFixture m_fixture;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_fixture.prepare()); }
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    // The first sheet starts on admission, a later one where the last one ended; each is written with its number
    // and the patient's identity stamp, and the card shows the texts of its codes.
    void addSheets()
    {
        SheetDesk desk(m_fixture);
        QVERIFY(desk.opened && desk.onStay);
        answerSheet([](sheet::TF_MTL &w) {
            QCOMPARE(labelText(w, u"LabelNom"_s), u"МТЛ № 1"_s);
            QCOMPARE(w.findChild<widgets::DBDateEdit *>(u"DateStart"_s)->date(), kAdmission);
            QVERIFY(!w.findChild<QWidget *>(u"DateStart"_s)->isEnabled());
            QVERIFY(!w.findChild<QWidget *>(u"LeaveAdd"_s)->isEnabled());
            fillSheet(w, QDate(2026, 5, 6));
            QVERIFY(w.findChild<QWidget *>(u"LeaveAdd"_s)->isEnabled());
            QCOMPARE(w.findChild<QLineEdit *>(u"KURACIA"_s)->text(), u"ср. тяжести"_s);
        });
        desk.click(u"MTLAdd"_s);
        QCOMPARE(desk.stored(u"select count(*) from mtl where id=1"_s).toInt(), 1);
        QCOMPARE(
            desk.stored(u"select DETECT from mtl where id=1 and nom_mtl=1"_s).toString(),
            u"Дмитриева:%1:%2:%3:03.05.2026:%4"_s.arg(desk.stays()->field(u"NAME"_s).asString().trimmed(),
                                                      desk.stays()->field(u"FATHER"_s).asString().trimmed(),
                                                      desk.stays()->field(u"DR"_s).asDate().toString(u"dd.MM.yyyy"_s),
                                                      desk.stays()->field(u"NOMIB"_s).asString().trimmed()));
        QCOMPARE(desk.stored(u"select KURACIA from mtl where id=1"_s).toInt(), 2);
        QCOMPARE(desk.child<QLabel>(u"LabelMtlRes"_s)->text(), u"улучшение"_s);
        // The card's grid shows the texts of the codes too (its fifth column is KURACIA).
        QCOMPARE(desk.child<QTableView>(u"DBGridMtl"_s)->model()->index(0, 4).data().toString(), u"ср. тяжести"_s);
        QCOMPARE(desk.child<QLabel>(u"LabelMtlUsl"_s)->text(), u"Нет"_s);
        QVERIFY(!desk.child<QWidget>(u"DBGridMtl"_s)->isHidden());

        answerSheet([](sheet::TF_MTL &w) {
            QCOMPARE(labelText(w, u"LabelNom"_s), u"МТЛ № 2"_s);
            QCOMPARE(w.findChild<widgets::DBDateEdit *>(u"DateStart"_s)->date(), QDate(2026, 5, 6));
            fillSheet(w, kDischarge);
        });
        desk.click(u"MTLAdd"_s);
        QCOMPARE(desk.stored(u"select START from mtl where id=1 and nom_mtl=2"_s).toDate(), QDate(2026, 5, 6));
    }

    // After the middle sheet went by the context menu, a new sheet takes the number after the largest and starts
    // where that sheet ends; a tenth sheet is refused.
    void numbersStayUnique()
    {
        SheetDesk desk(m_fixture, {storedSheet(1, u"03.05.2026"_s, u"05.05.2026"_s),
                                   storedSheet(3, u"07.05.2026"_s, u"09.05.2026"_s),
                                   storedSheet(2, u"05.05.2026"_s, u"07.05.2026"_s)});
        QVERIFY(desk.opened && desk.onStay);
        QVERIFY(desk.sheets()->locate(u"NOM_MTL"_s, {2}));
        desk.window->findChild<QAction *>(u"N10"_s)->trigger();
        answerSheet(
            [](sheet::TF_MTL &w) {
                QCOMPARE(labelText(w, u"LabelNom"_s), u"МТЛ № 4"_s);
                QCOMPARE(w.findChild<widgets::DBDateEdit *>(u"DateStart"_s)->date(), QDate(2026, 5, 9));
            },
            u"bCancel"_s);
        desk.click(u"MTLAdd"_s);
        QCOMPARE(desk.stored(u"select count(*) from mtl where id=1"_s).toInt(), 2);

        SheetDesk full(m_fixture, {storedSheet(9, u"03.05.2026"_s, u"09.05.2026"_s)});
        answerMessage();
        full.click(u"MTLAdd"_s);
        QVERIFY2(lastMessage().contains(u"9"_s), qPrintable(lastMessage()));
        QCOMPARE(full.stored(u"select count(*) from mtl where id=1"_s).toInt(), 1);
        QVERIFY(!full.sheets()->isEditing());
    }

    // The button deletes only the last sheet, after a question; the context menu deletes any at once. A sheet
    // takes its leaves and services along and leaves those of the others.
    void deleteSheets()
    {
        const auto leave = [](int n) {
            return u"insert into otpusk (ID, NOM_MTL, NACH, KON) values (1, %1, \"04.05.2026\", \"05.05.2026\")"_s.arg(
                n);
        };
        const auto service = [](int n) {
            return u"insert into mtlusl (ID, NOM_MTL, DOKAZ, USLUG, KOLVO) values (1, %1, \"04.05.2026\", \"B01.057\", 1)"_s
                .arg(n);
        };
        SheetDesk desk(m_fixture,
                       {storedSheet(1, u"03.05.2026"_s, u"05.05.2026"_s),
                        storedSheet(2, u"05.05.2026"_s, u"07.05.2026"_s),
                        storedSheet(3, u"07.05.2026"_s, u"09.05.2026"_s), leave(1), leave(2), service(2), service(3)});
        QVERIFY(desk.sheets()->locate(u"NOM_MTL"_s, {2}));
        answerMessage();
        desk.click(u"MTLDel"_s);
        QCOMPARE(lastMessage(), u"Удаление непоследнего МТЛ невозможно!"_s);
        QCOMPARE(desk.stored(u"select count(*) from mtl where id=1"_s).toInt(), 3);

        desk.window->findChild<QAction *>(u"N10"_s)->trigger();
        QCOMPARE(desk.stored(u"select count(*) from mtl where id=1"_s).toInt(), 2);
        QCOMPARE(desk.stored(u"select count(*) from otpusk where id=1 and nom_mtl=2"_s).toInt(), 0);
        QCOMPARE(desk.stored(u"select count(*) from mtlusl where id=1 and nom_mtl=2"_s).toInt(), 0);
        QCOMPARE(desk.stored(u"select count(*) from otpusk where id=1 and nom_mtl=1"_s).toInt(), 1);

        QVERIFY(desk.sheets()->locate(u"NOM_MTL"_s, {3}));
        answerMessage(QMessageBox::Yes);
        desk.click(u"MTLDel"_s);
        QCOMPARE(desk.stored(u"select count(*) from mtl where id=1 and nom_mtl=3"_s).toInt(), 0);
        QCOMPARE(desk.stored(u"select count(*) from mtlusl where id=1"_s).toInt(), 0);
    }

    // With findings the results window lists them and the sheet window stays; given up, nothing is written.
    void closingChecksKeepTheWindow()
    {
        SheetDesk desk(m_fixture);
        QStringList lines;
        answerSheet(
            [&lines](sheet::TF_MTL &w) {
                fillSheet(w, kDischarge.addDays(1));
                answerResults(&lines);
                w.findChild<QPushButton *>(u"bSave"_s)->click();
                QVERIFY(w.isVisible());
                w.findChild<QPushButton *>(u"bCancel"_s)->click();
            },
            u"bCancel"_s);
        desk.click(u"MTLAdd"_s);
        QCOMPARE(lines, QStringList{u"Дата завершения МТЛ превышает дату выписки"_s});
        QVERIFY(!desk.sheets()->isEditing());
        QCOMPARE(desk.stored(u"select count(*) from mtl where id=1"_s).toInt(), 0);
    }

    // A sheet its before-post rule refuses after the window closed stays as entered: moving to another card or
    // closing the card writes it or stops, and never drops it.
    void refusedSheetIsKept()
    {
        SheetDesk desk(m_fixture);
        answerSheet([](sheet::TF_MTL &w) { fillSheet(w, kDischarge, {}); });
        answerMessage();
        desk.click(u"MTLAdd"_s);
        QCOMPARE(lastMessage(), u"Не указана фамилия лечащего врача!\n\r"_s);
        QVERIFY(desk.sheets()->isEditing());

        answerMessage();
        desk.window->bNextClick();
        QCOMPARE(lastMessage(), u"Не указана фамилия лечащего врача!\n\r"_s);
        QCOMPARE(desk.stays()->field(u"ID"_s).asInteger(), 1);
        QVERIFY(desk.sheets()->isEditing());

        answerMessage(QMessageBox::Yes); // save the changes?
        answerMessage();
        QVERIFY(!desk.window->close());
        QVERIFY(desk.sheets()->isEditing());
        QCOMPARE(desk.sheets()->field(u"END"_s).asDate(), kDischarge);
    }

    // A new sheet given up after its window wrote its leaves (the sheet itself was refused) takes them along:
    // the next sheet, which gets the same number, starts without them.
    void givenUpSheetTakesItsLeaves()
    {
        SheetDesk desk(m_fixture);
        answerSheet([](sheet::TF_MTL &w) {
            fillSheet(w, kDischarge, {});
            answerDialog(u"TAdd_Otpusk"_s, u"OKBtn"_s);
            w.findChild<QPushButton *>(u"LeaveAdd"_s)->click();
            answerMessage(); // the refusal once the window has closed
        });
        desk.click(u"MTLAdd"_s);
        QCOMPARE(desk.stored(u"select count(*) from otpusk where id=1 and nom_mtl=1"_s).toInt(), 1);
        QVERIFY(desk.sheets()->isEditing());
        answerMessage(QMessageBox::No); // save the changes?
        QVERIFY(desk.window->close());
        QCOMPARE(desk.stored(u"select count(*) from otpusk where id=1"_s).toInt(), 0);
    }

    // A leave starts no earlier than admission and ends within the sheet; it is written when the sheet window
    // closes with "Сохранить", and one added in a window then given up is gone.
    void treatmentLeaves()
    {
        SheetDesk desk(m_fixture);
        answerSheet([](sheet::TF_MTL &w) {
            fillSheet(w, QDate(2026, 5, 8));
            answerDialog<sheet::TAdd_Otpusk>(u"TAdd_Otpusk"_s, u"OKBtn"_s, [](sheet::TAdd_Otpusk &d) {
                QCOMPARE(namelessInputs(&d), QStringList());
                auto *first = d.findChild<QDateEdit *>(u"DateNach"_s);
                auto *last = d.findChild<QDateEdit *>(u"DateKon"_s);
                QCOMPARE(first->minimumDate(), kAdmission);
                QCOMPARE(first->date(), kAdmission);
                QCOMPARE(last->maximumDate(), QDate(2026, 5, 8));
                first->setDate(QDate(2026, 5, 4));
                last->setDate(QDate(2026, 5, 5));
            });
            w.findChild<QPushButton *>(u"LeaveAdd"_s)->click();
            QVERIFY(w.findChild<QWidget *>(u"LeaveDel"_s)->isEnabled());
        });
        desk.click(u"MTLAdd"_s);
        QCOMPARE(desk.stored(u"select count(*) from otpusk where id=1 and nom_mtl=1"_s).toInt(), 1);
        QCOMPARE(desk.stored(u"select KON from otpusk where id=1 and nom_mtl=1"_s).toDate(), QDate(2026, 5, 5));

        answerSheet(
            [](sheet::TF_MTL &w) {
                answerDialog<sheet::TAdd_Otpusk>(u"TAdd_Otpusk"_s, u"OKBtn"_s, [](sheet::TAdd_Otpusk &d) {
                    QCOMPARE(d.findChild<QDateEdit *>(u"DateNach"_s)->minimumDate(), QDate(2026, 5, 5));
                });
                w.findChild<QPushButton *>(u"LeaveAdd"_s)->click();
            },
            u"bCancel"_s);
        desk.click(u"MTLChange"_s);
        QCOMPARE(desk.stored(u"select count(*) from otpusk where id=1"_s).toInt(), 1);
    }

    // A service sheet over the stay with two services; the same service on the same day is refused, changing the
    // count of a stored one is not.
    void serviceSheet()
    {
        SheetDesk desk(m_fixture);
        answerServiceSheet([](sheet::TfmMTLUSL &w) {
            QCOMPARE(w.findChild<widgets::DBDateEdit *>(u"DateEnd"_s)->date(), kDischarge);
            fillServiceSheet(w);
            enterService(w, u"B01.057"_s, QDate(2026, 5, 4), u"1"_s);
            answerMessage();
            enterService(w, u"B01.057"_s, QDate(2026, 5, 4), u"2"_s);
            QCOMPARE(lastMessage(), u"В указанную дату данная услуга уже оказывалась\n\r"_s);
            w.findChild<QPushButton *>(u"UslCancel"_s)->click();
            enterService(w, u"A05.10.06"_s, kDischarge, u"1"_s);
            w.findChild<QPushButton *>(u"UslEdit"_s)->click();
            QLineEdit *count = w.findChild<QLineEdit *>(u"KOLVO"_s);
            count->selectAll();
            QTest::keyClicks(count, u"3"_s);
            w.findChild<QPushButton *>(u"UslPost"_s)->click();
        });
        desk.click(u"btMtlUsl"_s);
        QCOMPARE(desk.stored(u"select VIDMTL from mtl where id=1"_s).toInt(), 1);
        QCOMPARE(desk.stored(u"select count(*) from mtlusl where id=1 and nom_mtl=1"_s).toInt(), 2);
        QCOMPARE(desk.stored(u"select sum(kolvo) from mtlusl where id=1"_s).toInt(), 4);
        QCOMPARE(desk.child<QLabel>(u"LabelMtlUsl"_s)->text(), u"Да"_s);
    }

    // A service sheet without services cannot be saved; given up, the services it had saved go with it.
    void serviceSheetGivenUp()
    {
        SheetDesk desk(m_fixture);
        QStringList lines;
        answerServiceSheet(
            [&lines](sheet::TfmMTLUSL &w) {
                fillServiceSheet(w);
                answerResults(&lines);
                w.findChild<QPushButton *>(u"bSave"_s)->click();
                enterService(w, u"B01.057"_s, QDate(2026, 5, 4), u"1"_s);
            },
            u"bCancel"_s);
        desk.click(u"btMtlUsl"_s);
        QCOMPARE(lines, QStringList{u"Не была добавлена ни одна услуга"_s});
        QCOMPARE(desk.stored(u"select count(*) from mtl where id=1"_s).toInt(), 0);
        QCOMPARE(desk.stored(u"select count(*) from mtlusl where id=1"_s).toInt(), 0);
    }

    // A text given to a coded field (as a grid cell gives it) is stored within the field's range; out of range
    // it is refused with the range and the old value stays.
    void codedFieldTakesText()
    {
        SheetDesk desk(m_fixture, {storedSheet(1, u"03.05.2026"_s, u"09.05.2026"_s)});
        dataset::DataSet &sheet = *desk.sheets();
        QVERIFY(sheet.edit());
        answerMessage();
        QVERIFY(!sheet.field(u"KURACIA"_s).setText(u"4"_s));
        QCOMPARE(lastMessage(), u"Выход за границы допустимых значений\n\rДопустимые значения от 1 до 3!!"_s);
        QCOMPARE(sheet.field(u"KURACIA"_s).asInteger(), 2);
        QVERIFY(sheet.field(u"KURACIA"_s).setText(u"3"_s));
        QCOMPARE(sheet.field(u"KURACIA"_s).displayText(), u"тяжелая"_s);
        QVERIFY(sheet.field(u"RES_LECHEN"_s).setText(u" "_s));
        QCOMPARE(sheet.field(u"RES_LECHEN"_s).asInteger(), 2);
        QVERIFY(sheet.cancel());
    }

    // An accompanying disease emptied takes its treatment actions with it.
    void accompanyingDiseaseEmptied()
    {
        SheetDesk desk(m_fixture, {storedSheet(1, u"03.05.2026"_s, u"09.05.2026"_s),
                                   u"update mtl set ACCOMP1='I10', ACCOMP_L1=3 where id=1"_s});
        answerSheet([](sheet::TF_MTL &w) {
            auto *actions = w.findChild<QWidget *>(u"ACCOMP_L1"_s);
            QVERIFY(actions->isEnabled());
            auto *code = w.findChild<QLineEdit *>(u"ACCOMP1"_s);
            code->setFocus();
            code->selectAll();
            QTest::keyClick(code, Qt::Key_Backspace);
            QVERIFY(!actions->isEnabled());
        });
        desk.click(u"MTLChange"_s);
        QCOMPARE(desk.stored(u"select ACCOMP_L1 from mtl where id=1"_s).toInt(), 0);
    }

    // The sheet query counts the bed days of each sheet: nights in a 24-hour hospital, treated days in a day
    // hospital (03.05.2026 to 09.05.2026 holds no Sunday after its first day).
    void sheetQueryBedDays_data()
    {
        QTest::addColumn<int>("programType");
        QTest::addColumn<int>("days");
        QTest::newRow("24-hour") << 1 << 6;
        QTest::newRow("day hospital") << 2 << 7;
    }
    void sheetQueryBedDays()
    {
        QFETCH(int, programType);
        QFETCH(int, days);
        SheetDesk desk(m_fixture, {storedSheet(1, u"03.05.2026"_s, u"09.05.2026"_s)});
        desk.data.setHospitalType(programType);
        dataset::Query *sheets = desk.data.query(u"Query_MTL"_s);
        sheets->close();
        sheets->setParam(u"id"_s, 1);
        QVERIFY2(sheets->open(), qPrintable(sheets->errorString()));
        QCOMPARE(sheets->recordCount(), 1);
        QCOMPARE(sheets->field(u"k_day"_s).asInteger(), days);
    }

    // Every input of both windows is named after the label a user reads beside it.
    void inputsHaveNames()
    {
        SheetDesk desk(m_fixture);
        answerSheet([](sheet::TF_MTL &w) { QCOMPARE(namelessInputs(&w), QStringList()); }, u"bCancel"_s);
        desk.click(u"MTLAdd"_s);
        answerServiceSheet([](sheet::TfmMTLUSL &w) { QCOMPARE(namelessInputs(&w), QStringList()); }, u"bCancel"_s);
        desk.click(u"btMtlUsl"_s);
    }

    // A stored service sheet opened and given up keeps its services.
    void storedServiceSheetGivenUp()
    {
        SheetDesk desk(
            m_fixture,
            {u"insert into mtl (ID, NOM_MTL, VIDMTL, START, END, OTDELENIE, PROFILE, OPLAT, STAC_DIAG) values "
             u"(1, 1, 1, \"03.05.2026\", \"09.05.2026\", 4, 12, 1, \"K35.3\")"_s,
             u"insert into mtlusl (ID, NOM_MTL, DOKAZ, USLUG, KOLVO) values (1, 1, \"04.05.2026\", \"B01.057\", 1)"_s});
        answerServiceSheet(
            [](sheet::TfmMTLUSL &w) { QCOMPARE(w.findChild<QTableView *>(u"UslGrid"_s)->model()->rowCount(), 1); },
            u"bCancel"_s);
        desk.click(u"MTLChange"_s);
        QCOMPARE(desk.stored(u"select count(*) from mtlusl where id=1"_s).toInt(), 1);
        QCOMPARE(desk.stored(u"select count(*) from mtl where id=1"_s).toInt(), 1);
    }

    // The joint stay is for a child of 17 at most in a 24-hour hospital; intensive care is a yes/no mark for a
    // stay discharged before 01.05.2004 and a number of days from then on.
    void windowByStay_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<QDate>("discharge");
        QTest::addColumn<bool>("joint");
        QTest::addColumn<QString>("intensiveAfterKey1");
        QTest::newRow("17, discharged 30.04.2004") << 17 << QDate(2004, 4, 30) << true << u"да"_s;
        QTest::newRow("18, discharged 01.05.2004") << 18 << QDate(2004, 5, 1) << false << u"1"_s;
    }
    void windowByStay()
    {
        QFETCH(int, age);
        QFETCH(QDate, discharge);
        QFETCH(bool, joint);
        QFETCH(QString, intensiveAfterKey1);
        SheetDesk desk(m_fixture);
        dataset::Table &stay = *desk.stays();
        QVERIFY(stay.edit());
        stay.field(u"IN_STAC"_s).setAsDate(discharge.addDays(-5));
        stay.field(u"OUT_STAC"_s).setAsDate(discharge);
        stay.field(u"DR"_s).setAsDate(discharge.addDays(-5).addYears(-age));
        QVERIFY(stay.post());
        answerSheet(
            [&](sheet::TF_MTL &w) {
                auto *append = w.findChild<widgets::DBCheckBox *>(u"APPEND"_s);
                QCOMPARE(append->isEnabled(), joint);
                QVERIFY(!w.findChild<QWidget *>(u"APP_KD"_s)->isEnabled());
                if (joint) {
                    append->click();
                    QVERIFY(w.findChild<QWidget *>(u"APP_KD"_s)->isEnabled());
                }
                auto *intensive = w.findChild<sheet::CodedFieldEdit *>(u"INTENSIV"_s);
                intensive->setFocus();
                intensive->selectAll();
                QTest::keyClicks(intensive, u"01"_s);
                intensive->commit();
                QCOMPARE(intensive->text(), intensiveAfterKey1);
            },
            u"bCancel"_s);
        desk.click(u"MTLAdd"_s);
    }
};

QTEST_MAIN(TestSheetWindows)
#include "TestSheetWindows.moc"
