#pragma once

#include "CardCheckInput.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace db {
class TData;
}

namespace staycard {

// Fills the card check's input: from the card the window holds, or from the stored cards of a directory.
class CardCheckData
{
public:
    // The current stay of the data module with its pending changes, its representative and its sheets.
    static CardCheckInput fromCurrentStay(db::TData &data, CardCheckInput::State state, bool careGroupShown);

    // Whether the card shows the care group: only for a sick leave that is issued "по уходу" (`reasonName`, the
    // reason's name in LST_BL.DBF).
    static bool careGroupShown(bool leaveIssued, const QString &reasonName);

    struct Selection
    {
        QDate from; // both bounds included; an invalid date leaves that side open
        QDate to;
        std::optional<int> type; // TIP_STAC; every type when none
    };
    // Each stored stay of the selection (the period rule: OUT_STAC, DZ for deaths) as the window would check it
    // when saving it; false with `error` when a table cannot be read. Nothing is written. Values that cannot be
    // read are named in the card's `unreadable`: a stay whose type or period date is among them is taken, and
    // a sheet, representative or leave reason row whose ID is among them comes first as a card of its own.
    static bool forEachStoredCard(const QString &dataDir, const QString &spravDir, const Selection &selection,
                                  const std::function<void(const CardCheckInput &)> &visit, QString *error);
};

} // namespace staycard
