#pragma once

#include "CardTables.h"

namespace db {
class TData;
}

namespace staycard {

// The tables of one stay card, in the order their changes are written: the stay, its operations, its death
// row, its sheets and the patient's representative.
forms::CardTables stayCardTables(const db::TData &data);

} // namespace staycard
