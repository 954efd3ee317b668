#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfmLoad;
}

namespace db {
class TData;
}

namespace exchange {

// "Загрузка данных": the stays of another copy's export directory merged into this database.
class TfmLoad : public QDialog
{
    Q_OBJECT

public:
    explicit TfmLoad(db::TData &data, QWidget *parent = nullptr);
    ~TfmLoad() override;

    // The main window's "Загрузка базы...": the window, shown modally; true when a load ran to its end.
    static bool N24Click(QWidget *parent, db::TData &data);

    void BitBtn1Click();

private:
    void chooseDirectory();

    std::unique_ptr<Ui::TfmLoad> m_ui;
    db::TData &m_data;
};

} // namespace exchange
