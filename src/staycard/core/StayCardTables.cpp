/*
 * Gathers the five stay-card data sets by name from TData into one CardTables, in write order.
 */
#include "StayCardTables.h"

#include "TData.h"

using namespace Qt::Literals::StringLiterals;

namespace staycard {

forms::CardTables stayCardTables(const db::TData &data)
{
    return forms::CardTables({data.dataSet(u"Stacion"_s), data.dataSet(u"Operat"_s), data.dataSet(u"Death"_s),
                              data.dataSet(u"MTL"_s), data.dataSet(u"Parents"_s)});
}

} // namespace staycard
