/*
 * Finds, reads and writes rows of the Init table by an InitKey, by ID alone or by SELECT and ID
 * together. detailKey maps index 0..6 to the fixed detail keys, SELECT 3 for the first three and 4
 * for the other four.
 */
#include "InitRows.h"

#include "Field.h"
#include "Table.h"

using namespace Qt::Literals::StringLiterals;

namespace refs {

namespace {

bool findRow(dataset::Table &init, const InitKey &key)
{
    // The filter is switched off first so locate searches every row, not only those a filter would
    // let through.
    init.setFiltered(false);
    if (key.select)
        return init.locate(u"SELECT;ID"_s, {*key.select, key.id});
    return init.locate(u"ID"_s, {key.id});
}

} // namespace

InitKey detailKey(int index)
{
    static const InitKey keys[kDetailCount] = {{3, u"addr"_s}, {3, u"tel"_s},  {3, u"inn"_s}, {4, u"naim"_s},
                                               {4, u"addr"_s}, {4, u"tel"_s}, {4, u"inn"_s}};
    // The index must lie in 0..kDetailCount-1; for example, index 3 gives SELECT 4 with ID "naim".
    return keys[index];
}

QString readInitRow(dataset::Table &init, const InitKey &key)
{
    if (!init.isActive() || !findRow(init, key))
        return {};
    return init.field(u"PATH"_s).asString().trimmed();
}

bool writeInitRow(dataset::Table &init, const InitKey &key, const QString &value, QString *error)
{
    if (!init.isActive() && !init.open()) {
        *error = init.errorString();
        return false;
    }
    bool ok = false;
    if (findRow(init, key)) {
        ok = init.edit();
    } else {
        // A missing row is appended; SELECT is set only when the key carries one.
        ok = init.append();
        if (ok && key.select)
            init.field(u"SELECT"_s).setAsInteger(*key.select);
        if (ok)
            init.field(u"ID"_s).setAsString(key.id);
    }
    // Any failure from edit or append onward, the flush included, sets the error and cancels a
    // pending edit.
    ok = ok && init.field(u"PATH"_s).setAsString(value) && init.post() && init.flushBuffers();
    if (!ok) {
        *error = init.errorString();
        if (init.isEditing())
            init.cancel();
    }
    return ok;
}

} // namespace refs
