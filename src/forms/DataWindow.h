#pragma once

#include "CardTables.h"

#include <QWidget>

#include <functional>

namespace forms {

// A window that edits one card of the data module. However it goes (its own close button, another mode
// chosen, the program ending) it goes through its close question, and once it has gone no table of its card
// is left in edit or holds a record lock.
class DataWindow : public QWidget
{
    Q_OBJECT

public:
    explicit DataWindow(QWidget *parent = nullptr);

    // The window's own state says there is work to save (its Save button is enabled).
    virtual bool hasUnsavedWork() const = 0;

    // Shows why a data operation failed; an empty reason: a record rule refused it and has said why.
    void reportFailure(const QString &reason);

protected:
    // The tables of the window's card, declared once by the window.
    void setCardTables(CardTables tables) { m_tables = std::move(tables); }
    CardTables &cardTables() { return m_tables; }
    // Posts and flushes every table of the card; false (reported) on the first failure.
    bool postCard();
    // Drops every unposted change of the card and flushes; false (reported) on the first failure.
    bool cancelCard();
    // Leaves the current card for another: the card check, the card's changes written, then the move.
    // False when the check or the writing stopped it.
    bool guardedMove(const std::function<bool()> &check, const std::function<void()> &move);

    // The close question and what its answers do. Yes writes the card (false keeps the window open with it),
    // No drops its changes.
    virtual QString saveQuestion() const;
    virtual bool saveOnClose() { return postCard(); }
    virtual bool discardOnClose() { return cancelCard(); }
    // Runs once, when the window has been closed: what the window holds of the data module is given back.
    virtual void leaveWindow() {}
    // For the window's destructor, while its controls still work: a window freed without being closed cannot
    // ask, so what its card still holds unposted is dropped before the window is left.
    void leaveUnasked();

    void closeEvent(QCloseEvent *event) override;

private:
    // Asks and carries out the answer; false when the window stays.
    bool closeQuestion();

    CardTables m_tables;
    bool m_left = false;
};

} // namespace forms
