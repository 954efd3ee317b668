#pragma once

#include "DataWindow.h"
#include "StayCardView.h"

#include "DataSet.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;

namespace dataset {
class DataSet;
class DataSource;
} // namespace dataset

namespace db {
class TData;
}

namespace widgets {
class DBDateEdit;
}

namespace Ui {
class TStac;
}

namespace staycard {

class TFind_Dlg;
class TNewRec;
class TSelectPolis;
class Tkontr;

// The stay card window: the stays of the current hospital type, one card at a time, on seven pages bound to the
// data module's stay tables. The record rules of the data module run underneath and reach the window through
// db::StayCardView while it exists.
class TStac : public forms::DataWindow, public db::StayCardView
{
    Q_OBJECT

public:
    // The window of the current sheet (VIDMTL 0) or service sheet (1), modal: true on "Сохранить".
    using SheetWindow = std::function<bool(QWidget *parent, int kind)>;
    // Prints the statistical card of the current stay (the reports come after the card).
    using CardPrint = std::function<void(QWidget *parent)>;

    explicit TStac(db::TData &data, QWidget *parent = nullptr);
    ~TStac() override;

    // The window's menu "Выписка", for the main window's menu bar while the window exists.
    QMenu *menu() const { return m_menu; }
    bool hasUnsavedWork() const override;
    void setSheetWindow(SheetWindow window) { m_sheetWindow = std::move(window); }
    void setCardPrint(CardPrint print) { m_cardPrint = std::move(print); }

    // Handlers, under the names the rest of the program knows them by.
    void FormShow();
    void buttons();
    void bTopClick();
    void bPriorClick();
    void bNextClick();
    void bBottomClick();
    void bInsertClick();
    void bDeleteClick();
    void bControlClick();
    void bSaveClick();
    void bPrintClick();
    void bIntervalClick();
    void identFilterClick();
    void RadioGroup1Click();
    void num_kartaChange();
    void num_kartaExit();
    void OperAddClick();
    void OperDellClick();
    bool KontrolRec(int reportClean);
    void btIngorClick();
    void FindPacient();
    void FounRecClick();
    void OtherPolisClick();
    void abcButton1Click();
    void btDelDelClick();

    // What the fields do on their own while the staff type.
    void diagnosisExit(QLineEdit *field, QLabel *label);
    void AccChange(int number);
    void timeExit(QLineEdit *field, bool recount);
    void DPExit();
    void DWExit();
    void DBEdit20Exit();
    void DBEdit19Exit();
    void DBLookupComboBox2Enter();
    void DBLookupComboBox2CloseUp();
    void DBLookupComboBox1Enter();
    void DBLookupComboBox1Exit();
    void OtdelenCloseUp();
    void DBLookupProfileEnter();
    void DBLookupProfileExit();
    void DBRadioGroup11Change();
    void CheckBox3Click();
    void BL_DetectChange();
    void PageControl1Change();
    void MTLAddClick();
    void MTLChangeClick();
    void MTLDelClick();
    void N10Click();
    void btMtlUslClick();

    // db::StayCardView
    void enableSave() override;
    void setForeignCheckEnabled(bool enabled) override;
    void setCardEnabled(bool enabled) override;
    void setSickLeaveIssued(bool issued) override;
    void setDayCount(const QString &text) override;
    void setIntoxication(bool alcohol, bool drugs) override;
    void setMesWarning(const QString &text) override;
    void setOperationsPresent(bool present) override;
    void setSheetsPresent(bool present) override;
    void setRepresentativeDeletable(bool enabled) override;
    void setIdentification(const db::IdentificationState &state) override;
    void setPlaceOfWorkVisible(bool visible) override;
    void setChildStatusVisible(bool visible) override;
    void focusBirthDate() override;

Q_SIGNALS:
    // The main window's status line gets this text (empty: cleared).
    void statusMessage(const QString &text);
    // The main window re-runs its institution-level refresh.
    void institutionLevelRefresh();

protected:
    void showEvent(QShowEvent *event) override;
    void leaveWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenu();
    void bindControls();
    dataset::DataSource *sourceFor(const QString &name);
    // The guarded move of the card buttons: the card checked and written, then the cursor moved.
    void moveTo(bool (dataset::DataSet::*move)());
    bool editStay();
    bool giveNextStayId(const dataset::Bookmark &returnTo);
    // Gives up a new card being made: its row goes and `returnTo`, the card shown before, is shown again.
    void abandonNewCard(const dataset::Bookmark &returnTo);
    void setPagesEnabled(bool enabled);
    Tkontr &results();
    bool careGroupShown() const;
    void installFieldBehaviour();
    void installPageSteppers();
    void showDistrictControl();
    void refreshCodeLabels(const QList<QLineEdit *> &codes);
    bool dateExit(widgets::DBDateEdit *field, const QDate &min, const QString &dayOffMessage);
    void afterDateExit();
    // The sheets of the current stay after a change: the grid and its buttons follow whether any is left.
    void afterSheetChange();

    std::unique_ptr<Ui::TStac> m_ui;
    db::TData &m_data;
    dataset::DataSet *m_stacion;
    QMenu *m_menu = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_printAction = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_controlAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QList<QAction *> m_moveActions;
    TNewRec *m_newRec = nullptr;
    TFind_Dlg *m_findDlg = nullptr;
    TSelectPolis *m_selectPolis = nullptr;
    Tkontr *m_results = nullptr;
    SheetWindow m_sheetWindow;
    CardPrint m_cardPrint;
    QString m_regionOnEntry;
    // Each ICD-10 code field and the label with its name.
    QHash<QLineEdit *, QLabel *> m_codeLabels;
    bool m_shown = false;
    bool m_left = false;
};

} // namespace staycard
