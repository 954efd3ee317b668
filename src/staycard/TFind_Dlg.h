#pragma once

#include "CardSearch.h"
#include "DataSetEvents.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace db {
class TData;
}

namespace Ui {
class TFind_Dlg;
}

namespace staycard {

// The card search: names, history number and an admission period of the current hospital type; the stay card
// goes to each found card in turn. It stays open beside the card.
class TFind_Dlg : public QDialog
{
    Q_OBJECT

public:
    enum Row { Family, Name, Father, HistoryNumber, AdmittedFrom, AdmittedTo, RowCount };

    explicit TFind_Dlg(db::TData &data, QWidget *parent = nullptr);
    ~TFind_Dlg() override;

    // Runs after every search step: the stay card refreshes its toolbar.
    void setAfterStep(std::function<void()> afterStep) { m_afterStep = std::move(afterStep); }

    CardSearchValues values() const;
    // A typed row's text or a date row's date, as the user would leave it.
    void setValue(Row row, const QVariant &value);

    void FindClick();
    void FindNextClick();
    void NewSearchClick();
    void CancelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void showRow(int row);
    void restoreCalculation();

    std::unique_ptr<Ui::TFind_Dlg> m_ui;
    db::TData &m_data;
    std::function<void()> m_afterStep;
    dataset::DataSetEvents::Handler m_savedCalc;
    bool m_calcDetached = false;
    int m_next = 0; // 1-based row the next "Найти далее" shows
};

} // namespace staycard
