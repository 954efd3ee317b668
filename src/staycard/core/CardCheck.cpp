/*
 * Checks a hospital-stay card and collects findings, each finding being a group of message lines.
 * run reports unreadable input on its own; otherwise it applies the table-driven rules (the full
 * set only outside Browse, the always-rules in every state) and then the out-of-region checks.
 * Each pass builds a RuleContext that reads empty dates as day zero and caches MES lookups in four
 * slots, which the missing and mismatch rules share. The out-of-region check fills in the federal
 * document kind and status on a copy of the stay, records them as corrections, and checks the
 * copy.
 */
#include "CardCheck.h"

#include "CardRoutines.h"

#include "HomeTerritory.h"
#include "SharedHelpers.h"
#include "Sootw.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace staycard {

using namespace Qt::StringLiterals;

namespace {

// The stored programs read an empty date as day zero, earlier than any date typed.
const QDate ZeroDate(1899, 12, 30);
// Lower bound for birth, admission and discharge dates. A date read as day zero falls below it, so
// an empty date fails rules 16 and 17, and rule 4 when DOKUMENT is positive.
const QDate FirstDate(1900, 1, 1);

QDate orZero(const QDate &date)
{
    return date.isValid() ? date : ZeroDate;
}

// The sheets of a card in the order they were numbered: a sheet added later always has a larger number.
CardCheckInput::Sheet firstSheet(const QList<CardCheckInput::Sheet> &sheets)
{
    // The list must not be empty; among equal numbers, min_element keeps the one listed first.
    // Rule 45e checks for emptiness before calling this.
    return *std::min_element(sheets.cbegin(), sheets.cend(),
                             [](const auto &a, const auto &b) { return a.number < b.number; });
}

CardCheckInput::Sheet lastSheet(const QList<CardCheckInput::Sheet> &sheets)
{
    // Among sheets of one number the one listed last, as before numbers counted.
    CardCheckInput::Sheet last = sheets.first();
    // Using >= lets a later sheet with the same number replace an earlier one. Like firstSheet,
    // this needs a non-empty list, which rule 45f checks.
    for (const CardCheckInput::Sheet &sheet : sheets)
        if (sheet.number >= last.number)
            last = sheet;
    return last;
}

bool isOneOf(qint64 value, std::initializer_list<qint64> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// What the rules read, with the standard-of-care lookups made once per check.
class RuleContext
{
public:
    // in and m_references are held as references, so the input and the references must outlive the
    // context.
    RuleContext(const CardCheckInput &input, CardReferences &references)
        : in(input), age(CardCheck::admissionAge(input.stay)), m_references(references)
    {
    }

    QString text(const char16_t *field) const { return in.stay.text(QString::fromUtf16(field)); }
    bool empty(const char16_t *field) const { return text(field).isEmpty(); }
    qint64 n(const char16_t *field) const { return in.stay.integer(QString::fromUtf16(field)); }
    QDate date(const char16_t *field) const { return orZero(in.stay.date(QString::fromUtf16(field))); }

    int duplicates() const { return m_references.duplicateCount(in.stay); }
    // Holds for a non-empty code that the references could not resolve. Rules 20, 23, 25 and 27
    // use it.
    bool mesMissing(int slot, const char16_t *field) { return !empty(field) && !nozolog(slot, field); }
    // A code that does not exist is reported once, as missing; only an existing one is compared.
    bool mesMismatch(int slot, const char16_t *field, const char16_t *diagnosis)
    {
        // The lookup is cached, so calling nozolog twice still costs a single query. db::Sootw on
        // the NOZOLOG and the diagnosis text decides the result.
        return !empty(field) && nozolog(slot, field) && !db::Sootw(*nozolog(slot, field), text(diagnosis));
    }

    const CardCheckInput &in;
    const int age;

private:
    // The NOZOLOG of the code in a MES field; no value when the field is empty or the code does not exist.
    const std::optional<QString> &nozolog(int slot, const char16_t *field)
    {
        // Each slot is looked up at most once per check, even when the field is empty or the code
        // is unknown, because m_looked is set before the query. An empty field leaves the slot
        // without a value.
        if (!m_looked[slot]) {
            m_looked[slot] = true;
            if (!empty(field))
                m_nozolog[slot] = m_references.mesNozolog(text(field));
        }
        return m_nozolog[slot];
    }

    CardReferences &m_references;
    // Slot 0 holds KOD_MES and slots 1 to 3 hold MES_ACC1 to MES_ACC3, as the rules pass them.
    bool m_looked[4] = {};
    std::optional<QString> m_nozolog[4];
};

// A code is not held against a hospital type that names no digits.
bool mesFitsType(const QString &code, qint64 type)
{
    const QString digits = mesFirstDigits(type);
    // Only the first character of the code is compared. For example, if the type's digits were
    // "12", a code beginning with 2 would fit and one beginning with 3 would not. Rule 22 calls
    // this only for a non-empty code.
    return digits.isEmpty() || digits.contains(code.at(0));
}

using Condition = bool (*)(RuleContext &);

// A rule adds its message as a one-line finding whenever holds returns true. Rules run in array
// order, so the findings keep that order.
struct Rule
{
    const char16_t *number;
    Condition holds;
    const char16_t *message;
};

// Several rules share these texts, so one card may show the same message more than once.
constexpr const char16_t *AgeVsCategory = u"Год рождения не соответствует категории";
constexpr const char16_t *AgeVsSocium = u"Год рождения не соответствует социальному положению";

// Rules 1–45: applied only while the card is edited or inserted.
const Rule FullRules[] = {
    {u"1", [](RuleContext &c) { return c.duplicates() > 0; },
     u"ПОВТОР НОМЕРА ИСТОРИИ БОЛЕЗНИ ИЛИ НЕВЕРНЫЙ ПОРЯДКОВЫЙ НОМЕР КАРТЫ"},
    {u"2", [](RuleContext &c) { return c.n(u"DOKUMENT") > 0 && c.empty(u"FAMILY"); }, u"Не указана фамилия"},
    {u"3", [](RuleContext &c) { return c.n(u"DOKUMENT") > 0 && c.empty(u"NAME"); }, u"Не указано имя"},
    {u"4",
     [](RuleContext &c) { return c.n(u"DOKUMENT") > 0 && (c.date(u"DR") < FirstDate || c.date(u"DR") > c.in.today); },
     u"неверно указана дата рождения"},
    {u"5", [](RuleContext &c) { return c.n(u"DOKUMENT") > 0 && c.empty(u"RAION"); }, u"Не указан район"},
    {u"6", [](RuleContext &c) { return c.n(u"DOKUMENT") > 0 && c.empty(u"PUNCT"); }, u"Не указан населенный пункт"},
    {u"7", [](RuleContext &c) { return c.n(u"OPLAT") == 1 && c.empty(u"POLIS"); }, u"Не указана страховая организация"},
    {u"8", [](RuleContext &c) { return c.empty(u"SOCIUM"); }, u"Не указано социальное положение"},
    {u"9", [](RuleContext &c) { return c.n(u"OPLAT") < 1; }, u"Не указан вид оплаты"},
    {u"10", [](RuleContext &c) { return c.n(u"PROFILE") < 1; }, u"Не указан профиль коек"},
    {u"11", [](RuleContext &c) { return c.n(u"RW_RESULT") < 1; }, u"Не указано обследование на RW"},
    {u"12", [](RuleContext &c) { return c.n(u"AIDS_RESUL") < 1; }, u"Не указано обследование на AIDS"},
    {u"13", [](RuleContext &c) { return c.n(u"NOMIB") == 0; }, u"Не указан номер истории болезни"},
    {u"14", [](RuleContext &c) { return c.date(u"IN_STAC") > c.date(u"OUT_STAC"); },
     u"Дата выписки меньше даты поступления"},
    {u"15", [](RuleContext &c) { return c.date(u"OUT_STAC") > c.in.today; }, u"Неверно указана дата выписки"},
    {u"16", [](RuleContext &c) { return c.date(u"OUT_STAC") < FirstDate; }, u"Неверно указана дата выписки(смерти)"},
    {u"17", [](RuleContext &c) { return c.date(u"IN_STAC") < FirstDate; }, u"Неверно указана дата поступления"},
    {u"18", [](RuleContext &c) { return c.text(u"STAC_DIAG").size() < 3; }, u"Не указан диагноз стационара"},
    {u"19", [](RuleContext &c) { return c.n(u"TIP_STAC") == 1 && c.n(u"OTDELENIE") == 0; }, u"Не указано отделение"},
    {u"20", [](RuleContext &c) { return c.mesMissing(0, u"KOD_MES"); }, u"Несуществующий код МЭС"},
    {u"21", [](RuleContext &c) { return c.mesMismatch(0, u"KOD_MES", u"STAC_DIAG"); },
     u"Несоответствие кода МЭС и диагноза стационара"},
    {u"22", [](RuleContext &c) { return !c.empty(u"KOD_MES") && !mesFitsType(c.text(u"KOD_MES"), c.n(u"TIP_STAC")); },
     u"Несоответствие кода МЭС типу стационара"},
    {u"23", [](RuleContext &c) { return c.mesMissing(1, u"MES_ACC1"); }, u"Несуществующий код МЭС"},
    {u"24", [](RuleContext &c) { return c.mesMismatch(1, u"MES_ACC1", u"ACCOMP1"); },
     u"Сопутствующее заболевание №1: Несоответствие кода МЭС и диагноза стационара"},
    {u"25", [](RuleContext &c) { return c.mesMissing(2, u"MES_ACC2"); }, u"Несуществующий код МЭС"},
    {u"26", [](RuleContext &c) { return c.mesMismatch(2, u"MES_ACC2", u"ACCOMP2"); },
     u"Сопутствующее заболевание №2: Несоответствие кода МЭС и диагноза стационара"},
    {u"27", [](RuleContext &c) { return c.mesMissing(3, u"MES_ACC3"); }, u"Несуществующий код МЭС"},
    {u"28", [](RuleContext &c) { return c.mesMismatch(3, u"MES_ACC3", u"ACCOMP3"); },
     u"Сопутствующее заболевание №3: Несоответствие кода МЭС и диагноза стационара"},
    {u"29", [](RuleContext &c) { return c.n(u"RES_LECEN") == 0; }, u"Не указан результат лечения"},
    {u"30", [](RuleContext &c) { return c.n(u"ISHOD_LECE") == 0; }, u"Не указан исход лечения"},
    {u"31", [](RuleContext &c) { return c.age >= 1 && c.n(u"KATEGOR") == 12; }, AgeVsCategory},
    {u"32", [](RuleContext &c) { return c.age > 18 && c.n(u"KATEGOR") == 7; }, AgeVsCategory},
    {u"33", [](RuleContext &c) { return c.age > 0 && (c.age <= 14 || c.age >= 18) && c.n(u"KATEGOR") == 11; },
     AgeVsCategory},
    {u"34",
     [](RuleContext &c) {
         // The age > 0 test keeps an age of zero out of these rules. For example, a 17-year-old
         // with KATEGOR 4 is reported, while an 18-year-old is not.
         return c.age > 0 && c.age < 18 && isOneOf(c.n(u"KATEGOR"), {1, 2, 3, 4, 6, 8});
     },
     AgeVsCategory},
    {u"35", [](RuleContext &c) { return c.age > 0 && c.age < 16 && c.n(u"KATEGOR") == 10; }, AgeVsCategory},
    {u"36", [](RuleContext &c) { return c.age < 14 && c.n(u"KATEGOR") == 6; }, AgeVsCategory},
    {u"37", [](RuleContext &c) { return c.age > 0 && c.age < 50 && c.n(u"KATEGOR") == 3 && c.n(u"POL") == 1; },
     u"Мужчина не может быть вдовой УВОВ"},
    {u"38", [](RuleContext &c) { return c.age > 0 && c.age < 6 && c.text(u"SOCIUM") == u"05"; }, AgeVsSocium},
    {u"39", [](RuleContext &c) { return c.age > 18 && c.text(u"SOCIUM") == u"08"; }, AgeVsSocium},
    {u"40", [](RuleContext &c) { return c.age > 0 && c.age < 18 && c.text(u"SOCIUM") == u"00"; }, AgeVsSocium},
    {u"41a",
     [](RuleContext &c) {
         // Rules 38 to 40 compare SOCIUM as text such as "05", but these rules compare it as a
         // number.
         return !c.empty(u"SOCIUM") && c.age > 0 && c.age < 14 && isOneOf(c.n(u"SOCIUM"), {1, 2, 4, 6});
     },
     AgeVsSocium},
    {u"41b", [](RuleContext &c) { return !c.empty(u"SOCIUM") && c.age > 0 && c.age < 16 && c.n(u"SOCIUM") == 10; },
     AgeVsSocium},
    {u"41c",
     [](RuleContext &c) {
         return !c.empty(u"SOCIUM") && c.age > 0 && c.age < 18 && isOneOf(c.n(u"SOCIUM"), {3, 7, 9});
     },
     AgeVsSocium},
    {u"42", [](RuleContext &c) { return c.n(u"POL") == 1 && c.n(u"PROFILE") >= 38 && c.n(u"PROFILE") <= 41; },
     u"Мужчина не может лежать на ЖЕНСКИХ койках"},
    {u"43", [](RuleContext &c) { return c.age > 18 && c.n(u"PROFILE") >= 60 && c.n(u"PROFILE") <= 62; },
     u"Взрослые не могут лежать на педиатрических койках"},
    {u"44", [](RuleContext &c) { return c.text(u"STAC_DIAG").startsWith(u'S') && c.n(u"TRAVMA") == 0; },
     u"Не указан вид травмы"},
    {u"45a", [](RuleContext &c) { return c.text(u"ACCOMP1").size() > 2 && c.n(u"ACCOMP_L1") == 0; },
     u"Отсутствует код лечебных действий для сопутствующего забелевания №1"},
    {u"45b", [](RuleContext &c) { return c.text(u"ACCOMP2").size() > 2 && c.n(u"ACCOMP_L2") == 0; },
     u"Отсутствует код лечебных действий для сопутствующего забелевания №2"},
    {u"45c", [](RuleContext &c) { return c.text(u"ACCOMP3").size() > 2 && c.n(u"ACCOMP_L3") == 0; },
     u"Отсутствует код лечебных действий для сопутствующего забелевания №3"},
    {u"45d", [](RuleContext &c) { return c.in.careGroupShown && c.n(u"BL1_VOZR") < 14; },
     u"Не указан (неверно указан) возраст челека, которому выдан больничный по уходу"},
    {u"45e",
     [](RuleContext &c) {
         // The sheet's start goes through the same day-zero conversion, so an empty start matches
         // only an empty admission date.
         return !c.in.sheets.isEmpty() && orZero(firstSheet(c.in.sheets).start) != c.date(u"IN_STAC");
     },
     u"Дата начала первого МТЛ не совпадает с датой поступления"},
    {u"45f",
     [](RuleContext &c) { return !c.in.sheets.isEmpty() && orZero(lastSheet(c.in.sheets).end) != c.date(u"OUT_STAC"); },
     u"Дата завершения последнего МТЛ не совпадает с датой выписки"},
};

// Rules 46–47: applied whatever the card's state.
const Rule AlwaysRules[] = {
    {u"46",
     [](RuleContext &c) {
         // The absolute number of days between birth and admission, divided by 30.4375 and rounded
         // down, gives whole months. For example, 90 days gives 2.96, so 2, and the rule can hold;
         // 92 days gives 3.02, so 3, and it cannot. The rule also needs an empty NUMBER, OPLAT 1
         // and no representative region.
         const qint64 days = std::abs(c.date(u"DR").daysTo(c.date(u"IN_STAC")));
         return qint64(std::floor(double(days) / 30.4375)) < 3 && c.empty(u"NUMBER") && c.n(u"OPLAT") == 1 &&
                !c.in.representativeObl.has_value();
     },
     u"У ребенка в возрасте до 3 месяцев не заполнены данные о родителе"},
    {u"47",
     [](RuleContext &c) {
         // A missing or blank representative region never triggers the rule. The representative's
         // value is trimmed, but the stay's OBL is compared as stored.
         const QString obl = c.in.representativeObl.value_or(QString()).trimmed();
         return !obl.isEmpty() && obl != c.text(u"OBL");
     },
     u"Несовпадение области проживания ребенка и его представителя"},
};

// F_DOCS of the federal list for the program's own document kinds; kinds 1 and 3 are chosen by hand.
std::optional<int> federalDocumentKind(qint64 dokument)
{
    // Kinds 1 and 3, and any kind not listed here, give no value, so F_DOCS stays as stored. Kinds
    // 0, 4 and 5 all map to 18.
    switch (dokument) {
    case 0:
    case 4:
    case 5:
        return 18;
    case 6:
        return 3;
    case 7:
        return 4;
    case 8:
        return 5;
    case 9:
        return 7;
    case 10:
        return 10;
    case 11:
        return 11;
    case 12:
        return 12;
    case 13:
        return 13;
    case 14:
        return 17;
    default:
        return std::nullopt;
    }
}

int statusOfSocium(const QString &socium)
{
    // Codes are compared as two-character text. Any other value, including an empty one and "08",
    // gives 8. For example, "05" gives 4 and "10" gives 7.
    if (socium == u"01" || socium == u"02" || socium == u"03" || socium == u"04")
        return 5;
    if (socium == u"05" || socium == u"06" || socium == u"07")
        return 4;
    if (socium == u"09" || socium == u"11")
        return 6;
    if (socium == u"10" || socium == u"00")
        return 7;
    return 8;
}

} // namespace

QStringList CardCheckResult::lines() const
{
    // A finding can span several lines, as the policy end-date finding does. This joins all
    // findings into one list, keeping their order.
    QStringList all;
    for (const QStringList &finding : findings)
        all += finding;
    return all;
}

int CardCheck::admissionAge(const StayValues &stay)
{
    // An empty birth or admission date is passed to platform::Age as day zero.
    return platform::Age(orZero(stay.date(u"DR"_s)), orZero(stay.date(u"IN_STAC"_s)));
}

void CardCheck::applyRules(const CardCheckInput &input, bool fullSet, CardCheckResult &result)
{
    // The context is built on each call, so MES lookups are cached for a single check only.
    RuleContext context(input, m_references);
    if (fullSet) {
        for (const Rule &rule : FullRules) {
            if (rule.holds(context))
                result.findings.append({QString::fromUtf16(rule.message)});
        }
    }
    // AlwaysRules run in every state and after the full set, so their findings come last.
    for (const Rule &rule : AlwaysRules) {
        if (rule.holds(context))
            result.findings.append({QString::fromUtf16(rule.message)});
    }
}

void CardCheck::checkOutOfRegion(const CardCheckInput &input, CardCheckResult &result)
{
    const StayValues &stay = input.stay;
    // Only a stay with OPLAT 1, a POL_OBL different from the home territory, and a discharge no
    // earlier than this cutoff is checked. An empty discharge date reads as day zero, so that stay
    // is skipped.
    if (orZero(stay.date(u"OUT_STAC"_s)) < QDate(2009, 12, 1) || stay.text(u"POL_OBL"_s) == db::kHomeTerritory ||
        stay.integer(u"OPLAT"_s) != 1)
        return;

    // The corrections come first and stay even when the check then fails.
    StayValues card = stay;
    // The checks below read the copy, so they see any filled-in F_DOCS or F_STATUS.
    // result.corrections tells the caller what to write back.
    const qint64 dokument = stay.integer(u"DOKUMENT"_s);
    if (dokument != 1 && dokument != 3) {
        // A correction is recorded only when the mapped kind differs from the stored one.
        if (const auto kind = federalDocumentKind(dokument); kind && stay.integer(u"F_DOCS"_s) != *kind) {
            card.set(u"F_DOCS"_s, *kind);
            result.corrections.set(u"F_DOCS"_s, *kind);
        }
    }
    // A zero F_STATUS is always replaced from SOCIUM. For example, SOCIUM "02" gives status 5,
    // which then requires F_PLACEW.
    if (stay.integer(u"F_STATUS"_s) == 0) {
        const int status = statusOfSocium(stay.text(u"SOCIUM"_s));
        card.set(u"F_STATUS"_s, status);
        result.corrections.set(u"F_STATUS"_s, status);
    }

    const auto add = [&result](QStringList lines) { result.findings.append(std::move(lines)); };
    const qint64 docs = card.integer(u"F_DOCS"_s);
    const qint64 status = card.integer(u"F_STATUS"_s);
    if (card.integer(u"F_STREET"_s) == 0)
        add({u"У иногороднего больного не указан тип улицы"_s});
    if (card.integer(u"F_NPUNKT"_s) == 0)
        add({u"У иногороднего больного не указан тип населенного пункта"_s});
    // Citizenship is required only for federal document kinds 1, 2, 8, 14 and 15.
    if (card.isEmpty(u"F_OKSM"_s) && isOneOf(docs, {1, 2, 8, 14, 15}))
        add({u"У иногороднего больного не указано гражданство"_s});
    if (card.text(u"SOCIUM"_s) == u"08" && status == 0)
        add({u"У иногороднего больного не заполнен статус ребенка"_s});
    // dokument is the stored value, while docs is the corrected one. For DOKUMENT 1 or 3, docs is
    // never filled in here.
    if ((dokument == 1 || dokument == 3) && docs == 0)
        add({u"У иногороднего больного не указан тип паспорта"_s});
    const QDate begins = card.date(u"DATE_N"_s);
    const QDate ends = card.date(u"DATE_E"_s);
    // The two lines make up one finding, reported whenever DATE_E is empty or not a valid date.
    if (!ends.isValid())
        add({u"У иногороднего больного не указана дата окончания действия полиса"_s,
             u"     в случае бессрочного полиса датой окончания является \"31.12.9999\""_s});
    // This applies only when both dates are valid; equal dates also count as an error.
    if (begins.isValid() && ends.isValid() && ends <= begins)
        add({u"Дата начала действия полиса не может быть меньше или равной дате окончания действтия полиса"_s});
    if ((status == 4 || status == 5) && card.isEmpty(u"F_PLACEW"_s))
        add({u"У иногороднего больного не указано место работы/учёбы"_s});
    // Kind 18 is not checked against a template.
    if (docs != 18) {
        // A kind missing from f_docs.dbf has empty templates, which only an empty series and number fit.
        const DocumentTemplate templ = m_references.documentTemplate(int(docs)).value_or(DocumentTemplate{});
        if (!templ.matches(card.text(u"D_SERIA"_s), card.text(u"D_NOMBER"_s)))
            add(templ.mismatchMessage());
    }
}

CardCheckResult CardCheck::run(const CardCheckInput &input)
{
    CardCheckResult result;
    // Unreadable input is reported on its own, one finding per message. No rules run and no error
    // string is set.
    if (!input.unreadable.isEmpty()) {
        for (const QString &message : input.unreadable)
            result.findings.append({message});
        return result;
    }
    // Any state other than Browse gets the full rule set.
    applyRules(input, input.state != CardCheckInput::State::Browse, result);
    checkOutOfRegion(input, result);
    // The error string is read last, after every lookup of this check has been made.
    result.error = m_references.errorString();
    return result;
}

CardCheckResult CardCheck::outOfRegion(const CardCheckInput &input)
{
    CardCheckResult result;
    checkOutOfRegion(input, result);
    // The heading and a blank line are added only when there is something to report. Corrections
    // are returned either way.
    if (!result.findings.isEmpty())
        result.findings.prepend({u"Обнаружены ошибки заполнения иногородних больных:"_s, QString()});
    result.error = m_references.errorString();
    return result;
}

} // namespace staycard
