#pragma once

#include <QString>

class QWidget;

namespace dataset {
class DataSource;
}

namespace db {
class TData;
}

namespace forms {

// The data module's source of that name, or one made for its data set and owned by `owner`; null when the
// module has no such data set.
dataset::DataSource *moduleSource(db::TData &data, const QString &name, QWidget *owner);

// Binds the data-aware controls under `root` that name a field to `sourceName` (or to the source their
// "dataSource" property names), lookup lists included, as the lookup book of the data module describes them.
// Controls that labels name take the labels' texts as their accessible names.
void bindControls(QWidget *root, db::TData &data, const QString &sourceName);

} // namespace forms
