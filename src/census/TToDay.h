#pragma once

#include "CensusBook.h"
#include "CensusView.h"
#include "DataWindow.h"

#include <QDate>

#include <memory>

class QAction;
class QMenu;
class QTableView;

namespace db {
class TData;
}

namespace spreadsheet {
class PrintService;
}

namespace Ui {
class TToDay;
}

namespace census {

class CensusModel;
class TDayDlg;

// "Ежедневки": the census of one day of a department, entered by hand, one line per bed profile. The edits stay in
// the census query until "Сохранить"; moving to another day, opening another census or closing asks first.
class TToDay : public forms::DataWindow, public db::CensusView
{
    Q_OBJECT

public:
    explicit TToDay(db::TData &data, QWidget *parent = nullptr);
    ~TToDay() override;

    // The window's menu "Ежедневки", for the main window's menu bar while the window exists.
    QMenu *menu() const { return m_menu; }
    bool hasUnsavedWork() const override;
    // Where "Печать" prints; the default printer (or the printer dialog when there is none) unless set.
    void setPrintService(std::unique_ptr<spreadsheet::PrintService> service);
    const CensusBook &book() const { return m_book; }

    // Handlers, under the names the rest of the program knows them by.
    void OpenClick();
    // Opens `day` for the open department; without a day the day dialog chooses the department and the day.
    bool Open(const QDate &day = {});
    void SaveClick();
    void DeleteClick();
    void PrintClick();
    void PriorClick();
    void NextClick();
    void NewClick();

    // db::CensusView
    void enableSave() override;

protected:
    QString saveQuestion() const override;
    bool saveOnClose() override;
    bool discardOnClose() override;
    void leaveWindow() override;

private:
    void createMenu();
    QTableView *makeGrid(CensusModel *model, const QString &name);
    // The question before the open census is left: true to go on (saved, or not to be saved).
    bool leaveDay();
    bool Save();
    void setSaveEnabled(bool enabled);
    // Back to "no census open": the grids hidden, only Open available.
    void showClosed();
    QTableView *shownGrid() const;

    std::unique_ptr<Ui::TToDay> m_ui;
    db::TData &m_data;
    CensusBook m_book;
    std::unique_ptr<spreadsheet::PrintService> m_printService;
    CensusModel *m_roundTheClock = nullptr;
    CensusModel *m_dayHospital = nullptr;
    QTableView *m_grid1 = nullptr;
    QTableView *m_grid2 = nullptr;
    TDayDlg *m_dayDlg = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_printAction = nullptr;
    bool m_reading = false;
    QString m_departmentName;
};

} // namespace census
