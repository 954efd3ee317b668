#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;

namespace db {
class TData;
}

namespace staycard {
class Tkontr;
}

namespace Ui {
class TF_MTL;
}

namespace sheet {

class SheetRules;

// "Медико-технологический лист": the current sheet of the stay, bound to the data module's sheet row, with its
// treatment leaves. "Сохранить" runs the closing checks; with findings the results window lists them and the
// window stays, without them the leaves are written and the window closes with OK (the caller posts the row).
class TF_MTL : public QDialog
{
    Q_OBJECT

public:
    TF_MTL(db::TData &data, SheetRules &rules, QWidget *parent = nullptr);
    ~TF_MTL() override;

    // Handlers, under the names the rest of the program knows them by.
    void FormShow();
    void bSaveClick();
    void DBEdit2Change();    // END: the leave button follows it
    void DBCheckBox1Click(); // APPEND
    void AccChange(int number);
    void OtdelenCloseUp();
    void OtpuskAddClick();
    void OtpuskDelClick();

    void reject() override;

private:
    void installFieldBehaviour();
    void diagnosisExit(QLineEdit *field, QLabel *name);
    void showLeaveButtons();
    staycard::Tkontr &results();

    std::unique_ptr<Ui::TF_MTL> m_ui;
    db::TData &m_data;
    SheetRules &m_rules;
    staycard::Tkontr *m_results = nullptr;
};

} // namespace sheet
