/*
 * Owns the data modules and the main window and builds them in a fixed order in start(). It wires
 * the form's mode-window factory, service jobs, registry runner and menu signals to the code that
 * serves them. The splash is a raw pointer: it is set to null when the splash releases and deletes
 * itself, so the destructor deletes it only if that never happened. The settings window is made
 * anew on each request, the export window once and then kept, and the institution and reference
 * dialogs live on the stack for one modal run.
 */
#include "Startup.h"

#include "CensusWindow.h"
#include "DataShell.h"
#include "IdentAnswerDialog.h"
#include "PolisLoadDialog.h"
#include "TfmLoad.h"
#include "OpenForm.h"
#include "ProgramRegistry.h"
#include "RegistryCompilation.h"
#include "Setup.h"
#include "SheetRules.h"
#include "SheetWindows.h"
#include "SplashWindow.h"
#include "StatFormWindow.h"
#include "StayCardWindow.h"
#include "TFExport.h"
#include "TDM.h"
#include "TData.h"
#include "TNast.h"
#include "TSprav.h"

#include "MessageService.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

Startup::Startup(QString dataDir, QObject *parent) : QObject(parent), m_dataDir(std::move(dataDir))
{
}

Startup::~Startup()
{
    // The windows go before the data modules they show.
    m_export.reset();
    m_form.reset();
    // m_splash is null once the splash has released itself, so this never frees it twice.
    delete m_splash;
}

void Startup::writeShortDateFormat()
{
    // Static, because main calls it before the QApplication exists.
    platform::ProgramRegistry::writeShortDateFormat(QStringLiteral("dd.MM.yyyy"));
}

namespace {

// The program's own mark for its windows (instead of the toolkit's): the letter М on a blue tile.
QIcon programIcon()
{
    QIcon icon;
    // Painting the mark at five sizes lets the window system pick the nearest one. The letter
    // takes three quarters of the tile, so 48 gives 36 px with a corner radius of 8.
    for (const int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1c, 0x3c, 0x78));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        QFont letter = QApplication::font();
        letter.setBold(true);
        letter.setPixelSize(size * 3 / 4);
        p.setFont(letter);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("М"));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

void Startup::start()
{
    // A missing picture file leaves the pixmap null, and the splash then paints its drawn
    // substitute.
    m_splash = new SplashWindow(QDir(m_dataDir).filePath(QStringLiteral("Medarok.jpg")));
    m_splash->showAtOnce();
    // The title, but not as a display name: the window system would add that to every caption.
    QApplication::setApplicationName(QStringLiteral("МЕДАРОК"));
    QApplication::setWindowIcon(programIcon());

    m_data = std::make_unique<db::TData>(m_dataDir);
    // TData must be set up before SheetRules, DataShell and the windows take references to it.
    m_data->DataModuleCreate();
    m_sheetRules = std::make_unique<sheet::SheetRules>(*m_data);
    // Messages go to whichever window is active at that moment. An error shows as critical,
    // anything else as a warning.
    m_sheetRules->setMessageSink([](const QString &text, bool error) {
        widgets::MessageService::show(QApplication::activeWindow(), widgets::MessageService::programCaption(), text,
                                      error ? widgets::MessageService::Icon::Critical
                                            : widgets::MessageService::Icon::Warning);
    });
    m_dm = std::make_unique<db::TDM>();
    m_data->setExchangeModule(m_dm.get());
    m_shell = std::make_unique<DataShell>(*m_data);
    m_splash->advance();

    m_form = std::make_unique<TOpenForm>(m_shell.get());
    // Only the stay card, census and statistical form modes get real windows, parented to the
    // form. Every other mode gets the form's placeholder.
    m_form->setModeWindowFactory([this](TOpenForm::Mode mode, TOpenForm *form) -> QWidget * {
        if (mode == TOpenForm::Mode::StayCard) {
            auto *card = new StayCardWindow(*m_data, form);
            card->setSheetWindow(sheet::sheetWindows(*m_data, *m_sheetRules));
            return card;
        }
        if (mode == TOpenForm::Mode::Census)
            return new CensusWindow(*m_data, form);
        if (mode == TOpenForm::Mode::StatForm)
            return new StatFormWindow(*m_data, form);
        return TOpenForm::pendingModeWindow(mode);
    });
    m_form->setServiceJob(TOpenForm::ServiceJob::IdentAnswer, [this] {
        // A non-numeric hospital type reaches the dialog as 0, since that is what toInt returns on
        // failure.
        return exchange::IdentAnswerDialog::N26Click(m_form.get(), *m_dm, m_data->dataDir(),
                                                     m_form->hospitalType().toInt());
    });
    m_form->setServiceJob(TOpenForm::ServiceJob::PolisLoad,
                          [this] { return exchange::PolisLoadDialog::N23Click(m_form.get(), *m_data); });
    m_form->setServiceJob(TOpenForm::ServiceJob::BaseLoad,
                          [this] { return exchange::TfmLoad::N24Click(m_form.get(), *m_data); });
    // Parented to the form, the compiler lives as long as the form. The runner lambda holds only
    // its raw pointer.
    auto *registry = new registry::RegistryCompilation(*m_data, m_form.get());
    m_form->setRegistryRunner([registry, form = m_form.get()] { registry->run(form->statusGauge()); });
    // The sink is set before FormCreate, so any text the form reports from then on lands on the
    // splash.
    m_form->setOpeningStatusSink([this](const QString &text) { m_splash->setStatus(text); });
    m_form->FormCreate();
    m_splash->advance();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_form->move(screen->availableGeometry().center() - m_form->rect().center());
    m_form->show();
    m_form->FormShow();
    // Raised again because showing the main window put that window above the splash.
    m_splash->raise();
    // The dialogs created after the main window each move the gauge on; it ends at 15 of 16.
    for (int i = 0; i < 13; ++i)
        m_splash->advance();

    connect(m_form.get(), &TOpenForm::settingsRequested, this, &Startup::openSettings);
    connect(m_form.get(), &TOpenForm::exportRequested, this, &Startup::ExtractClick);
    connect(m_form.get(), &TOpenForm::institutionRequested, this, &Startup::openInstitution);
    connect(m_form.get(), &TOpenForm::referenceBooksRequested, this, &Startup::openReferenceBooks);
    // Runs at the timer tick, after start() has returned and the event loop is running. A failed
    // opening leads straight on to the settings window.
    connect(m_splash, &SplashWindow::released, this, [this] {
        m_splash = nullptr; // it frees itself
        // A later opening (the repair from the menu) reports in the status bar.
        m_form->setOpeningStatusSink({});
        if (!m_form->databaseOpen())
            openSettings();
        m_form->activateWindow();
    });
    m_splash->releaseSoon();

    platform::ProgramRegistry::storeProgramPath(QDir::toNativeSeparators(m_dataDir));
}

void Startup::openSettings()
{
    // Each request creates a new non-modal settings window owned by the form, so repeated requests
    // can open several.
    auto *setup = new TSetup(m_shell.get(), m_form.get());
    setup->show();
}

void Startup::ExtractClick()
{
    // Created on first use and kept, so later calls show the same window. The destructor resets it
    // before the form.
    if (!m_export)
        m_export = std::make_unique<TFExport>(*m_data, m_form.get());
    widgets::MessageService::execDialog(m_export.get());
}

void Startup::openInstitution()
{
    // Without an opened database there are no departments to show.
    if (!m_form->databaseOpen())
        return;
    // A modal dialog on the stack, destroyed on return. The institution level is derived again
    // only after it closes.
    refs::TNast window(*m_data, m_form.get());
    widgets::MessageService::execDialog(&window);
    m_form->updateInstitutionLevel();
}

void Startup::openReferenceBooks()
{
    if (!m_form->databaseOpen())
        return;
    refs::TSprav window(*m_data, m_form.get());
    widgets::MessageService::execDialog(&window);
}
