/*
 * Writes the stay card's fields and rows through the dataset API: the identification stamp,
 * intermediate-card copies, co-morbidity actions, the insurer, the death row, department filters
 * and the numbering of the sheets (MTL). Most helpers return false on failure and take the error
 * text from the dataset that refused, through `failed`. Helpers that write a record first put it
 * into edit through `editing`, unless it is already in edit. The intermediate card takes two calls
 * in order: `keepIntermediateCopy` stores the current stay in a memory table, and
 * `appendIntermediateCard` then appends a new stay from that copy.
 */
#include "CardEdits.h"

#include "HomeTerritory.h"
#include "IdentificationStamp.h"

#include "DataSet.h"
#include "Field.h"
#include "MemTable.h"
#include "TData.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace staycard {

namespace {

bool failed(const dataset::DataSet &set, QString *error)
{
    if (error)
        *error = set.errorString();
    return false;
}

bool editing(dataset::DataSet &set, QString *error)
{
    // Calls edit() only when the set is not already editing; if edit() fails, the set's error is
    // reported.
    return set.isEditing() || set.edit() || failed(set, error);
}

// A new sheet of the stay, numbered after the largest given, so that one removed from the middle never leaves
// two alike.
bool appendSheet(dataset::DataSet &sheets, const dataset::DataSet &stay, int kind, QString *error)
{
    // For example, sheets numbered 1, 2 and 4 give the new one 5; with 9 already present the next
    // would be 10 and is refused.
    const int number = lastSheetNumber(sheets) + 1;
    if (number > kLastSheetNumber) {
        if (error)
            *error =
                u"Последний медико-технологический лист карты имеет номер %1: листа с большим номером быть не может."_s
                    .arg(kLastSheetNumber);
        return false;
    }
    if (!sheets.append())
        return failed(sheets, error);
    sheets.field(u"ID"_s).setValue(stay.field(u"ID"_s).value());
    sheets.field(u"NOM_MTL"_s).setAsInteger(number);
    // A care sheet gets no VIDMTL value here; every other kind has it written.
    if (kind != kSheetCare)
        sheets.field(u"VIDMTL"_s).setAsInteger(kind);
    return true;
}

} // namespace

bool clearOutdatedStamp(dataset::DataSet &stay, QString *error)
{
    const QString id = db::stayIdText(stay.field(u"ID"_s).asFloat());
    const QString mcod = stay.field(u"MCOD"_s).asString().trimmed();
    const QString polis = stay.field(u"POLIS"_s).asString().trimmed();
    const QString stored = stay.field(u"HASH"_s).asString().trimmed();
    // The stamp is kept when it is empty, when it matches ID, MCOD and POLIS, when it matches ID
    // and MCOD with an empty POLIS, or when OBL is the home territory.
    if (stored.isEmpty() || db::identificationStamp(id, mcod, polis) == stored ||
        db::identificationStamp(id, mcod, {}) == stored ||
        stay.field(u"OBL"_s).asString().trimmed() == db::kHomeTerritory)
        return true;
    return editing(stay, error) && (stay.field(u"HASH"_s).setAsString({}) || failed(stay, error));
}

bool copyByName(const dataset::DataSet &from, dataset::DataSet &to, QString *error)
{
    for (const dataset::Field *source : from.fields()) {
        if (source->kind() != dataset::FieldKind::Data)
            continue;
        dataset::Field *target = to.findField(source->fieldName());
        if (target && !target->setValue(source->value())) {
            if (error)
                *error = to.errorString().isEmpty() ? QString() : u"%1: %2"_s.arg(source->fieldName(), to.errorString());
            return false;
        }
    }
    return true;
}

bool keepIntermediateCopy(const dataset::DataSet &stay, dataset::MemTable &copy, const QDate &today,
                          QString *error)
{
    // Laid out as the stay table was opened: a table upgraded from an older layout orders its fields its own way.
    QList<dataset::FieldDef> fields;
    for (const dataset::Field *field : stay.fields())
        if (field->kind() == dataset::FieldKind::Data)
            fields << field->def();
    copy.setFieldDefs(fields);
    if (!copy.open() || !copy.append())
        return failed(copy, error);
    const bool kept = copyByName(stay, copy, error) &&
                      ((copy.field(u"DZ"_s).setAsDate(today) && copy.post()) || failed(copy, error));
    if (!kept)
        copy.cancel();
    return kept;
}

bool appendIntermediateCard(dataset::DataSet &stay, const dataset::DataSet &copy, QString *error)
{
    if (!stay.append())
        return failed(stay, error);
    // OUT_STAC is cleared after the copy, so the new card starts with no discharge date.
    const bool filled = copyByName(copy, stay, error) && (stay.field(u"OUT_STAC"_s).clear() || failed(stay, error));
    if (!filled)
        stay.cancel();
    return filled;
}

bool coMorbidityCodeEntered(const QString &code)
{
    // Only non-space characters are counted: "A1 " has 2 and is not entered; "A01" has 3 and is.
    return std::count_if(code.cbegin(), code.cend(), [](QChar c) { return c != u' '; }) >= 3;
}

void clearCoMorbidityActions(dataset::DataSet &stay, int number)
{
    dataset::Field &actions = stay.field(u"ACCOMP_L%1"_s.arg(number));
    // Nothing is written unless the stay is already in edit and the value is not zero already.
    if (stay.isEditing() && actions.asInteger() != 0)
        actions.setAsInteger(0);
}

bool clearInsurer(dataset::DataSet &stay, QString *error)
{
    return editing(stay, error) && (stay.field(u"POLIS"_s).clear() || failed(stay, error));
}

bool removeDeathRow(dataset::DataSet &death, QString *error)
{
    // The row is left alone (true) when the set is closed or empty, or when the trimmed OSN_DISEAS
    // holds two characters or fewer.
    if (!death.isActive() || death.isEmpty() || death.field(u"OSN_DISEAS"_s).asString().trimmed().size() <= 2)
        return true;
    return death.deleteRecord() || failed(death, error);
}

void departmentChosen(db::TData &data, dataset::DataSet &row)
{
    data.FiltrOtdel(row);
    dataset::MemTable *chosen = data.memTable(u"MemKoika"_s);
    // If MemKoika cannot be opened, the chosen key is not cleared and no error is reported.
    if (!chosen->isActive() && !chosen->open())
        return;
    // MemKoika is used as a single-row table: a row is appended when it is empty, otherwise the
    // current row is edited.
    if (chosen->isEmpty() ? chosen->append() : chosen->edit()) {
        chosen->field(u"id_koika"_s).setAsString({});
        chosen->post();
    }
}

void profileListOfDepartment(db::TData &data, const dataset::DataSet &row, bool open)
{
    // This applies only when hospitalType is 1; any other type leaves the profile list as it is.
    if (data.hospitalType() != 1)
        return;
    dataset::DataSet *settings = data.dataSet(u"Nastr"_s);
    if (open) {
        const QVariant department = row.field(u"OTDELENIE"_s).value();
        if (settings->isActive())
            settings->setRange({department}, {department});
        return;
    }
    // Closing lifts the Nastr range and also turns off the Koika filter.
    if (settings->isActive())
        settings->cancelRange();
    data.dataSet(u"Koika"_s)->setFiltered(false);
}

int lastSheetNumber(dataset::DataSet &sheets)
{
    const int column = sheets.field(u"NOM_MTL"_s).index();
    int largest = 0;
    for (int row = 0; row < sheets.recordCount(); ++row)
        largest = std::max(largest, sheets.valueAt(row, column).toInt());
    return largest;
}

int lastSheetRow(dataset::DataSet &sheets)
{
    const int column = sheets.field(u"NOM_MTL"_s).index();
    int last = -1;
    for (int row = 0; row < sheets.recordCount(); ++row)
        if (last < 0 || sheets.valueAt(row, column).toInt() > sheets.valueAt(last, column).toInt())
            last = row;
    return last;
}

bool appendCareSheet(dataset::DataSet &sheets, const dataset::DataSet &stay, QString *error)
{
    QVariant start = stay.field(u"IN_STAC"_s).value();
    // The start is read before appendSheet, while the last row is still an existing sheet.
    if (const int last = lastSheetRow(sheets); last >= 0)
        start = sheets.valueAt(last, sheets.field(u"END"_s).index());
    if (!appendSheet(sheets, stay, kSheetCare, error))
        return false;
    sheets.field(u"START"_s).setValue(start);
    return true;
}

bool appendServiceSheet(dataset::DataSet &sheets, const dataset::DataSet &stay, QString *error)
{
    if (!appendSheet(sheets, stay, kSheetService, error))
        return false;
    for (const auto &[from, to] : {std::pair{u"IN_STAC"_s, u"START"_s}, std::pair{u"OUT_STAC"_s, u"END"_s}})
        if (!stay.field(from).isNull())
            sheets.field(to).setValue(stay.field(from).value());
    return true;
}

} // namespace staycard
