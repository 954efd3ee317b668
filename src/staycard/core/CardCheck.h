#pragma once

// The card check: the filling rules a stay card must pass before it may be left, saved or copied.
//
// The stay card window calls CardCheckRunner (its KontrolRec and btIngorClick), which reads the current stay
// of the data module, posts the corrections and shows the results window. Without a window:
//
//     staycard::DirectoryCardReferences refs(data.dataDir(), data.spravDir());
//     const staycard::CardCheckResult result = staycard::CardCheck(refs).run(input);
//
// with the input from CardCheckData (the current stay, or each stored card) or filled by hand. `run` applies
// rules 1–45 when the card is edited or inserted, rules 46–47 always, then the out-of-region check. Every
// finding blocks; the card passes when `result.findings` is empty. The out-of-region check may correct
// F_DOCS and F_STATUS: they come back in `result.corrections` for the caller to post (the window) or to
// ignore (the batch check, which writes nothing). `outOfRegion` is the check of "Проверка иногороднего"
// alone, with its heading lines when something was found.

#include "CardCheckInput.h"
#include "CardReferences.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace staycard {

struct CardCheckResult
{
    QList<QStringList> findings; // each a message of one or more lines, in rule order
    StayValues corrections;      // fields the out-of-region check set, with their new values
    QString error;               // a lookup failed: the findings are not complete

    bool passed() const { return findings.isEmpty() && error.isEmpty(); }
    QStringList lines() const; // what the results window lists
};

class CardCheck
{
public:
    explicit CardCheck(CardReferences &references) : m_references(references) {}

    CardCheckResult run(const CardCheckInput &input);
    CardCheckResult outOfRegion(const CardCheckInput &input);

    // The patient's age in full years on admission, as the age rules read it.
    static int admissionAge(const StayValues &stay);

private:
    void applyRules(const CardCheckInput &input, bool fullSet, CardCheckResult &result);
    void checkOutOfRegion(const CardCheckInput &input, CardCheckResult &result);

    CardReferences &m_references;
};

} // namespace staycard
