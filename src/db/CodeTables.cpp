/*
 * Holds the fixed code-to-text tables as function-local statics built on first use, and answers
 * lookups by letter, by field name or by code. Letter tables are searched linearly. The two
 * bit-set tables are returned directly and decoded with bitTexts(), which treats each item code as
 * a bit mask.
 */
#include "CodeTables.h"

using namespace Qt::StringLiterals;

namespace db {

namespace {

using Table = CodeTables::Table;

const QList<Table> &letterTables()
{
    // Table G lists only codes 2 and 3, so a stored 1 shows as noData().
    static const QList<Table> tables = {
        {u'A', {u"POL"_s, u"BL1_POL"_s}, {{1, u"Мужской"_s}, {2, u"Женский"_s}}},
        {u'B', {u"G_S"_s}, {{1, u"Городской"_s}, {2, u"Сельский"_s}}},
        {u'C',
         {u"OPLAT"_s},
         {{1, u"ОМС"_s}, {2, u"Бюджет"_s}, {3, u"Платные услуги"_s}, {4, u"ДМС"_s}, {5, u"Другое"_s}}},
        {u'D', {u"EMERGENCY"_s}, {{1, u"По экстренным показаниям"_s}, {2, u"В плановом порядке"_s}}},
        {u'E',
         {u"DISE_TIME"_s},
         {{1, u"В первые 6 час."_s}, {2, u"7-24 час."_s}, {3, u"позднее 24-х час."_s}}},
        {u'F', {u"FIRST"_s}, {{1, u"Впервые"_s}, {2, u"Повторно"_s}}},
        {u'G', {u"RW_RESULT"_s, u"AIDS_RESUL"_s}, {{2, u"Обследован"_s}, {3, u"Не обследован"_s}}},
        {u'H',
         {u"RES_LECEN"_s},
         {{1, u"Выздоровление"_s},
          {2, u"Улучшение"_s},
          {3, u"Без перемен"_s},
          {4, u"Ухудшение"_s},
          {5, u"Здоров"_s},
          {6, u"Смерть"_s}}},
        {u'I',
         {u"ISHOD_LECE"_s},
         {{1, u"Выписан"_s},
          {2, u"Выписан в дневной стационар"_s},
          {3, u"Выписан в круглосуточный стационар"_s},
          {4, u"Переведен в другой стационар"_s},
          {5, u"Уход (самовольный или с разрешения)"_s},
          {6, u"Переведен на амбулаторное лечение"_s},
          {7, u"Переведен в другое отделение"_s},
          {8, u"Продолжает лечение в отделении"_s}}},
        {u'J', {u"BL1_FIRST"_s}, {{1, u"Первичный"_s}, {2, u"Продолжение"_s}}},
    };
    // Returning a reference to the static keeps the pointers handed out by byLetter() and
    // byField() valid for the life of the program.
    return tables;
}

} // namespace

QString CodeTables::noData()
{
    return u"-нет данных-"_s;
}

// Letters A to J are unique in the list; a null character finds nothing, because only the bit
// sets, which are not in this list, carry one.
const Table *CodeTables::byLetter(QChar letter)
{
    for (const Table &t : letterTables())
        if (t.letter == letter)
            return &t;
    return nullptr;
}

const Table *CodeTables::byField(const QString &field)
{
    // The name is trimmed and matched ignoring case, so " pol " finds table A; POL and BL1_POL
    // both map to that same table.
    for (const Table &t : letterTables())
        if (t.fields.contains(field.trimmed(), Qt::CaseInsensitive))
            return &t;
    return nullptr;
}

QString CodeTables::text(const QString &field, int code)
{
    // An uncoded field and an unknown code both end in noData(), so the result does not tell them
    // apart.
    if (const Table *t = byField(field))
        for (const Item &item : t->items)
            if (item.code == code)
                return item.text;
    return noData();
}

const Table &CodeTables::intoxication()
{
    static const Table bits{{}, {u"INTOXICAT"_s}, {{1, u"Алкогольного"_s}, {2, u"Наркотического"_s}}};
    return bits;
}

const Table &CodeTables::carePurposes()
{
    static const Table bits{{},
                            {u"ACCOMP_L1"_s, u"ACCOMP_L2"_s, u"ACCOMP_L3"_s},
                            {{1, u"Диагностика"_s}, {2, u"Консультация"_s}, {4, u"Лечение"_s}}};
    return bits;
}

// For example, carePurposes() with value 5 (bits 1 and 4) gives {"Диагностика", "Лечение"}, and
// value 0 gives an empty list.
QStringList CodeTables::bitTexts(const Table &bits, int value)
{
    QStringList texts;
    for (const Item &item : bits.items)
        if (value & item.code)
            texts << item.text;
    return texts;
}

} // namespace db
