#pragma once

#include <QDialog>

#include <array>
#include <memory>

class QLineEdit;

namespace db {
class TData;
}

namespace Ui {
class TRekviz;
}

namespace refs {

// The details of the seller (the institution) and the buyer as kept in Init.dbf. Closing asks whether to save
// when something was typed, and writes the seven rows in their order.
class TRekviz : public QDialog
{
    Q_OBJECT

public:
    TRekviz(db::TData &data, const QString &sellerName, QWidget *parent = nullptr);
    ~TRekviz() override;

    // However the dialog is closed, changes are asked about first.
    void reject() override;

private:
    void bCloseClick();
    // The editors in the order of their rows.
    std::array<QLineEdit *, 7> editors() const;

    std::unique_ptr<Ui::TRekviz> m_ui;
    db::TData &m_data;
    bool m_changed = false;
};

} // namespace refs
