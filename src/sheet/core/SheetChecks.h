#pragma once

#include "BedDays.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dataset {
class DataSet;
}

namespace sheet {

// What the checks of a sheet read besides the sheet and its stay.
struct SheetReferences
{
    // NOZOLOG of the MES.DBF entry of a MES code; no value when the code is not there.
    std::function<std::optional<QString>(double code)> mesDiagnoses;
    // The resuscitation code is one of reanim.dbf.
    std::function<bool(int code)> reanimKnown;
    db::Holidays holidays;
    int programType = 1; // the hospital type the program runs in
};

// The first digits a MES code may start with in a stay of hospital type `type` (1 to 4).
bool mesFitsHospitalType(double mesCode, int type);

// The closing checks of a standard sheet, as lines of the results window, in the order they are made.
QStringList careSheetFindings(const dataset::DataSet &sheet, const dataset::DataSet &stay,
                              const SheetReferences &references);
// The closing checks of a service sheet; `hasServices`: at least one service is stored under it.
QStringList serviceSheetFindings(const dataset::DataSet &sheet, const dataset::DataSet &stay, bool hasServices);

// What the before-post rule of a sheet row refuses, one line each; empty when the row may be written.
QStringList sheetPostProblems(const dataset::DataSet &sheet, const SheetReferences &references);
// The identity stamp of the stay's patient that every written sheet carries (DETECT).
QString identityStamp(const dataset::DataSet &stay);

// A service row: what its before-post rule refuses, in order. `duplicate`: another stored service of the same
// sheet has the same code and date.
struct ServiceRow
{
    QDate sheetStart;
    QDate sheetEnd;
    QDate date;
    QString service;
    int count = 0;
};
QStringList serviceProblems(const ServiceRow &row, bool duplicate);

// A text of several lines as the program's messages write it: each line followed by LF CR.
QString messageText(const QStringList &lines);

// An ICD-10 name of more than 78 characters shown on two lines.
QString wrappedDiagnosisName(const QString &name);

} // namespace sheet
