#pragma once

#include "DbfField.h"
#include "DbfTagInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// Layout of a table the program keeps in its data directory: fields in physical order and production tags.
struct TableLayout
{
    QString fileName; // as the program writes it, e.g. "STACION.DBF"
    QList<xbase::DbfField> fields;
    QList<xbase::DbfTagInfo> tags; // name, expression, unique
};

// Parses field specs written "NAME:T:W:D" (type C, N, D or L; D and L need no width); empty on a bad spec.
QList<xbase::DbfField> fieldsFromSpecs(const QStringList &specs, QString *error = nullptr);
QString specOf(const xbase::DbfField &field);

// The current layouts of the data directory's tables.
TableLayout stacionLayout();
TableLayout operatLayout();
TableLayout deathLayout();
TableLayout mtlLayout();
TableLayout mtlUslLayout();
TableLayout otpuskLayout();
TableLayout parentsLayout();
TableLayout todayLayout();
TableLayout initLayout();
TableLayout mesLayout();
TableLayout reanimLayout();
QList<TableLayout> dataDirectoryLayouts();

// Layouts as tables of earlier versions of the program had them, for the upgrade.
TableLayout oldStacionLayout();
TableLayout oldMtlLayout();
TableLayout oldDeathLayout();
TableLayout oldParentsLayout();

} // namespace db
