/*
 * Binds the data-aware controls under a widget to the data module's sources. moduleSource tries
 * the module's own source, then a direct child of `owner` with that name, and only then makes a
 * new DataSource over the module's data set, so repeated calls share one made source. bindControls
 * first binds plain controls that name a field, then names controls after their labels, and last
 * binds lookup combo boxes with their key, list fields, row count and list source from the lookup
 * book.
 */
#include "ControlBinding.h"

#include "Lookups.h"
#include "TData.h"

#include "AccessibleNames.h"
#include "DataControl.h"
#include "DBLookupComboBox.h"

#include "DataSet.h"
#include "DataSource.h"

#include <QWidget>

namespace forms {

dataset::DataSource *moduleSource(db::TData &data, const QString &name, QWidget *owner)
{
    if (dataset::DataSource *source = data.source(name))
        return source;
    // Only direct children are searched, so a source made below for this owner is found again
    // instead of made twice.
    if (auto *own = owner->findChild<dataset::DataSource *>(name, Qt::FindDirectChildrenOnly))
        return own;
    dataset::DataSet *set = data.dataSet(name);
    if (!set)
        return nullptr;
    auto *source = new dataset::DataSource(set, owner);
    // The name is what the child search above matches on the next call.
    source->setObjectName(name);
    return source;
}

void bindControls(QWidget *root, db::TData &data, const QString &sourceName)
{
    // A control's own "dataSource" property, when not empty, overrides `sourceName`.
    const auto sourceOf = [&](QWidget *w) {
        const QString own = w->property("dataSource").toString();
        return moduleSource(data, own.isEmpty() ? sourceName : own, root);
    };
    QList<widgets::DBLookupComboBox *> lookups;
    for (widgets::DataControl *control : widgets::dataControls(root)) {
        if (auto *lookup = dynamic_cast<widgets::DBLookupComboBox *>(control))
            lookups << lookup;
        else if (!control->dataField().isEmpty())
            control->setDataSource(sourceOf(dynamic_cast<QWidget *>(control)));
    }
    widgets::nameControlsAfterLabels(root);
    for (widgets::DBLookupComboBox *w : std::as_const(lookups)) {
        dataset::DataSource *source = sourceOf(w);
        w->setDataSource(source);
        const db::LookupDef *lookup = db::lookupDef(source->dataSet()->objectName(), w->dataField());
        if (!lookup)
            continue;
        // A lookup without its own list shows the rows of its reference.
        const QString list = lookup->list.isEmpty() ? lookup->reference : lookup->list;
        dataset::DataSource *listSource = moduleSource(data, list, root);
        QString key = lookup->keyField;
        // A narrower list keys its rows by its own field that refers to the same reference.
        if (listSource && !listSource->dataSet()->findField(key))
            for (const db::LookupDef &other : db::lookupDefs())
                if (other.dataSet == list && other.reference == lookup->reference)
                    key = other.field;
        w->setKeyField(key);
        // Separate list fields, when given, take precedence over the single shown field.
        w->setListField(lookup->listFields.isEmpty() ? lookup->shownField : lookup->listFields);
        // A row count of zero or less leaves the combo box's own default.
        if (lookup->rows > 0)
            w->setDropDownRows(lookup->rows);
        // Null when the module has no data set for the list.
        w->setListSource(listSource);
    }
}

} // namespace forms
