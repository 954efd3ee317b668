#pragma once

#include <QDate>
#include <QDialog>

#include <memory>

namespace db {
class TData;
}

namespace Ui {
class TDayDlg;
}

namespace census {

// "Открытие ежедневки ...": the department and the day of the census to open. It proposes the choice made last
// time and remembers the new one however it closes.
class TDayDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TDayDlg(db::TData &data, QWidget *parent = nullptr);
    ~TDayDlg() override;

    // The chosen department's TIP (0 when there is no active department) and day.
    int department() const { return m_department; }
    QDate day() const;

    void FormShow();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ComboBox1Change(int index);

    std::unique_ptr<Ui::TDayDlg> m_ui;
    db::TData &m_data;
    int m_department = 0;
};

} // namespace census
