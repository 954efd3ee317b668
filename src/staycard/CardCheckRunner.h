#pragma once

#include "CardCheck.h"

class QWidget;

namespace db {
class TData;
}

namespace staycard {

class Tkontr;

// The card check as the stay card window runs it: reads the current stay of the data module, posts the
// out-of-region corrections, and shows the findings in the results window.
class CardCheckRunner
{
public:
    // `results` is the program's one results window; `parent` owns the message boxes.
    CardCheckRunner(db::TData &data, Tkontr &results, QWidget *parent = nullptr);

    // KontrolRec: flag 1 ("Контроль") also says when nothing was found. True when the card may be left.
    // `careGroupShown`: the window shows the sick leave's care group.
    bool KontrolRec(int flag, bool careGroupShown);
    // "Проверка иногороднего" (btIngorClick): the out-of-region check alone.
    void btIngorClick();

private:
    // Posts the corrections, then reports a failed lookup or lists the findings; true when nothing was found.
    bool finish(const CardCheckResult &result);

    db::TData &m_data;
    Tkontr &m_results;
    QWidget *m_parent;
};

} // namespace staycard
