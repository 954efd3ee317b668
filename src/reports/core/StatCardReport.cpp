/*
 * Reads the current stay, its death row and its operations from the data module's data sets and
 * turns them into the texts of a StatCard. StayReader reads every field by one rule: a missing
 * field, or a set that is inactive or empty, gives an empty text, zero or an invalid date. So a
 * missing row prints blanks and nothing fails. A date on or before 1 January 1900 counts as empty.
 * PrepareReport first posts any pending edit of the operations, then builds the title rows, the
 * operation lines and the closing rows in the order they are printed.
 */
#include "StatCardReport.h"

#include "BedDays.h"
#include "CodeTables.h"
#include "TData.h"

#include "DataSet.h"
#include "Field.h"
#include "Table.h"

using namespace Qt::Literals::StringLiterals;

namespace reports {

namespace {

// A blank date field reads as this date; dateText prints nothing for it or for any earlier date.
const QDate kNoDate(1900, 1, 1);

QString dateText(const QDate &date)
{
    return date.isValid() && date > kNoDate ? date.toString(u"dd.MM.yyyy"_s) : QString();
}

// The printed text of a coded field; a code without an item prints nothing.
QString codeText(const QString &field, int code)
{
    // `noData` is the text the code tables give for a code without an item, and it becomes an
    // empty string here.
    const QString text = db::CodeTables::text(field, code);
    return text == db::CodeTables::noData() ? QString() : text;
}

class StayReader
{
public:
    explicit StayReader(const dataset::DataSet &set) : m_set(set) {}

    QString text(const QString &name) const { return raw(name).trimmed(); }
    QString raw(const QString &name) const
    {
        const dataset::Field *f = m_set.findField(name);
        return f && m_set.isActive() && !m_set.isEmpty() ? f->asString() : QString();
    }
    int integer(const QString &name) const
    {
        const dataset::Field *f = m_set.findField(name);
        return f && m_set.isActive() && !m_set.isEmpty() ? f->asInteger() : 0;
    }
    QDate date(const QString &name) const
    {
        const dataset::Field *f = m_set.findField(name);
        return f && m_set.isActive() && !m_set.isEmpty() ? f->asDate() : QDate();
    }
    // A date with its time: "dd.mm.yyyy г.  " and, when a time was entered, "hh:mm час.".
    QString dateAndTime(const QString &dateField, const QString &timeField) const
    {
        // The date part and its " г." suffix always appear, even when the date is blank.
        QString result = dateText(date(dateField)) + u" г.  "_s;
        const QString time = text(timeField);
        // A time of two characters or fewer after trimming counts as not entered. The empty mask "
        // :  " trims to ":" and is left out, while "08:30" adds "08:30 час." after the date.
        if (time.size() > 2)
            result += time + u" час."_s;
        return result;
    }

private:
    const dataset::DataSet &m_set;
};

} // namespace

QString StatCardReport::addressText(const Address &a)
{
    QString result = a.region.trimmed() + u","_s;
    const QString raion = a.raion.trimmed();
    // A district starting with "г." in either case is a town and prints alone. Otherwise the
    // district word and the settlement follow it. For example, region "A", district "B",
    // settlement "C", street "D" and house "5" give "A, B район,  C, ул.D д.5".
    if (raion.startsWith(u"г.") || raion.startsWith(u"Г."))
        result += u" "_s + raion + u","_s;
    else
        result += u" "_s + raion + u" район, "_s + u" "_s + a.punct.trimmed() + u","_s;
    const struct
    {
        const char16_t *prefix;
        QString value;
    } parts[] = {{u" ул.", a.street}, {u" д.", a.house}, {u" корпус ", a.building}, {u" кв.", a.flat}};
    for (const auto &part : parts)
        if (!part.value.trimmed().isEmpty())
            result += QString::fromUtf16(part.prefix) + part.value.trimmed();
    return result;
}

QString StatCardReport::operationDate(const QDate &date, const QString &time)
{
    // A time was entered when the field reads above the empty mask "  :  ".
    if (time > u"  :  ")
        return dateText(date) + u" г. "_s + time + u"  ч."_s;
    // With no time, a real date prints alone; with neither, the column stays empty.
    if (date.isValid() && date > kNoDate)
        return dateText(date) + u" г."_s;
    return {};
}

std::optional<StatCard> StatCardReport::PrepareReport(db::TData &data, QString *error)
{
    dataset::DataSet *operations = data.dataSet(u"Operat"_s);
    // An operation row that is still being edited is posted first so that the card includes it. If
    // posting fails, no card is made and the data set's message is passed back.
    if (operations->isActive() && operations->isEditing() && !operations->post()) {
        if (error)
            *error = operations->errorString();
        return std::nullopt;
    }
    if (operations->isActive())
        operations->flushBuffers();

    const StayReader stay(*data.stacion());
    const StayReader death(*data.dataSet(u"Death"_s));
    // Code → "code  ICD-10 text", as the card's diagnosis labels show it.
    const auto diagnosis = [&data](const QString &code) {
        const QString trimmed = code.trimmed();
        // For example, " k35.8 " gives "K35.8", two blanks, and the text that MKB_Find returns for
        // "k35.8"; the lookup gets the code trimmed but not upper-cased.
        return trimmed.toUpper() + u"  "_s + data.MKB_Find(trimmed);
    };
    const auto minorDiagnosis = [&diagnosis](const QString &code) {
        // Codes shorter than three characters after trimming give an empty text, which still takes
        // a line of its own under its caption.
        return code.trimmed().size() < 3 ? QString() : diagnosis(code);
    };

    StatCard card;
    card.institution = data.institutionName();

    // Without a start date, the period prints as two underscore blanks. With one, it prints as
    // "start по end", then "выдан" and the reason.
    const QString sickLeave =
        stay.date(u"BL1_START"_s) > kNoDate
            ? dateText(stay.date(u"BL1_START"_s)) + u" по "_s + dateText(stay.date(u"BL1_END"_s)) + u"   выдан "_s +
                  stay.text(u"bl1_povod_lst"_s)
            : u"_______________ по _______________"_s;
    const bool emergency = stay.integer(u"EMERGENCY"_s) == 1;
    // Counts the days of the stay from the discharge and admission times and dates, the stay type,
    // the hospital type and the holidays; wholeDays turns the result into the number printed.
    const qint64 days = db::Day_Kalc(stay.text(u"OUT_STAC_T"_s), stay.text(u"IN_STAC_T"_s), stay.date(u"OUT_STAC"_s),
                                     stay.date(u"IN_STAC"_s), 1, stay.integer(u"TIP_STAC"_s), data.hospitalType(),
                                     data.holidays());
    const Address address{stay.text(u"obl_lst"_s), stay.text(u"RAION"_s),  stay.text(u"PUNCT"_s),
                          stay.text(u"STRIT"_s),   stay.text(u"HOUSE"_s),  stay.text(u"COURP"_s),
                          stay.text(u"FLAT"_s)};
    const QStringList name{stay.text(u"FAMILY"_s), stay.text(u"NAME"_s), stay.text(u"FATHER"_s)};

    using Item = StatCard::Item;
    // Each inner brace is one printed line, and the items inside it share that line.
    card.title = {
        {Item{u"Фамилия, имя, отчество:"_s, name.join(u' '), {}}},
        {Item{u"Пол: "_s, stay.integer(u"POL"_s) == 1 ? u"мужской"_s : u"женский"_s, {}},
         Item{u"Дата рождения: "_s, dateText(stay.date(u"DR"_s)), {}},
         Item{u"Житель: "_s, stay.integer(u"G_S"_s) == 1 ? u"городской"_s : u"сельский"_s, {}}},
        {Item{u"Проживает постоянно: "_s, addressText(address), {}}},
        {Item{u"Кем направлен больной: "_s, stay.text(u"napravlen_lst"_s), {}}},
        {Item{u"Отделение: "_s, stay.text(u"otdelenie_lst"_s), {}},
         Item{u"Профиль коек: "_s, stay.text(u"profile_lst"_s), {}}},
        {Item{u"Доставлен в стационар по экстренным показаниям: "_s, emergency ? u"да"_s : u"нет"_s, {}}},
        {Item{u"Через сколько часов после заболевания (получения травмы): "_s,
              emergency ? codeText(u"DISE_TIME"_s, stay.integer(u"DISE_TIME"_s)) : QString(), {}}},
        {Item{u"Дата поступления в стационар: "_s, stay.dateAndTime(u"IN_STAC"_s, u"IN_STAC_T"_s), {}}},
        {Item{u"Больничный лист с "_s, sickLeave, {}}},
        {Item{u"Исход заболевания: "_s, codeText(u"RES_LECEN"_s, stay.integer(u"RES_LECEN"_s)), {}}},
        {Item{u"Дата выписки, смерти"_s, stay.dateAndTime(u"OUT_STAC"_s, u"OUT_STAC_T"_s), {}},
         Item{u"Проведено дней "_s, QString::number(db::wholeDays(days)), {}}},
        {Item{u"Диагноз направившего учреждения: "_s, diagnosis(stay.text(u"NAPR_DIAG"_s)), {}}},
        {Item{u"Госпитализирован в данном году по поводу данного заболевания  "_s,
              stay.integer(u"FIRST"_s) == 1 ? u"впервые"_s : u"повторно"_s, {}}},
        {Item{u"Исход лечения: "_s, codeText(u"ISHOD_LECE"_s, stay.integer(u"ISHOD_LECE"_s)), {}}},
        {Item{u"Основной диагноз: "_s, diagnosis(stay.text(u"STAC_DIAG"_s)), {}}},
        {Item{u"Осложнения:"_s,
              {},
              {minorDiagnosis(stay.text(u"COMP1"_s)), minorDiagnosis(stay.text(u"COMP2"_s)),
               minorDiagnosis(stay.text(u"COMP3"_s))}}},
        {Item{u"В случае смерти (указать причину):"_s, {}, {}}},
        {Item{u"Непосредственная причина смерти (заболевание или осложнение основного заболевания)"_s,
              {},
              {minorDiagnosis(death.text(u"DEATH"_s))}}},
        {Item{u"Забелевание, вызвавшее или обусловившее непосредственную причину смерти:"_s,
              {},
              {minorDiagnosis(death.text(u"DISEASE"_s))}}},
        {Item{u"Основное заболевание"_s, {}, {minorDiagnosis(death.text(u"OSN_DISEAS"_s))}}},
    };

    // Only an open set that has rows adds operation lines; otherwise the card's table holds only
    // its titles.
    if (operations->isActive() && !operations->isEmpty()) {
        // The operations' grid on the card follows the same rows: it must find its row again, unrepainted meanwhile.
        const dataset::Bookmark current = operations->bookmark();
        operations->disableControls();
        for (bool more = operations->first(); more; more = operations->next()) {
            const StayReader operation(*operations);
            // The time is passed raw because operationDate compares it untrimmed with the empty
            // mask. By text, "10:15" sorts after "  :  " because a digit sorts after a blank, so
            // it prints as "dd.MM.yyyy г. 10:15  ч.".
            card.operations.append({operationDate(operation.date(u"DATA_OPER"_s), operation.raw(u"TIME_OPER"_s)),
                                    operation.text(u"textOper"_s), operation.text(u"textComplic"_s)});
        }
        operations->gotoBookmark(current);
        operations->enableControls();
    }

    // The doctor's name is printed between slashes after the signature blank.
    const QString doctor = stay.text(u"FIO"_s);
    card.closing = {
        {Item{u"Обследован на RW  "_s, {}, {}},
         Item{u"Результат  "_s, codeText(u"RW_RESULT"_s, stay.integer(u"RW_RESULT"_s)), {}}},
        {Item{u"Инвалид Отечественной войны:  "_s, stay.integer(u"KATEGOR"_s) == 1 ? u"Да"_s : u"Нет"_s, {}}},
        {Item{u"Подпись  ___________________"_s, u"/"_s + doctor + u"/"_s, {}}},
    };
    return card;
}

} // namespace reports
