#include "OpenForm.h"

#include "PendingModeWindow.h"
#include "ShellRules.h"
#include "ui_OpenForm.h"

#include "FailureReport.h"
#include "LayoutKeyFilter.h"
#include "MessageService.h"
#include "PlatformInfo.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBrowser>

using widgets::MessageService;

TOpenForm::TOpenForm(ShellData *data, QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TOpenForm>()), m_data(data)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("OpenForm"));
    // Fixed single border: the client area below the menu bar keeps its design size, and nothing offers a
    // resize.
    m_ui->sohoStatus1->setSizeGripEnabled(false);
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("sohoGauge"));
    m_gauge->setMaximumWidth(200);
    m_gauge->setVisible(false);
    m_ui->sohoStatus1->addPermanentWidget(m_gauge);

    m_typeGroup = new QActionGroup(this);
    for (QAction *a : {m_ui->N3, m_ui->N4, m_ui->N8, m_ui->N16})
        m_typeGroup->addAction(a);
    auto *modeGroup = new QActionGroup(this);
    modeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (QAction *a : {m_ui->N6, m_ui->N7, m_ui->N15})
        modeGroup->addAction(a);

    // A checkable item flips its own check before the handler runs; the handlers set the marks themselves.
    connect(m_ui->N3, &QAction::triggered, this, [this] { setHospitalType(QStringLiteral("1")); });
    connect(m_ui->N4, &QAction::triggered, this, [this] { setHospitalType(QStringLiteral("2")); });
    connect(m_ui->N8, &QAction::triggered, this, [this] { setHospitalType(QStringLiteral("3")); });
    connect(m_ui->N16, &QAction::triggered, this, [this] { setHospitalType(QStringLiteral("4")); });
    connect(m_ui->N6, &QAction::triggered, this, [this] { openMode(Mode::StayCard, m_ui->N6); });
    connect(m_ui->N7, &QAction::triggered, this, [this] { openMode(Mode::Census, m_ui->N7); });
    connect(m_ui->N15, &QAction::triggered, this, [this] { openMode(Mode::StatForm, m_ui->N15); });
    connect(m_ui->N9, &QAction::triggered, this, &TOpenForm::N9Click);
    connect(m_ui->N13, &QAction::triggered, this, &TOpenForm::N13Click);
    connect(m_ui->N23, &QAction::triggered, this, &TOpenForm::N23Click);
    connect(m_ui->N24, &QAction::triggered, this, &TOpenForm::N24Click);
    connect(m_ui->N26, &QAction::triggered, this, &TOpenForm::N26Click);
    connect(m_ui->N14, &QAction::triggered, this, &TOpenForm::N14Click);
    connect(m_ui->N21, &QAction::triggered, this, &TOpenForm::N21Click);
    connect(m_ui->N11, &QAction::triggered, this, &TOpenForm::settingsRequested);
    connect(m_ui->Extract, &QAction::triggered, this, &TOpenForm::exportRequested);
    connect(m_ui->N1, &QAction::triggered, this, &TOpenForm::institutionRequested);
    connect(m_ui->MSprav, &QAction::triggered, this, &TOpenForm::referenceBooksRequested);
    connect(m_ui->Edit1, &QLineEdit::textChanged, this, &TOpenForm::Edit1Change);
    connect(m_ui->Urov_lpu, &QLineEdit::textChanged, this, &TOpenForm::Urov_lpuChange);

    // Windows of these items arrive with their own subsystems; until then the items are unavailable.
    for (QAction *a : {m_ui->N9, m_ui->N24, m_ui->N26, m_ui->N23}) {
        a->setEnabled(false);
        a->setStatusTip(QStringLiteral("Этот пункт будет доступен в следующей версии программы."));
        a->setToolTip(a->statusTip());
    }
    m_ui->N10->setToolTipsVisible(true);

    // As on Windows, F10 takes the keyboard to the menu bar.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });

    // The "Сервис" menu doubles as the window list.
    connect(m_ui->N10, &QMenu::aboutToShow, this, [this] {
        for (QAction *a : m_ui->N10->actions())
            if (a->property("windowListEntry").toBool())
                m_ui->N10->removeAction(a), a->deleteLater();
        const auto windows = m_ui->mdiArea->subWindowList();
        if (!windows.isEmpty()) {
            QAction *sep = m_ui->N10->addSeparator();
            sep->setProperty("windowListEntry", true);
        }
        for (QMdiSubWindow *w : windows) {
            QAction *a = m_ui->N10->addAction(w->windowTitle());
            a->setProperty("windowListEntry", true);
            a->setCheckable(true);
            a->setChecked(w == m_ui->mdiArea->activeSubWindow());
            connect(a, &QAction::triggered, this, [this, w] { m_ui->mdiArea->setActiveSubWindow(w); });
        }
    });

    connect(m_ui->NHelp, &QAction::triggered, this, &TOpenForm::showHelp);

    m_modeFactory = [](Mode mode, TOpenForm *) { return pendingModeWindow(mode); };
}

TOpenForm::~TOpenForm()
{
    // A mode window still open says goodbye on the status line, which must still be there.
    qDeleteAll(m_ui->mdiArea->subWindowList());
}

void TOpenForm::setModeWindowFactory(ModeWindowFactory factory)
{
    m_modeFactory = std::move(factory);
}

void TOpenForm::setServiceJob(ServiceJob job, std::function<bool()> run)
{
    QAction *item = job == ServiceJob::IdentAnswer ? m_ui->N26 : job == ServiceJob::PolisLoad ? m_ui->N23 : m_ui->N24;
    m_serviceJobs[job] = std::move(run);
    item->setEnabled(true);
    item->setStatusTip({});
    item->setToolTip({});
}

void TOpenForm::runServiceJob(ServiceJob job)
{
    const auto found = m_serviceJobs.find(job);
    if (found == m_serviceJobs.end() || !found->second())
        return;
    if (m_databaseOpen)
        Edit1Change();
}

void TOpenForm::N23Click()
{
    runServiceJob(ServiceJob::PolisLoad);
}

void TOpenForm::N24Click()
{
    runServiceJob(ServiceJob::BaseLoad);
}

void TOpenForm::N26Click()
{
    runServiceJob(ServiceJob::IdentAnswer);
}

void TOpenForm::setRegistryRunner(std::function<void()> runner)
{
    m_registryRunner = std::move(runner);
    m_ui->N9->setEnabled(bool(m_registryRunner));
    m_ui->N9->setStatusTip({});
    m_ui->N9->setToolTip({});
}

QWidget *TOpenForm::pendingModeWindow(Mode mode)
{
    switch (mode) {
    case Mode::StayCard:
        return new PendingModeWindow(QStringLiteral("Stac"), QStringLiteral("Ввод данных"));
    case Mode::Census:
        return new PendingModeWindow(QStringLiteral("ToDay"), QStringLiteral("Ежедневки"));
    case Mode::StatForm:
        return new PendingModeWindow(QStringLiteral("StatForm"), QStringLiteral("Формирование отчетных форм"));
    }
    return nullptr;
}

void TOpenForm::mergeModeMenu(QMenu *menu)
{
    m_ui->MainMenu1->insertMenu(m_ui->N9, menu);
}

void TOpenForm::showStatus(const QString &text)
{
    if (text.isEmpty())
        m_ui->sohoStatus1->clearMessage();
    else
        m_ui->sohoStatus1->showMessage(text);
}

QString TOpenForm::hospitalType() const
{
    return m_ui->Edit1->text();
}

QString TOpenForm::institutionLevel() const
{
    return m_ui->Urov_lpu->text();
}

bool TOpenForm::DetectSprav()
{
    return m_data->detectSprav();
}

void TOpenForm::FormCreate()
{
    m_databaseOpen = openDatabase();
}

bool TOpenForm::openDatabase()
{
    if (!DetectSprav()) {
        // A missing required file is shown by the settings window; an unreadable Init.dbf only here.
        if (!m_data->isInitOpen())
            forms::reportFailure(this, m_data->errorString());
        return false;
    }
    const bool opened = m_data->openFileBase([this](const QString &text) {
        if (m_openingStatus)
            m_openingStatus(text);
        else
            m_ui->sohoStatus1->showMessage(text);
    });
    if (!opened) {
        forms::reportFailure(this, m_data->errorString());
        return false;
    }
    updateInstitutionLevel();
    return true;
}

void TOpenForm::ch_lang(const QString &code)
{
    const auto layout = platform::KeyboardLayout::fromCode(code);
    if (layout != platform::KeyboardLayout::None)
        LayoutKeyFilter::setCurrentLayout(layout);
}

void TOpenForm::updateInstitutionLevel()
{
    m_ui->Urov_lpu->setText(shell::institutionLevel(m_data->institutionName()));
}

void TOpenForm::FormShow()
{
    m_ui->Edit1->setText(shell::restoredHospitalType(m_data->savedHospitalType()));
    // Setting the same text does not fire the switch, so run it once by hand.
    if (m_data->isStayTableOpen())
        Edit1Change();
}

void TOpenForm::setHospitalType(const QString &type)
{
    m_ui->Edit1->setText(type);
    // Qt has moved the radio mark on the click; it belongs on the type the caption shows, which changes only
    // when the switch ran.
    markType(m_shownType);
}

void TOpenForm::markType(const QString &type)
{
    m_ui->N3->setChecked(type == u"1");
    m_ui->N4->setChecked(type == u"2");
    m_ui->N8->setChecked(type == u"3");
    m_ui->N16->setChecked(type == u"4");
}

void TOpenForm::Edit1Change()
{
    if (!m_data->isStayTableOpen())
        return;
    const QString type = m_ui->Edit1->text().trimmed();
    const QString caption = shell::captionForType(type);
    if (!caption.isEmpty()) {
        m_shownType = type;
        markType(type);
        setWindowTitle(caption);
    }
    m_data->setStayTypeRange(type);
    // The census is opened again for the new type.
    m_data->closeCensusQuery();
}

void TOpenForm::Urov_lpuChange()
{
    // The stay card adapts its third accompanying diagnosis to the level when it arrives.
}

QWidget *TOpenForm::currentModeChild(const QString &name) const
{
    for (QMdiSubWindow *w : m_ui->mdiArea->subWindowList())
        if (w->widget() && w->widget()->objectName() == name)
            return w->widget();
    return nullptr;
}

void TOpenForm::openMode(Mode mode, QAction *item)
{
    const bool wasChecked = !item->isChecked(); // Qt flipped it on the click
    if (wasChecked) {
        item->setChecked(true);
        return;
    }
    // The current mode window goes as if its own close button were pressed: it asks its question, and a refusal
    // keeps it and its mode.
    if (!closeModeWindows()) {
        item->setChecked(false);
        return;
    }
    if (QWidget *child = m_modeFactory(mode, this)) {
        QMdiSubWindow *sub = m_ui->mdiArea->addSubWindow(child);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // However the window goes (its own X, another mode), its item loses the check.
        connect(sub, &QObject::destroyed, item, [item] { item->setChecked(false); });
        // The one mode window fills the workspace, its caption and buttons in the menu bar, so that the card
        // has all the room of the client area it was laid out for.
        sub->showMaximized();
    }
    for (QAction *a : {m_ui->N6, m_ui->N7, m_ui->N15})
        a->setChecked(a == item);
}

bool TOpenForm::closeModeWindows()
{
    for (QMdiSubWindow *sub : m_ui->mdiArea->subWindowList()) {
        if (!sub->close())
            return false;
        // Gone at once rather than later: one mode window at a time.
        m_ui->mdiArea->removeSubWindow(sub);
        delete sub;
    }
    return true;
}

bool TOpenForm::FormClose()
{
    if (!closeModeWindows())
        return false;
    m_data->storeHospitalType(m_ui->Edit1->text().trimmed());
    return true;
}

void TOpenForm::closeEvent(QCloseEvent *event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The help goes with the program rather than keep it running.
    if (m_help)
        m_help->close();
}

void TOpenForm::N9Click()
{
    // The hospital-type switch runs twice, ending on the current type, so that the stays are read afresh.
    const QString type = m_ui->Edit1->text();
    m_ui->Edit1->setText(type == u"1" ? QStringLiteral("2") : QStringLiteral("1"));
    m_ui->Edit1->setText(type);
    if (m_registryRunner)
        m_registryRunner();
}

void TOpenForm::N13Click()
{
    if (MessageService::show(this, MessageService::programCaption(), QStringLiteral("Закончить работу"),
                             MessageService::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        close();
}

void TOpenForm::N14Click()
{
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_databaseOpen ? m_data->reindex(&error) : m_data->rebuildIndexes(&error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        forms::reportFailure(this, error);
    if (m_databaseOpen) {
        Edit1Change();
        return;
    }
    // The repair after a failed start: with the indexes rebuilt, the database opens as at start, or the
    // opening says why it cannot; nothing is left half-open.
    m_databaseOpen = openDatabase();
    if (m_databaseOpen)
        FormShow();
}

void TOpenForm::N21Click()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const QString text = QStringLiteral("МЕДАРОК\n") +
                         shell::aboutVersionLine(platform::buildVersion(),
                                                 exe.lastModified().date().toString(QStringLiteral("dd.MM.yyyy")));
    MessageService::show(this, QStringLiteral("О программе"), text, MessageService::Icon::Information);
}

void TOpenForm::showHelp()
{
    if (m_help) {
        m_help->raise();
        m_help->activateWindow();
        return;
    }
    const QString path = QDir::current().filePath(QStringLiteral("medarok.HLP"));
    // A window of its own, yet owned by the main window, so it is gone with it.
    m_help = new QTextBrowser(this);
    m_help->setWindowFlag(Qt::Window);
    m_help->setObjectName(QStringLiteral("HelpBrowser"));
    m_help->setAttribute(Qt::WA_DeleteOnClose);
    m_help->setWindowTitle(QStringLiteral("МЕДАРОК — справка"));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_help->setMarkdown(QString::fromUtf8(file.readAll()));
    else
        m_help->setPlainText(QStringLiteral("Файл справки medarok.HLP не найден в каталоге программы."));
    m_help->resize(600, 480);
    // Beside the program, not wherever the window system puts a new window.
    m_help->move(frameGeometry().center() - m_help->rect().center());
    m_help->show();
}
