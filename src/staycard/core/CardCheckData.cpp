/*
 * Builds the card check's input either from the card the data module holds now or from every
 * stored stay of a directory. For the stored cards, the representative, sheet and leave-reason
 * tables are read first into hashes keyed by ID, and then STACION.DBF is walked once, joining each
 * selected stay to those hashes. Values that cannot be read do not stop the walk: their stored
 * text is kept and a message is collected for the card. A table that cannot be opened or read
 * stops everything with `error`.
 */
#include "CardCheckData.h"

#include "Codepage.h"
#include "DataSet.h"
#include "DbfTable.h"
#include "Field.h"
#include "FileNames.h"
#include "StayDates.h"
#include "TData.h"
#include "Table.h"
#include "XbaseErrorText.h"

#include <QFileInfo>
#include <QHash>

namespace staycard {

using namespace Qt::StringLiterals;

namespace {

// The RES_LECEN value for which the period is judged by DZ instead of OUT_STAC.
constexpr int DeathResult = 6;

// A record's values, each read with its check. A field that cannot be read keeps its stored text (so that a
// finding can show it) and is named in `unreadable`, with a message naming the table, the record and the field.
struct ReadRecord
{
    StayValues values;
    // Parallel to `unreadable`: entry i of both lists describes the same field, which lets the
    // sheet loop pick out the START and END messages by index.
    QStringList unreadableFields; // upper case
    QStringList unreadable;
};

// Every live record of a table in record order; false with `error` when the table cannot be read.
bool forEachRecord(const QString &directory, const QString &file, const std::function<void(const ReadRecord &)> &visit,
                   QString *error)
{
    xbase::DbfTable table;
    const QString path = xbase::FileNames::resolve(xbase::FileNames::join(directory, file));
    if (const auto opened = table.open(path, xbase::DbfOpenMode::ReadOnly); !opened) {
        *error = opened.errorString();
        return false;
    }
    const QString tableName = QFileInfo(path).fileName();
    // Record numbers run from 1 to recordCount; deleted records are skipped and do not reach
    // `visit`.
    for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
        const auto record = table.readRecord(recno);
        if (!record) {
            *error = record.errorString();
            return false;
        }
        const xbase::DbfRecord &r = record.value();
        if (r.isDeleted())
            continue;
        ReadRecord read;
        for (int i = 0; i < r.fieldCount(); ++i) {
            const xbase::DbfField &field = r.fields().at(i);
            const auto value = r.checkedValue(i);
            if (value) {
                read.values.set(field.name, value.value());
                continue;
            }
            // A failed check falls back to the raw bytes, trimmed and decoded, so the value still
            // shows in a finding.
            const QByteArray raw = r.rawValue(i);
            read.values.set(field.name, xbase::Codepage::decode(xbase::trimmedFieldBytes(raw)));
            read.unreadableFields.append(field.name.toUpper());
            read.unreadable.append(u"Таблица %1, запись %2: "_s.arg(tableName).arg(recno)
                                   + xbase::unreadableValueText(field, raw));
        }
        visit(read);
    }
    return true;
}

// A stay whose hospital type or period date cannot be read may belong to the selection: it is taken.
bool inSelection(const ReadRecord &read, const CardCheckData::Selection &selection)
{
    const StayValues &stay = read.values;
    auto unknown = [&](const QString &field) { return read.unreadableFields.contains(field); };
    // A type filter rejects a stay only when its TIP_STAC was readable and differs; an unreadable
    // type passes.
    if (selection.type && !unknown(u"TIP_STAC"_s) && stay.integer(u"TIP_STAC"_s) != *selection.type)
        return false;
    if (unknown(u"RES_LECEN"_s))
        return true;
    // For example, a stay with RES_LECEN 6 is placed in the period by DZ, and any other stay by
    // OUT_STAC.
    const QString dateField = stay.integer(u"RES_LECEN"_s) == DeathResult ? u"DZ"_s : u"OUT_STAC"_s;
    if (unknown(dateField))
        return true;
    const QDate date = stay.date(dateField);
    // Once a bound is set, a readable but empty or invalid date falls outside it; with both bounds
    // invalid, every such stay is taken.
    if (selection.from.isValid() && (!date.isValid() || date < selection.from))
        return false;
    if (selection.to.isValid() && (!date.isValid() || date > selection.to))
        return false;
    return true;
}

} // namespace

bool CardCheckData::careGroupShown(bool leaveIssued, const QString &reasonName)
{
    // The name is trimmed before the comparison, so padded text such as " по уходу " counts;
    // without an issued leave the result is always false.
    return leaveIssued && reasonName.trimmed() == u"по уходу";
}

CardCheckInput CardCheckData::fromCurrentStay(db::TData &data, CardCheckInput::State state, bool careGroupShown)
{
    CardCheckInput input;
    input.state = state;
    input.careGroupShown = careGroupShown;
    // Values come from the dataset's fields, so pending edits are included; with no active stay
    // the input keeps an empty stay.
    if (dataset::DataSet *stay = data.stacion(); stay && stay->isActive()) {
        for (const dataset::Field *field : stay->fields())
            input.stay.set(field->fieldName(), field->value());
    }
    // Only the current parents row is read, and only when it has at least one row; otherwise
    // `representativeObl` stays without a value.
    if (dataset::DataSet *parents = data.dataSet(u"Parents"_s); parents && parents->isActive() && !parents->isEmpty())
        input.representativeObl = parents->field(u"OBL"_s).asString();
    if (dataset::DataSet *sheets = data.dataSet(u"MTL"_s); sheets && sheets->isActive()) {
        // Read without moving the sheet grid's cursor.
        const int start = sheets->field(u"START"_s).index();
        const int end = sheets->field(u"END"_s).index();
        const int number = sheets->field(u"NOM_MTL"_s).index();
        // Rows are read through valueAt by index, in dataset order, which becomes the order of
        // `sheets`.
        for (int row = 0; row < sheets->recordCount(); ++row)
            input.sheets.append({sheets->valueAt(row, start).toDate(), sheets->valueAt(row, end).toDate(),
                                 sheets->valueAt(row, number).toInt()});
    }
    return input;
}

bool CardCheckData::forEachStoredCard(const QString &dataDir, const QString &spravDir, const Selection &selection,
                                      const std::function<void(const CardCheckInput &)> &visit, QString *error)
{
    // A detail row whose ID cannot be read belongs to no stay: it comes as a card of its own, holding only that.
    QList<CardCheckInput> strays;
    // A detail row with an unreadable ID is turned into a stray card holding only its messages;
    // its state stays the default.
    auto keyReadable = [&](const ReadRecord &r) {
        if (!r.unreadableFields.contains(u"ID"_s))
            return true;
        CardCheckInput stray;
        stray.unreadable = r.unreadable;
        strays.append(stray);
        return false;
    };
    QHash<qint64, QString> representativeObl;
    // The tables are read in a fixed order, and each read runs only if the one before succeeded,
    // so `error` holds the first failure.
    const bool parentsRead = forEachRecord(
        dataDir, u"parents.dbf"_s,
        [&](const ReadRecord &r) {
            if (!keyReadable(r))
                return;
            const qint64 id = r.values.integer(u"ID"_s);
            // When several parents rows share an ID, the first one in record order supplies OBL.
            if (!representativeObl.contains(id))
                representativeObl.insert(id, r.values.value(u"OBL"_s).toString());
        },
        error);
    QHash<qint64, QList<CardCheckInput::Sheet>> sheets;
    QHash<qint64, QStringList> unreadableSheets;
    const bool sheetsRead =
        parentsRead &&
        forEachRecord(
            dataDir, u"MTL.DBF"_s,
            [&](const ReadRecord &r) {
                if (!keyReadable(r))
                    return;
                const qint64 id = r.values.integer(u"ID"_s);
                sheets[id].append(
                    {r.values.date(u"START"_s), r.values.date(u"END"_s), int(r.values.integer(u"NOM_MTL"_s))});
                // From a sheet row, only the messages for START and END are carried into the
                // card's `unreadable`.
                for (qsizetype i = 0; i < r.unreadableFields.size(); ++i) {
                    if (r.unreadableFields[i] == u"START" || r.unreadableFields[i] == u"END")
                        unreadableSheets[id].append(r.unreadable[i]);
                }
            },
            error);
    QHash<qint64, QString> leaveReasons;
    const bool reasonsRead = sheetsRead && forEachRecord(
                                               spravDir, u"LST_BL.DBF"_s,
                                               [&](const ReadRecord &r) {
                                                   // Leave reasons are keyed by ID, so a later row with
                                                   // the same ID replaces an earlier one.
                                                   if (keyReadable(r))
                                                       leaveReasons.insert(r.values.integer(u"ID"_s),
                                                                           r.values.value(u"NAIM"_s).toString());
                                               },
                                               error);
    if (!reasonsRead)
        return false;
    // Strays are visited only after all three detail tables were read, and before any stay.
    for (const CardCheckInput &stray : std::as_const(strays))
        visit(stray);

    return forEachRecord(
        dataDir, u"STACION.DBF"_s,
        [&](const ReadRecord &r) {
            if (!inSelection(r, selection))
                return;
            CardCheckInput input;
            input.stay = r.values;
            input.unreadable = r.unreadable;
            // Checked as the window checks a stored card it saves.
            input.state = CardCheckInput::State::Edit;
            // Detail rows cannot be joined to a stay with an unreadable ID, so that card gets no
            // representative, no sheets and no sheet messages.
            if (!r.unreadableFields.contains(u"ID"_s)) {
                const qint64 id = input.stay.integer(u"ID"_s);
                if (const auto obl = representativeObl.constFind(id); obl != representativeObl.cend())
                    input.representativeObl = *obl;
                input.sheets = sheets.value(id);
                input.unreadable += unreadableSheets.value(id);
            }
            // The care group follows from BL1_START and from the name of the BL1_POVOD reason; an
            // unknown reason gives an empty name, so the care group is not shown.
            input.careGroupShown = careGroupShown(db::sickLeaveIssued(input.stay.date(u"BL1_START"_s)),
                                                  leaveReasons.value(input.stay.integer(u"BL1_POVOD"_s)));
            visit(input);
        },
        error);
}

} // namespace staycard
