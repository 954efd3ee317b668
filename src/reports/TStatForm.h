#pragma once

#include "Sheet.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TStatForm;
}

namespace db {
class TData;
}

namespace spreadsheet {
class PrintService;
class SheetView;
} // namespace spreadsheet

namespace reports {

// "Формирование отчетных форм": forms 30 and 14-ДС built on the window's sheet, form 14 into a workbook of its
// own; the period is remembered between runs.
class TStatForm : public QWidget
{
    Q_OBJECT

public:
    explicit TStatForm(db::TData &data, QWidget *parent = nullptr);
    ~TStatForm() override;

    // The window's menu "Формирование форм"; the main window shows it while the window exists.
    QMenu *menu() const { return m_menu; }
    const spreadsheet::Sheet &sheet() const { return m_sheet; }
    QDate periodStart() const;
    QDate periodEnd() const;

    // The printer dialog by default; tests and batch runs put in another.
    void setPrintService(std::unique_ptr<spreadsheet::PrintService> service);
    // How a finished form 14 workbook is opened: in the user's spreadsheet program by default.
    void setWorkbookOpener(std::function<bool(const QString &path)> opener) { m_openWorkbook = std::move(opener); }

    void FormShow();
    void bForm30Click();
    void bForm14dsClick();
    void bForm14Click();
    void bPrintClick();
    void bSaveClick();

Q_SIGNALS:
    // Progress of a build for the status line's gauge; maximum 0 while the amount is not known, and both 0 at
    // the end.
    void progress(int value, int maximum);
    void statusMessage(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildOnSheet(bool dayHospitals);
    void setBusy(bool busy);
    void report(const QString &stage, qint64 done, qint64 total);
    void FormDestroy();

    std::unique_ptr<Ui::TStatForm> m_ui;
    db::TData &m_data;
    spreadsheet::Sheet m_sheet;
    spreadsheet::SheetView *m_view = nullptr;
    QMenu *m_menu = nullptr;
    std::unique_ptr<spreadsheet::PrintService> m_printService;
    std::function<bool(const QString &)> m_openWorkbook;
    bool m_shown = false;
};

} // namespace reports
