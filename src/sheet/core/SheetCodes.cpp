/*
 * Maps coded sheet fields to their ranges and display texts, and turns typed text or a single
 * keystroke back into a code. Lookups go through one static table keyed by upper-case field name,
 * so field names match in any case. INTENSIV is kept out of the table: when intensiveMark is set
 * it behaves as a 0/1 "нет"/"да" mark, and otherwise it is a plain number. actionsText names the
 * set bits of an actions flag.
 */
#include "SheetCodes.h"

#include "CodeTables.h"

#include <QHash>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace sheet {

namespace {

struct CodedField
{
    CodeRange range;
    QStringList texts; // the text of code low + i
};

const QHash<QString, CodedField> &codedFields()
{
    // Built once, on the first call, and shared by every lookup after that.
    static const QHash<QString, CodedField> fields = {
        {u"KURACIA"_s, {{1, 3}, {u"легкая"_s, u"ср. тяжести"_s, u"тяжелая"_s}}},
        {u"STAN_OBSL"_s, {{1, 4}, {u"весь объем"_s, u"частичный объем"_s, u"обслед. не выполн."_s, u"перевыполнен"_s}}},
        {u"STAN_LECEN"_s, {{1, 4}, {u"весь объем"_s, u"частичный объем"_s, u"леч.не проведено"_s, u"перевыполнен"_s}}},
        {u"KACH_MES"_s, {{1, 2}, {u"достигнуты"_s, u"не достиг."_s}}},
        {u"RES_LECHEN"_s,
         {{1, 6}, {u"выздоровление"_s, u"улучшение"_s, u"без перемен"_s, u"ухудшение"_s, u"здоров"_s, u"смерть"_s}}},
        // Eight outcomes are shown and keyed, so eight are accepted as text too.
        {u"ISHOD_LECE"_s,
         {{1, 8},
          {u"выписан"_s, u"выписан в дневной стационар"_s, u"выписан в круглосуточный стационар"_s,
           u"переведен в другой стационар"_s, u"уход (самовольный или с разрешения)"_s,
           u"переведен на амбулаторное лечение"_s, u"переведен в другое отделение"_s,
           u"продолжает лечение в стационаре"_s}}},
        {u"EXTREN"_s, {{0, 1}, {u"нет"_s, u"да"_s}}},
        {u"INTERRUPT"_s, {{0, 1}, {u"нет"_s, u"да"_s}}},
    };
    return fields;
}

const CodedField *coded(const QString &field)
{
    const auto &fields = codedFields();
    // Upper-cased first, so "kuracia" finds the KURACIA entry.
    const auto it = fields.constFind(field.toUpper());
    return it == fields.cend() ? nullptr : &it.value();
}

bool isIntensive(const QString &field)
{
    return field.compare(u"INTENSIV"_s, Qt::CaseInsensitive) == 0;
}

} // namespace

bool intensiveIsMark(const QDate &discharge)
{
    // A stay not yet discharged is counted in days, as every stay is now.
    return discharge.isValid() && discharge < kIntensiveDaysFrom;
}

std::optional<CodeRange> codeRange(const QString &field)
{
    if (const CodedField *c = coded(field))
        return c->range;
    return std::nullopt;
}

QString codeText(const QString &field, std::optional<int> value, bool intensiveMark)
{
    // Counted in days, the value is shown as its number, or as empty when absent; as a mark, 0 is
    // "нет", 1 is "да" and anything else is noData.
    if (isIntensive(field)) {
        if (!intensiveMark)
            return value ? QString::number(*value) : QString();
        const int code = value.value_or(0);
        return code == 0 ? u"нет"_s : code == 1 ? u"да"_s : db::CodeTables::noData();
    }
    const CodedField *c = coded(field);
    const int code = value.value_or(0);
    // A missing value counts as 0, so it shows noData for the fields that start at 1 and "нет" for
    // EXTREN and INTERRUPT. For example, KURACIA 2 shows texts[1], "ср. тяжести".
    if (!c || code < c->range.low || code > c->range.high)
        return db::CodeTables::noData();
    return c->texts.at(code - c->range.low);
}

std::optional<int> codeFromText(const QString &field, const QString &text, QString *message)
{
    // A blank text clears the value without setting a message.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    const auto range = codeRange(field);
    // A field with no table range takes any integer; text that is not a number is dropped without
    // a message.
    if (!range)
        return ok ? std::optional<int>(code) : std::nullopt;
    // For example, KACH_MES typed as "5" fails and the message gives the bounds 1 and 2.
    if (!ok || code < range->low || code > range->high) {
        if (message)
            *message = u"Выход за границы допустимых значений\n\rДопустимые значения от %1 до %2!!"_s.arg(range->low)
                           .arg(range->high);
        return std::nullopt;
    }
    return code;
}

std::optional<int> codeFromKey(const QString &field, QChar key, bool intensiveMark)
{
    // Only a single digit is accepted, so every tabled range fits within 0 to 9. INTENSIV has no
    // range of its own and takes keys only when it is a mark.
    if (!key.isDigit())
        return std::nullopt;
    const int digit = key.digitValue();
    std::optional<CodeRange> range = codeRange(field);
    if (isIntensive(field) && intensiveMark)
        range = CodeRange{0, 1};
    if (!range || digit < range->low || digit > range->high)
        return std::nullopt;
    return digit;
}

QString actionsText(int flags)
{
    QStringList names;
    // For example, flags 5 gives "Консультация, Диагностика"; bits above 4 are ignored.
    const std::pair<int, QString> bits[] = {{1, u"Консультация"_s}, {2, u"Лечение"_s}, {4, u"Диагностика"_s}};
    for (const auto &[bit, name] : bits)
        if (flags & bit)
            names << name;
    return names.join(u", "_s);
}

} // namespace sheet
