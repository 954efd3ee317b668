#pragma once

#include "StayValues.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace staycard {

// What the card check reads: the stay as the card holds it (unposted changes included), its detail rows, and
// what the card window shows. The window fills it from its own state; the batch check fills it from the
// stored card with what the window would show for it (CardCheckData).
struct CardCheckInput
{
    enum class State { Browse, Edit, Insert };

    struct Sheet
    {
        QDate start;
        QDate end;
        int number = 0; // NOM_MTL: the first sheet has the smallest, the last the largest
    };

    StayValues stay;
    State state = State::Browse;
    // The sick leave's care group is visible: a leave "по уходу" with "Выдан больничный лист" checked.
    bool careGroupShown = false;
    // OBL of the representative row; no value when the stay has none.
    std::optional<QString> representativeObl;
    QList<Sheet> sheets; // in the order the card lists them
    QDate today = QDate::currentDate();
    // Stored values that could not be read (a number field holding letters, a day that does not exist), one
    // message each naming the table, the record and the field. The rules are not applied over them: each is
    // a finding of its own.
    QStringList unreadable;
};

} // namespace staycard
