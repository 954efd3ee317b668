#pragma once

#include "InsuredBrowser.h"

#include <QDialog>

#include <memory>

namespace db {
class TData;
}

namespace Ui {
class TSprav;
}

namespace refs {

class InsuredGrid;

// The reference books: the insured-persons base with its searches, the operations, their complications and
// anaesthesia, the holiday book (kept here) and the standards of care with the search by diagnosis.
class TSprav : public QDialog
{
    Q_OBJECT

public:
    explicit TSprav(db::TData &data, QWidget *parent = nullptr);
    ~TSprav() override;

    InsuredGrid *insuredGrid() const;
    void bFindClick();
    void bFindMesClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void showInsuredPage();
    void chooseSearchMode();
    void bAddDateClick();
    void bDelDateClick();
    void MesCodeChange();
    QString typedCode() const;
    void report(const QString &reason);

    std::unique_ptr<Ui::TSprav> m_ui;
    db::TData &m_data;
    InsuredBrowser m_insured;
};

} // namespace refs
