#pragma once

#include "RegistryRequest.h"

#include <QDialog>

#include <memory>

class QButtonGroup;

namespace db {
class TData;
}

namespace Ui {
class TSReestr;
}

namespace registry {

// The registry dialog: the period and the payer. The period is remembered in the settings store between runs;
// the payer chosen last stays chosen while the program runs.
class TSReestr : public QDialog
{
    Q_OBJECT

public:
    explicit TSReestr(db::TData &data, QWidget *parent = nullptr);
    ~TSReestr() override;

    // The period and payer as the dialog shows them (the hospital type is not the dialog's).
    RegistryRequest request() const;
    void setRequest(const RegistryRequest &request);

    void FormShow();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TSReestr> m_ui;
    db::TData &m_data;
    QButtonGroup *m_payments = nullptr;
};

} // namespace registry
