#pragma once

#include <QDialog>

#include <memory>

namespace db {
class TData;
}

namespace Ui {
class TAdd_Holliday;
}

namespace refs {

// A public holiday or a working day off for the holiday book: added when the day is whole and not in the book yet.
class TAdd_Holliday : public QDialog
{
    Q_OBJECT

public:
    explicit TAdd_Holliday(db::TData &data, QWidget *parent = nullptr);
    ~TAdd_Holliday() override;

private:
    void bAddClick();

    std::unique_ptr<Ui::TAdd_Holliday> m_ui;
    db::TData &m_data;
};

} // namespace refs
