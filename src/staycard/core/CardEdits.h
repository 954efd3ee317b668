#pragma once

#include <QDate>
#include <QString>

namespace dataset {
class DataSet;
class MemTable;
} // namespace dataset

namespace db {
class TData;
}

namespace staycard {

// The rules of the stay card that write fields or rows. The window calls them; so can anything without a
// screen. Each returns false with `error` when the data refused (an empty error: a record rule has said why).

// Kinds of sheet (MTL.VIDMTL).
constexpr int kSheetCare = 0;
constexpr int kSheetService = 1;

// On save: a stamp of the identification exchange holds only while ID, MCOD and POLIS are as they were, and
// residents of the home territory keep theirs; an outdated one is emptied (the stay is put into edit).
bool clearOutdatedStamp(dataset::DataSet &stay, QString *error);

// Copies the values of the data fields of `from` into the fields of the same names of `to`; false with `error`
// (naming the field) at the first value `to` refuses.
bool copyByName(const dataset::DataSet &from, dataset::DataSet &to, QString *error);
// The first half of a new intermediate card: the current stay kept in `copy`, laid out anew as the stay table is
// opened, with today as its DZ.
bool keepIntermediateCopy(const dataset::DataSet &stay, dataset::MemTable &copy, const QDate &today,
                          QString *error);
// The second half: a new stay appended with the kept copy's values and no discharge date; on failure nothing
// is left appended.
bool appendIntermediateCard(dataset::DataSet &stay, const dataset::DataSet &copy, QString *error);

// A co-morbidity code of fewer than three characters (spaces not counted) has no medical actions.
bool coMorbidityCodeEntered(const QString &code);
// The medical actions of co-morbidity `number` (ACCOMP_L1..3) set back to none on a stay being edited.
void clearCoMorbidityActions(dataset::DataSet &stay, int number);

// The insurer emptied, for a region changed under it (the stay is put into edit).
bool clearInsurer(dataset::DataSet &stay, QString *error);

// A result other than death takes the death row with it, once its main disease is filled in.
bool removeDeathRow(dataset::DataSet &death, QString *error);

// NOM_MTL holds one digit.
constexpr int kLastSheetNumber = 9;
// A department chosen for `row` (a stay or a sheet): the bed profiles narrowed to the department's and the
// chosen-profile key cleared.
void departmentChosen(db::TData &data, dataset::DataSet &row);
// The profile list of a 24-hour hospital offers the profiles configured for the department of `row` while it is
// open (`open` false lifts that again).
void profileListOfDepartment(db::TData &data, const dataset::DataSet &row, bool open);

// The largest sheet number of the stay's sheets (0 when none).
int lastSheetNumber(dataset::DataSet &sheets);
// The row (0-based, as valueAt counts) of the last sheet, the one with the largest number; -1 when none.
int lastSheetRow(dataset::DataSet &sheets);
// A new care sheet of the stay, numbered after the largest; it starts where the last sheet ended, or on
// admission for the first.
bool appendCareSheet(dataset::DataSet &sheets, const dataset::DataSet &stay, QString *error);
// A new service sheet of the stay, numbered after the largest, over the whole stay (admission to discharge,
// as far as they are entered).
bool appendServiceSheet(dataset::DataSet &sheets, const dataset::DataSet &stay, QString *error);

} // namespace staycard
