#pragma once

#include "ShellData.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QActionGroup;
class QMenu;
class QProgressBar;
class QTextBrowser;

namespace Ui {
class TOpenForm;
}

// The main window: MDI frame, the menu, the hospital type and the institution level.
class TOpenForm : public QMainWindow
{
    Q_OBJECT

public:
    enum class Mode { StayCard, Census, StatForm };
    // Makes the MDI child of a mode. A child that edits data is a forms::DataWindow: closing it asks its question.
    using ModeWindowFactory = std::function<QWidget *(Mode, TOpenForm *)>;

    // The design size of the client area below the menu bar.
    static constexpr int kClientWidth = 793;
    static constexpr int kClientHeight = 566;

    explicit TOpenForm(ShellData *data, QWidget *parent = nullptr);
    ~TOpenForm() override;

    void FormCreate();
    void FormShow();
    bool DetectSprav();

    bool databaseOpen() const { return m_databaseOpen; }
    QString hospitalType() const;
    QString institutionLevel() const;
    void setModeWindowFactory(ModeWindowFactory factory);
    // The exchange jobs of the "Сервис" menu, brought by their subsystem: the item becomes available and runs the
    // job; a job that returns true changed the stays, which are then read afresh.
    enum class ServiceJob { IdentAnswer, PolisLoad, BaseLoad };
    void setServiceJob(ServiceJob job, std::function<bool()> run);
    // What the menu item "Реестр" compiles the registry with; the item is available once it is set.
    void setRegistryRunner(std::function<void()> runner);
    // The stand-in child of a mode whose window has not arrived yet.
    static QWidget *pendingModeWindow(Mode mode);
    // A mode window's own menu, in the menu bar while the window exists (it goes with the window).
    void mergeModeMenu(QMenu *menu);
    void showStatus(const QString &text);
    // Where the opening's status texts go (the splash line); the status bar when none is set.
    void setOpeningStatusSink(ShellData::StatusSink sink) { m_openingStatus = std::move(sink); }
    QProgressBar *statusGauge() const { return m_gauge; }

    // Typed letters follow the layout "RU" or "EN" from now on; any other code changes nothing.
    void ch_lang(const QString &code);

    // Recomputes the institution level from the data module (after "Данные о ЛПУ" and at opening).
    void updateInstitutionLevel();

Q_SIGNALS:
    void settingsRequested();
    void exportRequested();
    void institutionRequested();
    void referenceBooksRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool FormClose();
    // Closes every mode window through its own close; false when one refused (the user cancelled its question).
    bool closeModeWindows();
    // DetectSprav and the opening, the failure shown; true when the database opened.
    bool openDatabase();
    void markType(const QString &type);
    void Edit1Change();
    void Urov_lpuChange();
    void setHospitalType(const QString &type);
    void openMode(Mode mode, QAction *item);
    void N9Click();
    void N13Click();
    void N23Click();
    void N24Click();
    void N26Click();
    void runServiceJob(ServiceJob job);
    void N14Click();
    void N21Click();
    void showHelp();
    QWidget *currentModeChild(const QString &name) const;

    std::unique_ptr<Ui::TOpenForm> m_ui;
    ShellData *m_data;
    bool m_databaseOpen = false;
    QProgressBar *m_gauge = nullptr;
    QActionGroup *m_typeGroup = nullptr;
    ModeWindowFactory m_modeFactory;
    std::function<void()> m_registryRunner;
    ShellData::StatusSink m_openingStatus;
    QString m_shownType = QStringLiteral("1"); // the type the caption shows
    QPointer<QTextBrowser> m_help;
    std::map<ServiceJob, std::function<bool()>> m_serviceJobs;
};
