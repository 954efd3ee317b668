#pragma once

#include <QDialog>

#include <memory>

namespace db {
class TData;
}

namespace staycard {
class Tkontr;
}

namespace Ui {
class TfmMTLUSL;
}

namespace sheet {

class SheetRules;

// "Медико-технологический лист на услугу": a service sheet of the stay and the services given under it. Each
// service is written as soon as it is saved with the navigator; "Сохранить" runs the closing checks of the sheet.
class TfmMTLUSL : public QDialog
{
    Q_OBJECT

public:
    TfmMTLUSL(db::TData &data, SheetRules &rules, QWidget *parent = nullptr);
    ~TfmMTLUSL() override;

    void FormShow();
    void bSaveClick();
    void DiagChange();
    void reject() override;

private:
    void installFieldBehaviour();
    void navigate(int action);
    void showNavigator();
    staycard::Tkontr &results();

    std::unique_ptr<Ui::TfmMTLUSL> m_ui;
    db::TData &m_data;
    SheetRules &m_rules;
    staycard::Tkontr *m_results = nullptr;
};

} // namespace sheet
