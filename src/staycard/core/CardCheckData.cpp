#include "CardCheckData.h"

#include "DataSet.h"
#include "DbfTable.h"
#include "Field.h"
#include "FileNames.h"
#include "TData.h"
#include "Table.h"

#include <QHash>

#include <cmath>

namespace staycard {

using namespace Qt::StringLiterals;

namespace {

constexpr int DeathResult = 6;

qint64 idOf(const QVariant &value)
{
    return qint64(std::llround(value.toDouble()));
}

// Every live record of a table in record order; false with `error` when the table cannot be read.
bool forEachRecord(const QString &directory, const QString &file,
                   const std::function<void(const xbase::DbfRecord &)> &visit, QString *error)
{
    xbase::DbfTable table;
    const QString path = xbase::FileNames::resolve(xbase::FileNames::join(directory, file));
    if (const auto opened = table.open(path, xbase::DbfOpenMode::ReadOnly); !opened) {
        *error = opened.errorString();
        return false;
    }
    for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
        const auto record = table.readRecord(recno);
        if (!record) {
            *error = record.errorString();
            return false;
        }
        if (!record.value().isDeleted())
            visit(record.value());
    }
    return true;
}

bool inSelection(const StayValues &stay, const CardCheckData::Selection &selection)
{
    if (selection.type && stay.integer(u"TIP_STAC"_s) != *selection.type)
        return false;
    const QDate date = stay.date(stay.integer(u"RES_LECEN"_s) == DeathResult ? u"DZ"_s : u"OUT_STAC"_s);
    if (selection.from.isValid() && (!date.isValid() || date < selection.from))
        return false;
    if (selection.to.isValid() && (!date.isValid() || date > selection.to))
        return false;
    return true;
}

} // namespace

bool CardCheckData::careGroupShown(bool leaveIssued, const QString &reasonName)
{
    return leaveIssued && reasonName.trimmed() == u"по уходу";
}

CardCheckInput CardCheckData::fromCurrentStay(db::TData &data, CardCheckInput::State state, bool careGroupShown)
{
    CardCheckInput input;
    input.state = state;
    input.careGroupShown = careGroupShown;
    if (dataset::DataSet *stay = data.stacion(); stay && stay->isActive()) {
        for (const dataset::Field *field : stay->fields())
            input.stay.set(field->fieldName(), field->value());
    }
    if (dataset::DataSet *parents = data.dataSet(u"Parents"_s); parents && parents->isActive() && !parents->isEmpty())
        input.representativeObl = parents->field(u"OBL"_s).asString();
    if (dataset::DataSet *sheets = data.dataSet(u"MTL"_s); sheets && sheets->isActive()) {
        // Read without moving the sheet grid's cursor.
        const int start = sheets->field(u"START"_s).index();
        const int end = sheets->field(u"END"_s).index();
        for (int row = 0; row < sheets->recordCount(); ++row)
            input.sheets.append({sheets->valueAt(row, start).toDate(), sheets->valueAt(row, end).toDate()});
    }
    return input;
}

bool CardCheckData::forEachStoredCard(const QString &dataDir, const QString &spravDir, const Selection &selection,
                                      const std::function<void(const CardCheckInput &)> &visit, QString *error)
{
    QHash<qint64, QString> representativeObl;
    const bool parentsRead = forEachRecord(
        dataDir, u"parents.dbf"_s,
        [&](const xbase::DbfRecord &r) {
            const qint64 id = idOf(r.value(u"ID"));
            if (!representativeObl.contains(id))
                representativeObl.insert(id, r.value(u"OBL").toString());
        },
        error);
    QHash<qint64, QList<CardCheckInput::Sheet>> sheets;
    const bool sheetsRead =
        parentsRead &&
        forEachRecord(
            dataDir, u"MTL.DBF"_s,
            [&](const xbase::DbfRecord &r) {
                sheets[idOf(r.value(u"ID"))].append({r.value(u"START").toDate(), r.value(u"END").toDate()});
            },
            error);
    QHash<qint64, QString> leaveReasons;
    const bool reasonsRead =
        sheetsRead &&
        forEachRecord(
            spravDir, u"LST_BL.DBF"_s,
            [&](const xbase::DbfRecord &r) { leaveReasons.insert(idOf(r.value(u"ID")), r.value(u"NAIM").toString()); },
            error);
    if (!reasonsRead)
        return false;

    return forEachRecord(
        dataDir, u"STACION.DBF"_s,
        [&](const xbase::DbfRecord &r) {
            CardCheckInput input;
            for (int i = 0; i < r.fieldCount(); ++i)
                input.stay.set(r.fields().at(i).name, r.value(i));
            if (!inSelection(input.stay, selection))
                return;
            // Checked as the window checks a stored card it saves.
            input.state = CardCheckInput::State::Edit;
            const qint64 id = input.stay.integer(u"ID"_s);
            if (const auto obl = representativeObl.constFind(id); obl != representativeObl.cend())
                input.representativeObl = *obl;
            input.sheets = sheets.value(id);
            input.careGroupShown = careGroupShown(input.stay.date(u"BL1_START"_s).isValid(),
                                                  leaveReasons.value(input.stay.integer(u"BL1_POVOD"_s)));
            visit(input);
        },
        error);
}

} // namespace staycard
