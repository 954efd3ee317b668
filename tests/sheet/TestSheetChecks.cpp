// The rules of a sheet without a window: the texts of its codes, its closing checks, what its before-post rule
// refuses, the services' rule and the leave bounds.
#include "SheetRows.h"

#include "SheetChecks.h"
#include "SheetCodes.h"
#include "TreatmentLeaves.h"

#include "DataSet.h"
#include "Field.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A stay of a 24-hour hospital, 10.03.2024 to 20.03.2024, of the home territory, paid by the fund.
QVariantMap stayValues()
{
    // Each closing or post case overrides only the keys it names in these stay values. OUT_STAC
    // 20.03.2024 equals the sheet's END, so the "good" row finds nothing. POL_OBL 1137 is the
    // value for which a blank doctor's specialty passes, while 2778 in a later row requires it.
    return {{u"TIP_STAC"_s, 1},
            {u"IN_STAC"_s, QDate(2024, 3, 10)},
            {u"OUT_STAC"_s, QDate(2024, 3, 20)},
            {u"POL_OBL"_s, u"1137"_s},
            {u"OPLAT"_s, 1},
            {u"FAMILY"_s, u"Иванова"_s},
            {u"NAME"_s, u"Анна"_s},
            {u"FATHER"_s, u"Петровна"_s},
            {u"DR"_s, QDate(1983, 5, 15)},
            {u"NOMIB"_s, 1234}};
}

// A standard sheet over the whole stay that passes every closing check.
QVariantMap sheetValues()
{
    // START and END match the stay's admission and discharge, so the sheet holds 10 bed days.
    // KOD_MES 3030001 is known to references() with the range I21-I22.9, and STAC_DIAG I21.0
    // passes against it while J18.0 is flagged. RES_LECHEN 2 with ISHOD_LECE 1 is a combination
    // the death rule never touches.
    return {{u"ID"_s, 7},
            {u"NOM_MTL"_s, 1},
            {u"START"_s, QDate(2024, 3, 10)},
            {u"END"_s, QDate(2024, 3, 20)},
            {u"KOD_MES"_s, 3030001},
            {u"STAC_DIAG"_s, u"I21.0"_s},
            {u"KURACIA"_s, 3},
            {u"STAN_OBSL"_s, 1},
            {u"STAN_LECEN"_s, 1},
            {u"KACH_MES"_s, 1},
            {u"RES_LECHEN"_s, 2},
            {u"ISHOD_LECE"_s, 1},
            {u"PROFILE"_s, 2},
            {u"OTDELENIE"_s, 2},
            {u"INTENSIV"_s, 0},
            {u"INTERRUPT"_s, 1},
            {u"EXTREN"_s, 0},
            {u"APPEND"_s, 0},
            {u"APP_KD"_s, 0},
            {u"REANIM"_s, 0},
            {u"VR_FIO"_s, u"Петров"_s},
            {u"VR_SPEC"_s, u"27"_s}};
}

// The lookups handed to the checks. mesDiagnoses returns a MES code's diagnosis range, or nullopt
// for an unknown code, which is what makes 3999999 "unknown". reanimKnown accepts only 95001, so
// 95999 serves as the unknown reanimation code. 7030001 shares the same range and is the MES that
// a day hospital accepts.
sheet::SheetReferences references()
{
    sheet::SheetReferences refs;
    refs.mesDiagnoses = [](double code) -> std::optional<QString> {
        if (code == 3030001 || code == 7030001)
            return u"I21-I22.9"_s;
        return std::nullopt;
    };
    refs.reanimKnown = [](int code) { return code == 95001; };
    return refs;
}

// values is taken by value, so each case edits its own copy of the base map. insert replaces an
// existing key, so an invalid QVariant or an empty QDate in changes is set on the field as an
// empty value instead of keeping the base one.
QVariantMap with(QVariantMap values, const QVariantMap &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

} // namespace

// QtTest runs each private slot as a test. A slot named X_data adds the rows that X runs once
// each, and QFETCH reads the current row's columns by name.
class TestSheetChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The mark column decides how INTENSIV reads. The same field gives "да" for 1 as a mark but
    // the plain number "12" as days. An empty KURACIA and an out-of-table STAN_OBSL 5 both read
    // "-нет данных-", while an empty EXTREN reads as code 0, "нет".
    void codeTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<QString>("text");
        QTest::newRow("KURACIA 2") << u"KURACIA"_s << QVariant(2) << false << u"ср. тяжести"_s;
        QTest::newRow("KURACIA empty") << u"KURACIA"_s << QVariant() << false << u"-нет данных-"_s;
        QTest::newRow("STAN_LECEN 3") << u"STAN_LECEN"_s << QVariant(3) << false << u"леч.не проведено"_s;
        QTest::newRow("STAN_OBSL 5") << u"STAN_OBSL"_s << QVariant(5) << false << u"-нет данных-"_s;
        QTest::newRow("ISHOD_LECE 8") << u"ISHOD_LECE"_s << QVariant(8) << false
                                      << u"продолжает лечение в стационаре"_s;
        QTest::newRow("EXTREN empty is 0") << u"EXTREN"_s << QVariant() << false << u"нет"_s;
        QTest::newRow("RES_LECHEN 6") << u"RES_LECHEN"_s << QVariant(6) << false << u"смерть"_s;
        QTest::newRow("INTENSIV mark 1") << u"INTENSIV"_s << QVariant(1) << true << u"да"_s;
        QTest::newRow("INTENSIV days 12") << u"INTENSIV"_s << QVariant(12) << false << u"12"_s;
    }
    void codeTexts()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, mark);
        QFETCH(QString, text);
        // An invalid QVariant in the row stands for an empty field and becomes nullopt; any other
        // value goes through toInt.
        QCOMPARE(sheet::codeText(field, value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt, mark),
                 text);
    }

    // An invalid stored value means codeFromText returns nullopt. Above the range (KURACIA 4
    // against 1..3, RES_LECHEN 7 against 1..6) it also writes a message naming the range. Blank
    // text yields nullopt with no message, and 0 is accepted for the yes/no INTERRUPT.
    void codeEntry_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<QString>("message");
        QTest::newRow("in range") << u"KURACIA"_s << u"3"_s << QVariant(3) << QString();
        QTest::newRow("above") << u"KURACIA"_s << u"4"_s << QVariant()
                               << u"Выход за границы допустимых значений\n\rДопустимые значения от 1 до 3!!"_s;
        QTest::newRow("blank") << u"KACH_MES"_s << u"  "_s << QVariant() << QString();
        QTest::newRow("zero of a yes/no") << u"INTERRUPT"_s << u"0"_s << QVariant(0) << QString();
        QTest::newRow("outcome 8") << u"ISHOD_LECE"_s << u"8"_s << QVariant(8) << QString();
        QTest::newRow("result 7") << u"RES_LECHEN"_s << u"7"_s << QVariant()
                                  << u"Выход за границы допустимых значений\n\rДопустимые значения от 1 до 6!!"_s;
    }
    void codeEntry()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        QFETCH(QString, message);
        // said starts empty, so an expected empty message also proves that nothing was written to
        // it.
        QString said;
        const auto code = sheet::codeFromText(field, typed, &said);
        // Presence is compared before the value, so a row expecting nothing fails if a code comes
        // back.
        QCOMPARE(code.has_value(), stored.isValid());
        if (code)
            QCOMPARE(*code, stored.toInt());
        QCOMPARE(said, message);
    }

    // A stay discharged before 01.05.2004 marks intensive care yes or no; from that day on it counts days.
    void intensiveCareByDischarge()
    {
        // The switch lies between these two days: a discharge on 30.04.2004 still uses the mark
        // and 01.05.2004 counts days.
        QVERIFY(sheet::intensiveIsMark(QDate(2004, 4, 30)));
        QVERIFY(!sheet::intensiveIsMark(QDate(2004, 5, 1)));
        // As a mark, INTENSIV takes the key '1' but not '2'. KACH_MES refuses the key '0', and
        // ISHOD_LECE takes '8', the same top value codeEntry accepts.
        QCOMPARE(sheet::codeFromKey(u"INTENSIV"_s, u'1', true), std::optional<int>(1));
        QCOMPARE(sheet::codeFromKey(u"INTENSIV"_s, u'2', true), std::nullopt);
        QCOMPARE(sheet::codeFromKey(u"KACH_MES"_s, u'0', false), std::nullopt);
        QCOMPARE(sheet::codeFromKey(u"ISHOD_LECE"_s, u'8', false), std::optional<int>(8));
    }

    void actionsText()
    {
        // 7 lists three actions, comma-separated; 4 gives only the last of them; 0 gives an empty
        // text.
        QCOMPARE(sheet::actionsText(7), u"Консультация, Лечение, Диагностика"_s);
        QCOMPARE(sheet::actionsText(4), u"Диагностика"_s);
        QCOMPARE(sheet::actionsText(0), QString());
    }

    // Each row's stay and sheet maps override stayValues() and sheetValues(). The expected
    // findings are compared as a whole list, so both their texts and their order matter.
    void closingFindings_data()
    {
        QTest::addColumn<QVariantMap>("stay");
        QTest::addColumn<QVariantMap>("sheet");
        QTest::addColumn<QStringList>("findings");
        QTest::newRow("good") << QVariantMap() << QVariantMap() << QStringList();
        QTest::newRow("END after discharge") << QVariantMap() << QVariantMap{{u"END"_s, QDate(2024, 3, 21)}}
                                             << QStringList{u"Дата завершения МТЛ превышает дату выписки"_s};
        // An empty OUT_STAC gives the same finding as an END one day past discharge, so a stay not
        // yet discharged cannot close a sheet.
        QTest::newRow("no discharge yet") << QVariantMap{{u"OUT_STAC"_s, QDate()}} << QVariantMap()
                                          << QStringList{u"Дата завершения МТЛ превышает дату выписки"_s};
        QTest::newRow("START after END") << QVariantMap()
                                         << QVariantMap{{u"START"_s, QDate(2024, 3, 21)},
                                                        {u"END"_s, QDate(2024, 3, 20)}}
                                         << QStringList{u"Дата начала МТЛ превышает дату завершения МТЛ"_s};
        // TIP_STAC 2 rejects the 24-hour MES 3030001 but accepts 7030001, although both share the
        // same diagnosis range.
        QTest::newRow("24-hour MES in a day hospital")
            << QVariantMap{{u"TIP_STAC"_s, 2}} << QVariantMap()
            << QStringList{u"Несоответствие кода МЭС основного заболевания типу стационара"_s};
        QTest::newRow("day-hospital MES in a day hospital")
            << QVariantMap{{u"TIP_STAC"_s, 2}} << QVariantMap{{u"KOD_MES"_s, 7030001}} << QStringList();
        QTest::newRow("MES of another diagnosis")
            << QVariantMap() << QVariantMap{{u"STAC_DIAG"_s, u"J18.0"_s}}
            << QStringList{u"Несоответствие кода МЭС и диагноза стационара основного заболевания"_s};
        QTest::newRow("unknown MES") << QVariantMap() << QVariantMap{{u"KOD_MES"_s, 3999999}}
                                     << QStringList{u"Несуществующий код МЭС"_s};
        // Accompanying disease 2 with a MES and a diagnosis but no treatment actions gives exactly
        // one finding, naming disease number 2.
        QTest::newRow("accompanying disease without actions")
            << QVariantMap() << QVariantMap{{u"MES_ACC2"_s, 3030001}, {u"ACCOMP2"_s, u"I22.1"_s}}
            << QStringList{u"Отсутствует код лечебных действий для сопутствующего забелевания №2"_s};
        // Death with the base outcome 1 passes; the same death with outcome 7 is flagged.
        QTest::newRow("death discharged") << QVariantMap() << QVariantMap{{u"RES_LECHEN"_s, 6}} << QStringList();
        QTest::newRow("death transferred") << QVariantMap() << QVariantMap{{u"RES_LECHEN"_s, 6}, {u"ISHOD_LECE"_s, 7}}
                                           << QStringList{u"Исход лечения умершего может быть только \"Выписан\"!"_s};
        // A KURACIA of 0 counts as not given, just as an empty KACH_MES does; the two findings
        // come in this order.
        QTest::newRow("standards missing")
            << QVariantMap() << QVariantMap{{u"KURACIA"_s, 0}, {u"KACH_MES"_s, QVariant()}}
            << QStringList{u"Не указана категория сложности курации"_s, u"Не указано достигнуто ли качество МЭС"_s};
        // An empty END comes before every START.
        QTest::newRow("no END") << QVariantMap() << QVariantMap{{u"END"_s, QDate()}}
                                << QStringList{u"Не указано дата завершения МТЛ"_s,
                                               u"Дата начала МТЛ превышает дату завершения МТЛ"_s};
        // REANIM 0 means no reanimation and passes. Both 2005 stays last ten days, so only their
        // shifted dates decide whether the unknown 95999 is checked: ending 31.05.2005 it passes,
        // ending 01.06.2005 it is flagged.
        QTest::newRow("REANIM 0 after 2005") << QVariantMap() << QVariantMap{{u"REANIM"_s, 0}} << QStringList();
        QTest::newRow("unknown REANIM after 2005") << QVariantMap() << QVariantMap{{u"REANIM"_s, 95999}}
                                                   << QStringList{u"Указан несуществующий код МЭС по реанимации"_s};
        QTest::newRow("known REANIM") << QVariantMap() << QVariantMap{{u"REANIM"_s, 95001}} << QStringList();
        QTest::newRow("unknown REANIM before 01.06.2005")
            << QVariantMap{{u"IN_STAC"_s, QDate(2005, 5, 21)}, {u"OUT_STAC"_s, QDate(2005, 5, 31)}}
            << QVariantMap{{u"REANIM"_s, 95999}, {u"START"_s, QDate(2005, 5, 21)}, {u"END"_s, QDate(2005, 5, 31)}}
            << QStringList();
        QTest::newRow("unknown REANIM on 01.06.2005")
            << QVariantMap{{u"IN_STAC"_s, QDate(2005, 5, 22)}, {u"OUT_STAC"_s, QDate(2005, 6, 1)}}
            << QVariantMap{{u"REANIM"_s, 95999}, {u"START"_s, QDate(2005, 5, 22)}, {u"END"_s, QDate(2005, 6, 1)}}
            << QStringList{u"Указан несуществующий код МЭС по реанимации"_s};
        // The base sheet runs 10.03 to 20.03, which is 10 bed days. APP_KD 10 passes, 11 is
        // flagged, and APPEND 1 with the base APP_KD 0 asks for the days.
        QTest::newRow("joint stay without days")
            << QVariantMap() << QVariantMap{{u"APPEND"_s, 1}}
            << QStringList{u"Не указано кол-во дней совместного нахождения с ребенком одного из родителей"_s};
        QTest::newRow("joint stay of all bed days")
            << QVariantMap() << QVariantMap{{u"APPEND"_s, 1}, {u"APP_KD"_s, 10}} << QStringList();
        QTest::newRow("joint stay longer than the sheet")
            << QVariantMap() << QVariantMap{{u"APPEND"_s, 1}, {u"APP_KD"_s, 11}}
            << QStringList{u"Кол-во дней совместного нахождения с ребенком родителя превышает кол-во к/д по МТЛ"_s};
        // A blank specialty passes for POL_OBL 1137 and is flagged for 2778.
        QTest::newRow("home patient needs no specialty")
            << QVariantMap() << QVariantMap{{u"VR_SPEC"_s, u" "_s}} << QStringList();
        QTest::newRow("patient of another territory needs the specialty")
            << QVariantMap{{u"POL_OBL"_s, u"2778"_s}} << QVariantMap{{u"VR_SPEC"_s, u" "_s}}
            << QStringList{u"Не указана специальность врача"_s};
    }
    // Both rows are built in memory from the data directory's layouts, so the checks read real
    // field types and widths.
    void closingFindings()
    {
        QFETCH(QVariantMap, stay);
        QFETCH(QVariantMap, sheet);
        QFETCH(QStringList, findings);
        const auto stayRow = rowOf(db::stacionLayout(), with(stayValues(), stay));
        const auto sheetRow = rowOf(db::mtlLayout(), with(sheetValues(), sheet));
        QCOMPARE(sheet::careSheetFindings(*sheetRow, *stayRow, references()), findings);
    }

    // Before-post messages differ from the closing findings: the MES mismatch names the code and
    // the diagnosis. A name that trims to two letters counts as no surname. A service sheet
    // (VIDMTL 1) needs no standards, MES or doctor, but still needs a diagnosis.
    void postProblems_data()
    {
        QTest::addColumn<QVariantMap>("sheet");
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("good") << QVariantMap() << QStringList();
        QTest::newRow("MES of another diagnosis")
            << QVariantMap{{u"STAC_DIAG"_s, u"J18.0"_s}}
            << QStringList{u"Несоответствие кода МЭС (3030001) и диагноза стационара (J18.0)"_s};
        QTest::newRow("no specialty") << QVariantMap{{u"VR_SPEC"_s, u""_s}}
                                      << QStringList{u"Не указана специальность лечащего врача!"_s};
        QTest::newRow("short doctor's name")
            << QVariantMap{{u"VR_FIO"_s, u" Ли "_s}} << QStringList{u"Не указана фамилия лечащего врача!"_s};
        // Both missing fields give two messages, intensive care first.
        QTest::newRow("no intensive care, no completeness")
            << QVariantMap{{u"INTENSIV"_s, QVariant()}, {u"INTERRUPT"_s, QVariant()}}
            << QStringList{u"Не указана интенсивная терапия!"_s, u"Не указана законченность случая !"_s};
        QTest::newRow("service sheet needs no standards or doctor") << QVariantMap{{u"VIDMTL"_s, 1},
                                                                                   {u"KOD_MES"_s, QVariant()},
                                                                                   {u"KURACIA"_s, QVariant()},
                                                                                   {u"STAN_OBSL"_s, QVariant()},
                                                                                   {u"STAN_LECEN"_s, QVariant()},
                                                                                   {u"KACH_MES"_s, QVariant()},
                                                                                   {u"VR_FIO"_s, u""_s},
                                                                                   {u"VR_SPEC"_s, u""_s}}
                                                                    << QStringList();
        QTest::newRow("service sheet without diagnosis")
            << QVariantMap{{u"VIDMTL"_s, 1}, {u"KOD_MES"_s, QVariant()}, {u"STAC_DIAG"_s, u""_s}}
            << QStringList{u"Не указан диагноз!"_s};
    }
    // The before-post rule reads only the sheet row; no stay row is passed.
    void postProblems()
    {
        QFETCH(QVariantMap, sheet);
        QFETCH(QStringList, problems);
        const auto sheetRow = rowOf(db::mtlLayout(), with(sheetValues(), sheet));
        QCOMPARE(sheet::sheetPostProblems(*sheetRow, references()), problems);
    }

    // The stamp joins FAMILY, NAME, FATHER, DR as dd.MM.yyyy, IN_STAC and NOMIB with colons:
    // Иванова:Анна:Петровна:15.05.1983:10.03.2024:1234.
    void identityStamp()
    {
        const auto stay = rowOf(db::stacionLayout(), stayValues());
        QCOMPARE(sheet::identityStamp(*stay), u"Иванова:Анна:Петровна:15.05.1983:10.03.2024:1234"_s);
    }

    // The third argument tells whether any service was added: true passes the complete sheet,
    // false adds the one "no service" finding.
    void serviceSheetFindings()
    {
        const auto stay = rowOf(db::stacionLayout(), stayValues());
        const auto good = rowOf(db::mtlLayout(), with(sheetValues(), {{u"VIDMTL"_s, 1}}));
        QCOMPARE(sheet::serviceSheetFindings(*good, *stay, true), QStringList());
        QCOMPARE(sheet::serviceSheetFindings(*good, *stay, false), QStringList{u"Не была добавлена ни одна услуга"_s});
        // An empty END gives the same two date findings as the closing checks. An empty OTDELENIE
        // and a PROFILE of 0 each count as missing; all four come in this order.
        const auto open =
            rowOf(db::mtlLayout(),
                  with(sheetValues(),
                       {{u"VIDMTL"_s, 1}, {u"END"_s, QDate()}, {u"PROFILE"_s, 0}, {u"OTDELENIE"_s, QVariant()}}));
        QCOMPARE(sheet::serviceSheetFindings(*open, *stay, true),
                 (QStringList{u"Не указано дата завершения МТЛ"_s, u"Дата начала МТЛ превышает дату завершения МТЛ"_s,
                              u"Не указано отделение"_s, u"Не указан профиль койки"_s}));
    }

    // START is fixed at 10.03.2024, and both ends of the range are inclusive. An empty END refuses
    // every date, and an empty service date is refused too.
    void serviceDates_data()
    {
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("refused");
        QTest::newRow("on START") << QDate(2024, 3, 20) << QDate(2024, 3, 10) << false;
        QTest::newRow("on END") << QDate(2024, 3, 20) << QDate(2024, 3, 20) << false;
        QTest::newRow("day before START") << QDate(2024, 3, 20) << QDate(2024, 3, 9) << true;
        QTest::newRow("day after END") << QDate(2024, 3, 20) << QDate(2024, 3, 21) << true;
        QTest::newRow("sheet without END") << QDate() << QDate(2024, 3, 12) << true;
        QTest::newRow("no date") << QDate(2024, 3, 20) << QDate() << true;
    }
    void serviceDates()
    {
        QFETCH(QDate, end);
        QFETCH(QDate, date);
        QFETCH(bool, refused);
        // The brace list gives START, END, the service date, the service code and the count; with
        // false, no duplicate message is expected.
        const QStringList problems = sheet::serviceProblems({QDate(2024, 3, 10), end, date, u"B01.047"_s, 1}, false);
        QCOMPARE(problems.contains(u"Неверная дата оказания услуги"_s), refused);
        // The size check shows the date is the only problem raised, since the code and count 1 are
        // valid.
        QCOMPARE(problems.size(), refused ? 1 : 0);
    }

    void serviceProblemsInOrder()
    {
        // Every problem at once: a date a day before START, a blank name, a count of 0 and true
        // for the duplicate flag. The order of the list is fixed.
        QCOMPARE(sheet::serviceProblems({QDate(2024, 3, 10), QDate(2024, 3, 20), QDate(2024, 3, 9), u" "_s, 0}, true),
                 (QStringList{u"Неверная дата оказания услуги"_s, u"Не выбрано наименование услуги"_s,
                              u"Количество услуг указано или равно нулю"_s,
                              u"В указанную дату данная услуга уже оказывалась"_s}));
        // "\n\r" follows every line, the last one included.
        QCOMPARE(sheet::messageText({u"a"_s, u"b"_s}), u"a\n\rb\n\r"_s);
    }

    void longDiagnosisName()
    {
        // A 100-character name breaks after its first 78 characters with "\n\r"; a name of exactly
        // 78 stays whole.
        const QString name = QString(78, u'а') + QString(22, u'б');
        QCOMPARE(sheet::wrappedDiagnosisName(name), QString(78, u'а') + u"\n\r"_s + QString(22, u'б'));
        QCOMPARE(sheet::wrappedDiagnosisName(QString(78, u'а')), QString(78, u'а'));
    }

    // Admission is fixed at 10.03.2024. low is admission for a first leave and the last leave's
    // end after one. high is the earlier of the sheet's END and discharge (18 of 18/20, 19 of
    // 20/19), or the sheet's END when there is no discharge.
    void leaveBounds_data()
    {
        QTest::addColumn<QDate>("lastLeaveEnd");
        QTest::addColumn<QDate>("sheetEnd");
        QTest::addColumn<QDate>("discharge");
        QTest::addColumn<QDate>("low");
        QTest::addColumn<QDate>("high");
        QTest::newRow("first leave") << QDate() << QDate(2024, 3, 18) << QDate(2024, 3, 20) << QDate(2024, 3, 10)
                                     << QDate(2024, 3, 18);
        QTest::newRow("after a leave") << QDate(2024, 3, 13) << QDate(2024, 3, 20) << QDate(2024, 3, 19)
                                       << QDate(2024, 3, 13) << QDate(2024, 3, 19);
        QTest::newRow("no discharge") << QDate() << QDate(2024, 3, 18) << QDate() << QDate(2024, 3, 10)
                                      << QDate(2024, 3, 18);
    }
    void leaveBounds()
    {
        QFETCH(QDate, lastLeaveEnd);
        QFETCH(QDate, sheetEnd);
        QFETCH(QDate, discharge);
        QFETCH(QDate, low);
        QFETCH(QDate, high);
        // The arguments are the last leave's end, admission, the sheet's END and discharge, in
        // that order.
        const sheet::LeaveBounds bounds = sheet::leaveBounds(lastLeaveEnd, QDate(2024, 3, 10), sheetEnd, discharge);
        QCOMPARE(bounds.low, low);
        QCOMPARE(bounds.high, high);
    }
};

// No window is involved, so a QCoreApplication is enough to run these checks.
QTEST_GUILESS_MAIN(TestSheetChecks)
#include "TestSheetChecks.moc"
