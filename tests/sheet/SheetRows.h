#pragma once

#include "TableLayouts.h"

#include "MemTable.h"

#include <QVariantMap>

#include <memory>

// A row laid out as a table of the data directory, in memory, with the values given: what the sheet rules read
// of a sheet or a stay.
inline std::unique_ptr<dataset::MemTable> rowOf(const db::TableLayout &layout, const QVariantMap &values)
{
    auto table = std::make_unique<dataset::MemTable>();
    QList<dataset::FieldDef> defs;
    for (const auto &f : layout.fields)
        defs << dataset::FieldDef::data(f.name, dataset::fieldTypeForDbase(f.type, f.width, f.decimals), f.width,
                                        f.decimals);
    table->setFieldDefs(defs);
    table->open();
    table->append();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        table->field(it.key()).setValue(it.value());
    return table;
}
