// What a statistician does with the sheets of a new card, through the real windows: two sheets, a treatment
// leave, a service sheet with two services; the card then passes its check, the batch check finds nothing and
// the rows read back with an independent dBase reader.
#include "SheetDesk.h"

#include "TAdd_Otpusk.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QToolButton>

// The fixture is prepared once for the whole class. Each test runs between startScriptedTest and
// endScriptedTest, so the dialogs scripted with answerDialog belong to that test alone.
class TestSheetFlow : public QObject
{
    Q_OBJECT

    StayCardFixture m_fixture;

    // The rows of `table` for stay `id` as dbfread reads them, one "FIELD=value;..." line each.
    static QStringList readWithDbfread(const QString &file, qint64 id, const QString &fields)
    {
        // python3 filters one file's rows by ID and prints the requested fields joined with ';'.
        // The cp866 encoding lets Cyrillic values such as DETECT compare against Qt strings, and
        // None stands for an empty field.
        QProcess python;
        python.start(u"/usr/bin/python3"_s,
                     {u"-c"_s,
                      u"import sys\n"
                      "from dbfread import DBF\n"
                      "for r in DBF(sys.argv[1], encoding='cp866'):\n"
                      "    if int(r['ID']) == int(sys.argv[2]):\n"
                      "        print(';'.join('%s=%s' % (f, r[f]) for f in sys.argv[3].split(',')))\n"_s,
                      file, QString::number(id), fields});
        python.waitForFinished();
        // On a non-zero exit the standard error becomes the single list item, so the failing
        // QCOMPARE shows why the read failed.
        if (python.exitCode() != 0)
            return {QString::fromUtf8(python.readAllStandardError())};
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_fixture.prepare()); }
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    // The whole card is entered through the windows, saved, then checked twice: by the
    // command-line batch check and by reading the dBase files directly.
    void newCardWithSheets()
    {
        SheetDesk desk(m_fixture);
        QVERIFY(desk.opened && desk.onStay);
        // The current card's data fields, all except ID, are copied so that the new card can be
        // filled with the same values after the insert clears them.
        QVariantMap stored;
        for (const dataset::Field *field : desk.stays()->fields())
            if (field->kind() == dataset::FieldKind::Data && field->fieldName() != u"ID")
                stored.insert(field->fieldName(), field->value());

        // Each dialog answer is scripted before the click that opens the dialog.
        answerDialog(u"TNewRec"_s, u"OKBtn"_s);
        desk.window->bInsertClick();
        // A new ID above 1 shows that the insert made a card separate from the one the desk opened
        // on.
        const qint64 id = qint64(desk.stays()->field(u"ID"_s).asFloat());
        QVERIFY(id > 1);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            desk.stays()->field(it.key()).setValue(it.value());
        desk.stays()->field(u"NOMIB"_s).setValue(990001);

        // The first sheet ends 06.05.2026 and the second 09.05.2026, so the leave of 07.05.2026
        // falls inside the second sheet. Inside that window, its own dialog answer comes before
        // LeaveAdd.
        answerDialog<sheet::TF_MTL>(u"TF_MTL"_s, u"bSave"_s, [](sheet::TF_MTL &w) { fillSheet(w, QDate(2026, 5, 6)); });
        desk.click(u"MTLAdd"_s);
        answerDialog<sheet::TF_MTL>(u"TF_MTL"_s, u"bSave"_s, [](sheet::TF_MTL &w) {
            fillSheet(w, QDate(2026, 5, 9));
            answerDialog<sheet::TAdd_Otpusk>(u"TAdd_Otpusk"_s, u"OKBtn"_s, [](sheet::TAdd_Otpusk &d) {
                d.findChild<QDateEdit *>(u"DateNach"_s)->setDate(QDate(2026, 5, 7));
                d.findChild<QDateEdit *>(u"DateKon"_s)->setDate(QDate(2026, 5, 7));
            });
            w.findChild<QPushButton *>(u"LeaveAdd"_s)->click();
        });
        desk.click(u"MTLAdd"_s);
        answerDialog<sheet::TfmMTLUSL>(u"TfmMTLUSL"_s, u"bSave"_s, [](sheet::TfmMTLUSL &w) {
            w.findChild<widgets::DBLookupComboBox *>(u"Otdelen"_s)->setKeyValue(4);
            w.findChild<widgets::DBLookupComboBox *>(u"DBLookupProfile"_s)->setKeyValue(u"12"_s);
            QTest::keyClicks(w.findChild<QLineEdit *>(u"STAC_DIAG"_s), u"K35.3"_s);
            for (const QString &code : {u"B01.057"_s, u"A04.16.01"_s}) {
                w.findChild<QPushButton *>(u"UslInsert"_s)->click();
                w.findChild<widgets::DBLookupComboBox *>(u"USLUG"_s)->setKeyValue(code);
                w.findChild<widgets::DBDateEdit *>(u"DOKAZ"_s)->setDate(QDate(2026, 5, 4));
                QTest::keyClicks(w.findChild<QLineEdit *>(u"KOLVO"_s), u"1"_s);
                w.findChild<QPushButton *>(u"UslPost"_s)->click();
            }
        });
        desk.click(u"btMtlUsl"_s);

        // After the save the save button is disabled and neither the stay nor the sheets are left
        // editing.
        desk.window->bSaveClick();
        QVERIFY(!desk.window->findChild<QToolButton *>(u"bSave"_s)->isEnabled());
        QVERIFY(!desk.stays()->isEditing() && !desk.sheets()->isEditing());

        QProcess cli;
        // The batch check prints one line per finding beginning with the card's ID and a tab, so
        // the new ID must not appear. It gets two minutes to finish.
        cli.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"), {u"check-cards"_s, desk.path()});
        QVERIFY(cli.waitForFinished(120000));
        const QString findings = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY2(!findings.contains(u"%1\t"_s.arg(id)), qPrintable(findings));

        // The skip comes after the batch check, so the window flow and the check still run without
        // Python.
        if (!QFile::exists(u"/usr/bin/python3"_s))
            QSKIP("no /usr/bin/python3 for dbfread");
        // The stamp starts with the fixture card's surname and ends with its admission date and
        // the NOMIB 990001 set above.
        const QString detect = desk.stored(u"select DETECT from mtl where id=%1 and nom_mtl=1"_s.arg(id)).toString();
        QVERIFY(detect.startsWith(u"Дмитриева:"_s) && detect.endsWith(u":03.05.2026:990001"_s));
        // The second sheet starts where the first ended. The service sheet, VIDMTL 1, spans the
        // stay, while the standard sheets leave VIDMTL empty. All three carry the same stamp.
        QCOMPARE(readWithDbfread(desk.path() + u"/MTL.DBF"_s, id, u"NOM_MTL,VIDMTL,START,END,DETECT"_s),
                 (QStringList{u"NOM_MTL=1;VIDMTL=None;START=2026-05-03;END=2026-05-06;DETECT="_s + detect,
                              u"NOM_MTL=2;VIDMTL=None;START=2026-05-06;END=2026-05-09;DETECT="_s + detect,
                              u"NOM_MTL=3;VIDMTL=1;START=2026-05-03;END=2026-05-09;DETECT="_s + detect}));
        QCOMPARE(readWithDbfread(desk.path() + u"/Otpusk.dbf"_s, id, u"NOM_MTL,NACH,KON"_s),
                 QStringList{u"NOM_MTL=2;NACH=2026-05-07;KON=2026-05-07"_s});
        QCOMPARE(readWithDbfread(desk.path() + u"/mtlusl.dbf"_s, id, u"NOM_MTL,DOKAZ,USLUG,KOLVO"_s),
                 (QStringList{u"NOM_MTL=3;DOKAZ=2026-05-04;USLUG=B01.057;KOLVO=1"_s,
                              u"NOM_MTL=3;DOKAZ=2026-05-04;USLUG=A04.16.01;KOLVO=1"_s}));
    }
};

QTEST_MAIN(TestSheetFlow)
#include "TestSheetFlow.moc"
