/*
 * Tests the rules that check a stay card, with no GUI, using data-driven tables where rows differ
 * only in a few values. Most tests start from goodCard, which passes every rule, or
 * outOfRegionCard. Each changes a few stay fields, runs CardCheck against FakeReferences and
 * compares the message lines or the corrections it returns. FakeReferences answers every reference
 * lookup from a counter and two hash tables that the test fills in beforehand. db::Sootw code-list
 * matching and DocumentTemplate::matches are also tested directly.
 */
#include "CardCheck.h"
#include "DocumentTemplate.h"
#include "Sootw.h"

#include "GoodCard.h"

#include <QTest>

using namespace Qt::StringLiterals;
using staycard::CardCheck;
using staycard::CardCheckInput;
using staycard::DocumentTemplate;

namespace {

// Expected message texts that ageRules counts, so other messages on the same card do not affect
// the result.
const QString AgeVsCategory = u"Год рождения не соответствует категории"_s;
const QString AgeVsSocium = u"Год рождения не соответствует социальному положению"_s;

// Answers CardCheck's reference lookups from public fields set by each test; no database is
// involved.
class FakeReferences : public staycard::CardReferences
{
public:
    // Ignores the stay and returns the preset count. goodCardPasses sets it to 1 and expects the
    // duplicate-history message.
    int duplicateCount(const staycard::StayValues &) override { return duplicates; }
    // A code missing from `mes` yields nullopt; standardOfCare uses 3999999 this way to get the
    // unknown-code message.
    std::optional<QString> mesNozolog(const QString &code) override
    {
        return mes.contains(code) ? std::optional<QString>(mes.value(code)) : std::nullopt;
    }
    // Only kinds inserted by references() (14 and 1) have templates; other kinds get nullopt.
    std::optional<DocumentTemplate> documentTemplate(int kind) override
    {
        return documents.contains(kind) ? std::optional<DocumentTemplate>(documents.value(kind)) : std::nullopt;
    }
    // Always empty, since no lookup here can fail.
    QString errorString() const override { return {}; }

    // Public so a test can adjust the fixture after references() builds it.
    int duplicates = 0;
    QHash<QString, QString> mes;
    QHash<int, DocumentTemplate> documents;
};

// Parses day.month.year text. Text that does not fit the format gives an invalid QDate, which some
// rows use to mean "no date".
QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), u"dd.MM.yyyy"_s);
}

// The card that passes every rule, checked on 01.06.2024.
CardCheckInput goodCard()
{
    // Edit state lets the full rule set run. A fixed `today` keeps age-dependent results stable
    // between runs.
    CardCheckInput in;
    in.state = CardCheckInput::State::Edit;
    in.today = d("01.06.2024");
    // goodCardValues supplies the passing field set; ID and NOMIB are added as doubles, as numeric
    // fields are stored.
    QVariantMap values = goodCardValues();
    values.insert(u"ID"_s, 15.0);
    values.insert(u"NOMIB"_s, 123.0);
    // Values are copied one field at a time because `stay` takes fields through set().
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        in.stay.set(it.key(), it.value());
    return in;
}

// The same card for a patient insured in another territory with every out-of-region field filled.
CardCheckInput outOfRegionCard()
{
    // Starts from the passing card, so any message from a test built on it comes from the fields
    // that test changes.
    CardCheckInput in = goodCard();
    // POL_OBL 4500 differs from 1137, which the "home territory" row treats as local. F_DOCS 14
    // matches the passport template in references(), and "45 06"/"123456" fit that template's "99
    // 99"/"9999990". DATE_E 31.12.9999 is the open-ended policy date named in the checker's
    // message.
    const QVariantMap values{{u"POL_OBL"_s, u"4500"_s},
                             {u"F_STREET"_s, 1},
                             {u"F_NPUNKT"_s, 1},
                             {u"F_OKSM"_s, u"643"_s},
                             {u"F_DOCS"_s, 14},
                             {u"F_STATUS"_s, 5},
                             {u"F_PLACEW"_s, u"Завод"_s},
                             {u"DATE_N"_s, d("01.01.2020")},
                             {u"DATE_E"_s, d("31.12.9999")},
                             {u"D_SERIA"_s, u"45 06"_s},
                             {u"D_NOMBER"_s, u"123456"_s}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        in.stay.set(it.key(), it.value());
    return in;
}

// Document kind 14 backs the out-of-region passport checks. Kind 1 matches the DOKUMENT value that
// emptyNewCard and the corrections rows set.
FakeReferences references()
{
    FakeReferences refs;
    refs.documents.insert(14, {u"Паспорт гражданина РФ"_s, u"99 99"_s, u"9999990"_s});
    refs.documents.insert(1, {u"Паспорт гражданина СССР"_s, u"R-ББ"_s, u"999999"_s});
    return refs;
}

} // namespace

class TestCardCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sootw_data();
    void sootw();
    void documentTemplate_data();
    void documentTemplate();
    void goodCardPasses();
    void emptyNewCard();
    void browsedCardSkipsFullRules();
    void ageRules_data();
    void ageRules();
    void standardOfCare_data();
    void standardOfCare();
    void detailRules_data();
    void detailRules();
    void sheetsByNumber();
    void outOfRegionCorrections_data();
    void outOfRegionCorrections();
    void outOfRegionFindings_data();
    void outOfRegionFindings();
    void outOfRegionAlone();
};

// Each row is a comma-separated code list, a code and whether the code falls in the list.
void TestCardCheck::sootw_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("found");
    // I21.0 lies between I20 and I25 on its three-character prefix, so it is found. I26 is past
    // the upper bound.
    QTest::newRow("range holds the prefix") << u"I20-I25,I48"_s << u"I21.0"_s << true;
    QTest::newRow("past the range") << u"I20-I25,I48"_s << u"I26"_s << false;
    QTest::newRow("sub-code of an item") << u"I20-I25,I48"_s << u"I48.1"_s << true;
    QTest::newRow("empty list") << QString() << u"I21.0"_s << false;
    // Blanks, letter case and an empty leading item are all ignored: "i 25.9" still matches the
    // range i20 - i25.
    QTest::newRow("blanks, lower case, leading comma") << u", i20 - i25"_s << u"i 25.9"_s << true;
    // The bounds are swapped when reversed, so I22 is found in I25-I20 as well.
    QTest::newRow("reversed range") << u"I25-I20"_s << u"I22"_s << true;
    // A-chain A00-A09-B15 covers every code from A00 to B15, so B10 inside the second span is
    // found.
    QTest::newRow("chained ranges share bounds") << u"A00-A09-B15"_s << u"B10"_s << true;
    // An item matches only when it is no longer than the code, so "A00.1" does not cover the
    // shorter "A00".
    QTest::newRow("item longer than the code") << u"A00.1"_s << u"A00"_s << false;
}

void TestCardCheck::sootw()
{
    QFETCH(QString, list);
    QFETCH(QString, code);
    QFETCH(bool, found);
    QCOMPARE(db::Sootw(list, code), found);
}

// Rows pair a document's series and number with a series template and a number template. In these
// rows, R accepts Roman digits, Б an upper-case Cyrillic letter, 9 a digit and 0 an optional
// digit. Blank and hyphen must appear as written, and S is not checked.
void TestCardCheck::documentTemplate_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("seriesTemplate");
    QTest::addColumn<QString>("numberTemplate");
    QTest::addColumn<bool>("matches");
    const QString six = u"999999"_s;
    QTest::newRow("R-ББ IV-АБ") << u"IV-АБ"_s << u"123456"_s << u"R-ББ"_s << six << true;
    QTest::newRow("R-ББ XII-ЖК") << u"XII-ЖК"_s << u"123456"_s << u"R-ББ"_s << six << true;
    // "4" is not a Roman digit but is passed over, so the row still matches. Cyrillic look-alikes
    // such as "У" also count as Roman digits.
    QTest::newRow("R-ББ 4-АБ, unknown Roman digit passed over") << u"4-АБ"_s << u"123456"_s << u"R-ББ"_s << six << true;
    QTest::newRow("R-ББ Cyrillic Roman digits") << u"1У-АБ"_s << u"123456"_s << u"R-ББ"_s << six << true;
    QTest::newRow("R-ББ IV-12") << u"IV-12"_s << u"123456"_s << u"R-ББ"_s << six << false;
    QTest::newRow("R-ББ lower-case letters") << u"IV-аб"_s << u"123456"_s << u"R-ББ"_s << six << false;
    QTest::newRow("R-ББ too short") << u"I-"_s << u"123456"_s << u"R-ББ"_s << six << false;
    QTest::newRow("six nines, five digits") << u"IV-АБ"_s << u"12345"_s << u"R-ББ"_s << six << false;
    QTest::newRow("six nines, a letter") << u"IV-АБ"_s << u"12345Z"_s << u"R-ББ"_s << six << false;
    // "9999990" accepts six or seven digits (123456, 1234567) but rejects eight.
    QTest::newRow("six nines and a zero, six") << u"45 06"_s << u"123456"_s << u"99 99"_s << u"9999990"_s << true;
    QTest::newRow("six nines and a zero, seven") << u"45 06"_s << u"1234567"_s << u"99 99"_s << u"9999990"_s << true;
    QTest::newRow("six nines and a zero, eight") << u"45 06"_s << u"12345678"_s << u"99 99"_s << u"9999990"_s << false;
    // The template blank must be a blank in the series; "45-06" puts a hyphen there and fails.
    QTest::newRow("series blank expected") << u"45-06"_s << u"123456"_s << u"99 99"_s << six << false;
    QTest::newRow("series longer than template") << u"45 061"_s << u"123456"_s << u"99 99"_s << six << false;
    QTest::newRow("S is not checked") << u"Z9"_s << u"123456"_s << u"SS"_s << six << true;
    // Empty templates accept only an empty document; a series "45" against them fails.
    QTest::newRow("empty templates, empty document") << QString() << QString() << QString() << QString() << true;
    QTest::newRow("empty templates, a document") << u"45"_s << QString() << QString() << QString() << false;
}

void TestCardCheck::documentTemplate()
{
    QFETCH(QString, series);
    QFETCH(QString, number);
    QFETCH(QString, seriesTemplate);
    QFETCH(QString, numberTemplate);
    QFETCH(bool, matches);
    QCOMPARE(DocumentTemplate::matches(series, number, seriesTemplate, numberTemplate), matches);
}

// Both prepared cards must produce no lines. Setting the duplicate count to 1 then yields exactly
// the duplicate-number message.
void TestCardCheck::goodCardPasses()
{
    FakeReferences refs = references();
    CardCheck check(refs);
    QCOMPARE(check.run(goodCard()).lines(), QStringList());
    QCOMPARE(check.run(outOfRegionCard()).lines(), QStringList());
    refs.duplicates = 1;
    QCOMPARE(check.run(goodCard()).lines(),
             QStringList{u"ПОВТОР НОМЕРА ИСТОРИИ БОЛЕЗНИ ИЛИ НЕВЕРНЫЙ ПОРЯДКОВЫЙ НОМЕР КАРТЫ"_s});
}

// A new card with nothing but its type: the messages come in rule order.
void TestCardCheck::emptyNewCard()
{
    // Insert state with only type, payment, document kind and admission date. The comparison is on
    // the whole list, so both the set of messages and their order are fixed.
    FakeReferences refs = references();
    CardCheckInput in;
    in.state = CardCheckInput::State::Insert;
    in.stay.set(u"TIP_STAC"_s, 1);
    in.stay.set(u"OPLAT"_s, 1);
    in.stay.set(u"DOKUMENT"_s, 1);
    in.stay.set(u"IN_STAC"_s, in.today);
    const QStringList expected{u"Не указана фамилия"_s,
                               u"Не указано имя"_s,
                               u"неверно указана дата рождения"_s,
                               u"Не указан район"_s,
                               u"Не указан населенный пункт"_s,
                               u"Не указана страховая организация"_s,
                               u"Не указано социальное положение"_s,
                               u"Не указан профиль коек"_s,
                               u"Не указано обследование на RW"_s,
                               u"Не указано обследование на AIDS"_s,
                               u"Не указан номер истории болезни"_s,
                               u"Дата выписки меньше даты поступления"_s,
                               u"Неверно указана дата выписки(смерти)"_s,
                               u"Не указан диагноз стационара"_s,
                               u"Не указано отделение"_s,
                               u"Не указан результат лечения"_s,
                               u"Не указан исход лечения"_s};
    QCOMPARE(CardCheck(refs).run(in).lines(), expected);
}

// Only rules 46 and 47 and the out-of-region check look at a card that is merely browsed.
void TestCardCheck::browsedCardSkipsFullRules()
{
    // DR 01.02.2024 makes the patient 38 days old at the 10.03.2024 admission. With NUMBER empty
    // and no representative, the parent rule fires.
    FakeReferences refs = references();
    CardCheckInput in = goodCard();
    in.stay.set(u"FAMILY"_s, QString());
    in.stay.set(u"DR"_s, d("01.02.2024"));
    in.stay.set(u"NUMBER"_s, QString());
    in.representativeObl.reset();
    // In Browse state the missing surname is not reported; only the parent message remains.
    in.state = CardCheckInput::State::Browse;
    QCOMPARE(CardCheck(refs).run(in).lines(),
             QStringList{u"У ребенка в возрасте до 3 месяцев не заполнены данные о родителе"_s});
    // Back in Edit, the same card also reports the missing surname, which shows the full rules
    // were skipped only in Browse.
    in.state = CardCheckInput::State::Edit;
    QVERIFY(CardCheck(refs).run(in).lines().contains(u"Не указана фамилия"_s));
}

void TestCardCheck::ageRules_data()
{
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");

    // Admission on 10.03.2024: born 10.03.(2024 - n) is n years old, born 11.03.(2024 - n) is n - 1.
    const auto kat = [](int k) { return QVariantMap{{u"KATEGOR"_s, k}}; };
    const auto soc = [](const char16_t *s) { return QVariantMap{{u"SOCIUM"_s, QString::fromUtf16(s)}}; };
    QTest::newRow("category 12, age 0") << d("11.03.2023") << kat(12) << AgeVsCategory << 0;
    QTest::newRow("category 12, age 1") << d("10.03.2023") << kat(12) << AgeVsCategory << 1;
    QTest::newRow("category 7, age 18") << d("10.03.2006") << kat(7) << AgeVsCategory << 0;
    QTest::newRow("category 7, age 19") << d("10.03.2005") << kat(7) << AgeVsCategory << 1;
    QTest::newRow("category 11, age 14") << d("10.03.2010") << kat(11) << AgeVsCategory << 1;
    QTest::newRow("category 11, age 15") << d("10.03.2009") << kat(11) << AgeVsCategory << 0;
    QTest::newRow("category 11, age 17") << d("11.03.2006") << kat(11) << AgeVsCategory << 0;
    QTest::newRow("category 11, age 18") << d("10.03.2006") << kat(11) << AgeVsCategory << 1;
    QTest::newRow("category 1, age 0") << d("11.03.2023") << kat(1) << AgeVsCategory << 0;
    QTest::newRow("category 1, age 17") << d("11.03.2006") << kat(1) << AgeVsCategory << 1;
    QTest::newRow("category 1, age 18") << d("10.03.2006") << kat(1) << AgeVsCategory << 0;
    // Category 6 at age 13 breaks two separate category rules, so the message appears twice.
    QTest::newRow("category 6, age 13: two rules") << d("11.03.2010") << kat(6) << AgeVsCategory << 2;
    QTest::newRow("category 6, age 14") << d("10.03.2010") << kat(6) << AgeVsCategory << 1;
    QTest::newRow("category 10, age 15") << d("10.03.2009") << kat(10) << AgeVsCategory << 1;
    QTest::newRow("category 10, age 16") << d("10.03.2008") << kat(10) << AgeVsCategory << 0;
    const QString widow = u"Мужчина не может быть вдовой УВОВ"_s;
    const QVariantMap manInCategory3{{u"KATEGOR"_s, 3}, {u"POL"_s, 1}};
    // A man in category 3 under 50 gets the widow message; at 50 he does not.
    QTest::newRow("man in category 3, age 49") << d("11.03.1974") << manInCategory3 << widow << 1;
    QTest::newRow("man in category 3, age 50") << d("10.03.1974") << manInCategory3 << widow << 0;
    QTest::newRow("socium 05, age 5") << d("11.03.2018") << soc(u"05") << AgeVsSocium << 1;
    QTest::newRow("socium 05, age 6") << d("10.03.2018") << soc(u"05") << AgeVsSocium << 0;
    QTest::newRow("socium 08, age 18") << d("10.03.2006") << soc(u"08") << AgeVsSocium << 0;
    QTest::newRow("socium 08, age 19") << d("10.03.2005") << soc(u"08") << AgeVsSocium << 1;
    QTest::newRow("socium 00, age 17") << d("11.03.2006") << soc(u"00") << AgeVsSocium << 1;
    QTest::newRow("socium 00, age 18") << d("10.03.2006") << soc(u"00") << AgeVsSocium << 0;
    QTest::newRow("socium 01, age 13") << d("11.03.2010") << soc(u"01") << AgeVsSocium << 1;
    QTest::newRow("socium 01, age 14") << d("10.03.2010") << soc(u"01") << AgeVsSocium << 0;
    QTest::newRow("socium 10, age 15") << d("10.03.2009") << soc(u"10") << AgeVsSocium << 1;
    QTest::newRow("socium 10, age 16") << d("10.03.2008") << soc(u"10") << AgeVsSocium << 0;
    QTest::newRow("socium 07, age 17") << d("11.03.2006") << soc(u"07") << AgeVsSocium << 1;
    QTest::newRow("socium 07, age 18") << d("10.03.2006") << soc(u"07") << AgeVsSocium << 0;
    const QString adultOnChildBeds = u"Взрослые не могут лежать на педиатрических койках"_s;
    // PROFILE 60 and 62 are both children's bed profiles. An 18-year-old passes and a 19-year-old
    // is flagged.
    QTest::newRow("children's beds, age 18")
        << d("10.03.2006") << QVariantMap{{u"PROFILE"_s, 60}} << adultOnChildBeds << 0;
    QTest::newRow("children's beds, age 19")
        << d("10.03.2005") << QVariantMap{{u"PROFILE"_s, 62}} << adultOnChildBeds << 1;
}

// Counts how many times the one message appears, so unrelated messages that the birth date may
// cause do not break the row.
void TestCardCheck::ageRules()
{
    QFETCH(QDate, birth);
    QFETCH(QVariantMap, values);
    QFETCH(QString, message);
    QFETCH(int, count);
    CardCheckInput in = goodCard();
    in.stay.set(u"DR"_s, birth);
    in.representativeObl = u"1137"_s; // young patients have their parent recorded
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        in.stay.set(it.key(), it.value());
    FakeReferences refs = references();
    QCOMPARE(CardCheck(refs).run(in).lines().count(message), count);
}

// Codes 3010001 and 4010002 are accepted on type 1, and 7010001 on type 2, with the diagnosis
// lists that standardOfCare registers. The "fits" row shows goodCard's diagnosis lies in
// I20-I25,I48 and outside J00-J06.
void TestCardCheck::standardOfCare_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("accompanyingCode");
    QTest::addColumn<QStringList>("messages");
    const QString missing = u"Несуществующий код МЭС"_s;
    QTest::newRow("fits") << 1 << u"3010001"_s << QString() << QStringList();
    // An unregistered code gives one "nonexistent code" message, with no diagnosis-mismatch
    // message added.
    QTest::newRow("unknown code reported once") << 1 << u"3999999"_s << QString() << QStringList{missing};
    QTest::newRow("diagnosis outside the list")
        << 1 << u"4010002"_s << QString() << QStringList{u"Несоответствие кода МЭС и диагноза стационара"_s};
    QTest::newRow("type-1 code on a type-2 card")
        << 2 << u"3010001"_s << QString() << QStringList{u"Несоответствие кода МЭС типу стационара"_s};
    QTest::newRow("type 2") << 2 << u"7010001"_s << QString() << QStringList();
    // The accompanying diagnosis I48.1 is outside J00-J06, and the message is prefixed with its
    // slot number 2.
    QTest::newRow("accompanying disease outside")
        << 1 << QString() << u"4010002"_s
        << QStringList{u"Сопутствующее заболевание №2: Несоответствие кода МЭС и диагноза стационара"_s};
    QTest::newRow("accompanying code unknown") << 1 << QString() << u"3999999"_s << QStringList{missing};
}

// Codes are stored as doubles, as numeric fields are. An empty column leaves that field as
// goodCard set it.
void TestCardCheck::standardOfCare()
{
    QFETCH(int, type);
    QFETCH(QString, code);
    QFETCH(QString, accompanyingCode);
    QFETCH(QStringList, messages);
    FakeReferences refs = references();
    refs.mes.insert(u"3010001"_s, u"I20-I25,I48"_s);
    refs.mes.insert(u"4010002"_s, u"J00-J06"_s);
    refs.mes.insert(u"7010001"_s, u"I21"_s);
    CardCheckInput in = goodCard();
    in.stay.set(u"TIP_STAC"_s, type);
    if (!code.isEmpty())
        in.stay.set(u"KOD_MES"_s, code.toDouble());
    if (!accompanyingCode.isEmpty()) {
        // ACCOMP_L2 is set with the accompanying code and diagnosis so the slot-2 check has a
        // complete entry to compare.
        in.stay.set(u"MES_ACC2"_s, accompanyingCode.toDouble());
        in.stay.set(u"ACCOMP2"_s, u"I48.1"_s);
        in.stay.set(u"ACCOMP_L2"_s, 4);
    }
    QCOMPARE(CardCheck(refs).run(in).lines(), messages);
}

// representativeObl "-" keeps goodCard's representative. Sheet dates, when valid, replace the
// card's sheets with two entries split at 12.03.2024.
void TestCardCheck::detailRules_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("representativeObl"); // "-" for no representative
    QTest::addColumn<bool>("careGroupShown");
    QTest::addColumn<QDate>("firstStart");
    QTest::addColumn<QDate>("lastEnd");
    QTest::addColumn<QStringList>("messages");
    const QDate in = d("10.03.2024");
    const QDate out = d("15.03.2024");
    const QString parentMissing = u"У ребенка в возрасте до 3 месяцев не заполнены данные о родителе"_s;
    // 12.12.2023 to 10.03.2024 is 89 days (19 + 31 + 29 + 10), under three months, so without a
    // parent the message appears.
    const QVariantMap baby{{u"DR"_s, d("12.12.2023")}, {u"NUMBER"_s, QString()}};
    QTest::newRow("baby of 89 days without parent")
        << baby << u"-"_s << false << QDate() << QDate() << QStringList{parentMissing};
    QTest::newRow("baby with parent") << baby << u"1137"_s << false << QDate() << QDate() << QStringList();
    // Born 09.12.2023, the child turned three months on 09.03.2024, a day before admission, so no
    // parent is required.
    QTest::newRow("baby of 3 months") << QVariantMap{{u"DR"_s, d("09.12.2023")}, {u"NUMBER"_s, QString()}} << u"-"_s
                                      << false << QDate() << QDate() << QStringList();
    // A representative registered in 4500, while the child is local, gives the region-mismatch
    // message.
    QTest::newRow("parent from another region")
        << QVariantMap() << u"4500"_s << false << QDate() << QDate()
        << QStringList{u"Несовпадение области проживания ребенка и его представителя"_s};
    // A blank representative region is not compared and raises nothing.
    QTest::newRow("parent without region") << QVariantMap() << u"  "_s << false << QDate() << QDate() << QStringList();
    const QString careAge = u"Не указан (неверно указан) возраст челека, которому выдан больничный по уходу"_s;
    // The care-leave age is checked only while the care group is shown: 13 is rejected, 14 is
    // accepted. A hidden group is not checked even at age 0.
    QTest::newRow("care leave, age 13") << QVariantMap{{u"BL1_VOZR"_s, 13}} << u"-"_s << true << QDate() << QDate()
                                        << QStringList{careAge};
    QTest::newRow("care leave, age 14") << QVariantMap{{u"BL1_VOZR"_s, 14}} << u"-"_s << true << QDate() << QDate()
                                        << QStringList();
    QTest::newRow("care group hidden") << QVariantMap{{u"BL1_VOZR"_s, 0}} << u"-"_s << false << QDate() << QDate()
                                       << QStringList();
    QTest::newRow("sheets match the stay") << QVariantMap() << u"-"_s << false << in << out << QStringList();
    // Moving the first start one day later and the last end one day earlier trips both sheet-date
    // messages.
    QTest::newRow("sheets off by a day") << QVariantMap() << u"-"_s << false << in.addDays(1) << out.addDays(-1)
                                         << QStringList{
                                                u"Дата начала первого МТЛ не совпадает с датой поступления"_s,
                                                u"Дата завершения последнего МТЛ не совпадает с датой выписки"_s};
    // A diagnosis starting with S needs the injury kind filled in.
    QTest::newRow("injury without its kind") << QVariantMap{{u"STAC_DIAG"_s, u"S72.0"_s}} << u"-"_s << false << QDate()
                                             << QDate() << QStringList{u"Не указан вид травмы"_s};
    QTest::newRow("man on women's beds") << QVariantMap{{u"POL"_s, 1}, {u"PROFILE"_s, 41}} << u"-"_s << false << QDate()
                                         << QDate() << QStringList{u"Мужчина не может лежать на ЖЕНСКИХ койках"_s};
}

// Applies the row's fields and representative on top of goodCard, then compares the complete
// message list.
void TestCardCheck::detailRules()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, representativeObl);
    QFETCH(bool, careGroupShown);
    QFETCH(QDate, firstStart);
    QFETCH(QDate, lastEnd);
    QFETCH(QStringList, messages);
    CardCheckInput in = goodCard();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        in.stay.set(it.key(), it.value());
    if (representativeObl != u"-")
        in.representativeObl = representativeObl;
    in.careGroupShown = careGroupShown;
    // Only the first start and last end vary; the middle boundary stays at 12.03.2024 in both
    // sheets.
    if (firstStart.isValid())
        in.sheets = {{firstStart, d("12.03.2024")}, {d("12.03.2024"), lastEnd}};
    FakeReferences refs = references();
    QCOMPARE(CardCheck(refs).run(in).lines(), messages);
}

// The first and last sheets are those of the smallest and the largest number, in whatever order they are listed.
void TestCardCheck::sheetsByNumber()
{
    CardCheckInput in = goodCard();
    // Listed in reverse, sheet 1 starts on 10.03 and sheet 3 ends on 15.03. Both match the stay,
    // so the check must order sheets by number, not by position.
    in.sheets = {{d("12.03.2024"), d("15.03.2024"), 3}, {d("10.03.2024"), d("12.03.2024"), 1}};
    FakeReferences refs = references();
    QCOMPARE(CardCheck(refs).run(in).lines(), QStringList());
}

// With F_DOCS or F_STATUS at 0, the checker fills them from DOKUMENT or SOCIUM. Rows with an empty
// map expect no correction.
void TestCardCheck::outOfRegionCorrections_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QVariantMap>("corrections");
    const auto docs = [](int dokument) { return QVariantMap{{u"DOKUMENT"_s, dokument}, {u"F_DOCS"_s, 0}}; };
    // Document kinds 0 and 5 both map to 18. Kinds 1 and 15 get no correction.
    QTest::newRow("kind 0") << docs(0) << QVariantMap{{u"F_DOCS"_s, 18}};
    QTest::newRow("kind 5") << docs(5) << QVariantMap{{u"F_DOCS"_s, 18}};
    QTest::newRow("kind 6") << docs(6) << QVariantMap{{u"F_DOCS"_s, 3}};
    QTest::newRow("kind 9") << docs(9) << QVariantMap{{u"F_DOCS"_s, 7}};
    QTest::newRow("kind 14") << docs(14) << QVariantMap{{u"F_DOCS"_s, 17}};
    QTest::newRow("kind 1 chosen by hand") << docs(1) << QVariantMap();
    QTest::newRow("kind 15 not in the table") << docs(15) << QVariantMap();
    const auto status = [](const char16_t *socium) {
        return QVariantMap{{u"SOCIUM"_s, QString::fromUtf16(socium)}, {u"F_STATUS"_s, 0}};
    };
    QTest::newRow("socium 03") << status(u"03") << QVariantMap{{u"F_STATUS"_s, 5}};
    QTest::newRow("socium 06") << status(u"06") << QVariantMap{{u"F_STATUS"_s, 4}};
    QTest::newRow("socium 11") << status(u"11") << QVariantMap{{u"F_STATUS"_s, 6}};
    QTest::newRow("socium 00") << status(u"00") << QVariantMap{{u"F_STATUS"_s, 7}};
    QTest::newRow("socium 08") << status(u"08") << QVariantMap{{u"F_STATUS"_s, 8}};
    // A status already set (2) is left alone, even though socium 06 would otherwise give 4.
    QTest::newRow("status already set") << QVariantMap{{u"SOCIUM"_s, u"06"_s}, {u"F_STATUS"_s, 2}} << QVariantMap();
    // Each of these three rows takes an otherwise correctable card (kind 6) and removes one
    // precondition. The three preconditions are an out-of-territory policy, payment 1 and
    // discharge on or after 01.12.2009.
    QVariantMap home = docs(6);
    home.insert(u"POL_OBL"_s, u"1137"_s);
    QTest::newRow("home territory") << home << QVariantMap();
    QVariantMap paid = docs(6);
    paid.insert(u"OPLAT"_s, 2);
    QTest::newRow("not paid by the fund") << paid << QVariantMap();
    QVariantMap early = docs(6);
    early.insert(u"OUT_STAC"_s, d("30.11.2009"));
    QTest::newRow("discharged before 01.12.2009") << early << QVariantMap();
}

// Copies the corrections into a map so one comparison covers both which fields changed and their
// new values.
void TestCardCheck::outOfRegionCorrections()
{
    QFETCH(QVariantMap, values);
    QFETCH(QVariantMap, corrections);
    CardCheckInput in = outOfRegionCard();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        in.stay.set(it.key(), it.value());
    FakeReferences refs = references();
    const auto result = CardCheck(refs).run(in);
    QVariantMap corrected;
    for (const QString &field : result.corrections.fieldNames())
        corrected.insert(field, result.corrections.value(field));
    QCOMPARE(corrected, corrections);
}

// Each row breaks one out-of-region field and expects exactly its message, or none.
void TestCardCheck::outOfRegionFindings_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no street type") << QVariantMap{{u"F_STREET"_s, 0}}
                                    << QStringList{u"У иногороднего больного не указан тип улицы"_s};
    QTest::newRow("no locality type") << QVariantMap{{u"F_NPUNKT"_s, QVariant()}}
                                      << QStringList{u"У иногороднего больного не указан тип населенного пункта"_s};
    QTest::newRow("no citizenship") << QVariantMap{{u"F_OKSM"_s, u" "_s}}
                                    << QStringList{u"У иногороднего больного не указано гражданство"_s};
    // With F_DOCS 0 and no series or number, only the missing passport type is reported, not a
    // format mismatch.
    QTest::newRow("passport kind missing")
        << QVariantMap{{u"F_DOCS"_s, 0}, {u"D_SERIA"_s, QString()}, {u"D_NOMBER"_s, QString()}}
        << QStringList{u"У иногороднего больного не указан тип паспорта"_s};
    // An empty policy end gives two lines: the message and a hint naming 31.12.9999 for open-ended
    // policies.
    QTest::newRow("no policy end")
        << QVariantMap{{u"DATE_E"_s, QDate()}}
        << QStringList{u"У иногороднего больного не указана дата окончания действия полиса"_s,
                       u"     в случае бессрочного полиса датой окончания является \"31.12.9999\""_s};
    // DATE_E equal to DATE_N (01.01.2020) is rejected, since the end must be later than the start.
    QTest::newRow("policy ends when it begins")
        << QVariantMap{{u"DATE_E"_s, d("01.01.2020")}}
        << QStringList{
               u"Дата начала действия полиса не может быть меньше или равной дате окончания действтия полиса"_s};
    QTest::newRow("worker without workplace")
        << QVariantMap{{u"F_PLACEW"_s, QString()}}
        << QStringList{u"У иногороднего больного не указано место работы/учёбы"_s};
    QTest::newRow("kind 18 is not checked")
        << QVariantMap{{u"DOKUMENT"_s, 4}, {u"D_NOMBER"_s, u"x"_s}} << QStringList();
    // Builds the expected lines from the same template as reference 14, so the test does not
    // repeat the message text.
    const QStringList wrongFormat =
        DocumentTemplate{u"Паспорт гражданина РФ"_s, u"99 99"_s, u"9999990"_s}.mismatchMessage();
    QTest::newRow("number does not fit") << QVariantMap{{u"D_NOMBER"_s, u"12345"_s}} << wrongFormat;
}

// Browse state leaves only the out-of-region rules and rules 46 and 47 active, so the good fields
// produce nothing else.
void TestCardCheck::outOfRegionFindings()
{
    QFETCH(QVariantMap, values);
    QFETCH(QStringList, messages);
    CardCheckInput in = outOfRegionCard();
    in.state = CardCheckInput::State::Browse;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        in.stay.set(it.key(), it.value());
    FakeReferences refs = references();
    QCOMPARE(CardCheck(refs).run(in).lines(), messages);
}

// "Проверка иногороднего": the template message is the eleven lines under a heading; nothing when all is filled.
void TestCardCheck::outOfRegionAlone()
{
    FakeReferences refs = references();
    CardCheckInput in = outOfRegionCard();
    // The fully filled card gives no lines when only the out-of-region check runs.
    QCOMPARE(CardCheck(refs).outOfRegion(in).lines(), QStringList());
    // "4506" lacks the blank that "99 99" requires, which triggers the format message.
    in.stay.set(u"D_SERIA"_s, u"4506"_s);
    in.stay.set(u"FAMILY"_s, QString()); // not an out-of-region rule
    const QStringList lines = CardCheck(refs).outOfRegion(in).lines();
    // 13 lines: the heading, a blank line and the eleven template lines. The missing surname adds
    // nothing here.
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines.at(0), u"Обнаружены ошибки заполнения иногородних больных:"_s);
    QCOMPARE(lines.at(1), QString());
    QCOMPARE(lines.at(2), u"Не верный формат серии/номера документа, удостоверяющего личность:"_s);
    QCOMPARE(lines.at(3), u"    Паспорт гражданина РФ"_s);
    QCOMPARE(lines.at(4), u"    Шаблон серии: 99 99   Шаблон номера: 9999990"_s);
    QCOMPARE(lines.at(12), u"      \"-\" - (тире/дефис)"_s);
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestCardCheck)
#include "TestCardCheck.moc"
