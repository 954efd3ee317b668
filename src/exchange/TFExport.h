#pragma once

#include "ExportInsurers.h"
#include "FundExport.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QThread;

namespace Ui {
class TFExport;
}

namespace db {
class TData;
}

// "Выгрузка данных": the export archive for the fund of a chosen period. Made once and shown again each time;
// the export runs beside the window, which keeps painting and answers its cancel button at once.
class TFExport : public QDialog
{
    Q_OBJECT

public:
    explicit TFExport(db::TData &data, QWidget *parent = nullptr);
    ~TFExport() override;

    void FormCreate();
    void FormShow();
    void FormClose();
    void CheckBox1Click();
    void bOkClick();
    void bCancelClick();

    // An export is under way.
    bool isExporting() const { return m_thread != nullptr; }

    // However the window goes, it stores its period; while an export runs it is cancelled first.
    void done(int result) override;

Q_SIGNALS:
    // The export has ended and what follows its end (messages, the copy, the closing) is done.
    void exportEnded(exchange::FundExport::Outcome outcome);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void jobEnded();
    // The question after a finished archive and the copy elsewhere.
    void offerCopy(const exchange::FundExport &job);

    std::unique_ptr<Ui::TFExport> m_ui;
    db::TData &m_data;
    QButtonGroup *m_ident = nullptr;
    exchange::ExportInsurers m_insurers;
    std::unique_ptr<exchange::FundExport> m_job;
    exchange::FundExport::Outcome m_outcome = exchange::FundExport::Outcome::Done;
    QThread *m_thread = nullptr;
    // The window goes once the export under way has ended.
    bool m_closeWhenEnded = false;
};
