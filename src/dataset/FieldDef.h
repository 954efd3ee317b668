#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace dataset {

class DataSet;

// Value types as the relational engine maps dBase fields: C → String, N → SmallInt / Integer / Float by width,
// D → Date, L → Boolean.
enum class FieldType { String, SmallInt, Integer, Float, Date, Boolean };

enum class FieldKind { Data, Calculated, Lookup };

// Description of one field. Data fields come from the record source; calculated and lookup fields are added
// by the owner of the data set before it opens.
struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;     // characters of a String, digits of a dBase number
    int decimals = 0; // dBase numbers only
    FieldKind kind = FieldKind::Data;
    bool required = false;

    // Lookup fields: the value of lookupResultField in the row of lookupDataSet whose lookupKeyFields equal
    // this data set's keyFields (names separated by ";").
    QString keyFields;
    DataSet *lookupDataSet = nullptr;
    QString lookupKeyFields;
    QString lookupResultField;

    static FieldDef data(const QString &name, FieldType type, int size = 0, int decimals = 0)
    {
        FieldDef def;
        def.name = name;
        def.type = type;
        def.size = size;
        def.decimals = decimals;
        return def;
    }
    static FieldDef calculated(const QString &name, FieldType type, int size = 0)
    {
        FieldDef def = data(name, type, size);
        def.kind = FieldKind::Calculated;
        return def;
    }
    static FieldDef lookup(const QString &name, FieldType type, int size, const QString &keyFields,
                           DataSet *lookupDataSet, const QString &lookupKeyFields, const QString &lookupResultField)
    {
        FieldDef def = data(name, type, size);
        def.kind = FieldKind::Lookup;
        def.keyFields = keyFields;
        def.lookupDataSet = lookupDataSet;
        def.lookupKeyFields = lookupKeyFields;
        def.lookupResultField = lookupResultField;
        return def;
    }
};

// Field type the relational engine gives a dBase field of this letter, width and decimals.
FieldType fieldTypeForDbase(char dbaseType, int width, int decimals);

} // namespace dataset
