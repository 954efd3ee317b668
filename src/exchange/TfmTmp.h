#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfmTmp;
}

namespace exchange {

// The borderless waiting window of a long job: an icon and the step the job is at, repainted at each change.
class TfmTmp : public QDialog
{
    Q_OBJECT

public:
    explicit TfmTmp(QWidget *parent = nullptr);
    ~TfmTmp() override;

    // Centred on the parent window (or the screen).
    void showCentred();
    void setStep(const QString &text);
    QString step() const;

private:
    std::unique_ptr<Ui::TfmTmp> m_ui;
};

} // namespace exchange
