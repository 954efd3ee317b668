#pragma once

#include <QDate>
#include <QDialog>

#include <memory>

namespace Ui {
class TAdd_Otpusk;
}

namespace sheet {

// "Добавить данные по лечебному отпуску": the first and last day of a treatment leave, each picked within the
// days the leave may take.
class TAdd_Otpusk : public QDialog
{
    Q_OBJECT

public:
    explicit TAdd_Otpusk(QWidget *parent = nullptr);
    ~TAdd_Otpusk() override;

    // Both pickers keep to low..high; the first shows low, the second high.
    void setBounds(const QDate &low, const QDate &high);
    QDate firstDay() const;
    QDate lastDay() const;

private:
    std::unique_ptr<Ui::TAdd_Otpusk> m_ui;
};

} // namespace sheet
