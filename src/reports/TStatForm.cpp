/*
 * Window that builds the statistical report forms. Forms 30 and 14-ДС are built by StatFormBuilder
 * onto the window's own sheet, shown in a sheet view, and can then be printed or saved as xlsx.
 * Form 14 is filled by Form14Builder into a workbook opened from the template, saved into the data
 * directory and then opened in the spreadsheet program. The toolbar buttons and the menu actions
 * call the same slots. The period is read from settings on the first show and written back when
 * the window is destroyed; during a build, setBusy disables every command and report feeds the
 * status line.
 */
#include "TStatForm.h"

#include "ui_TStatForm.h"

#include "Form14Builder.h"
#include "StatFormBuilder.h"

#include "DataFile.h"
#include "DialogPrintService.h"
#include "MessageService.h"
#include "SheetPrintJob.h"
#include "SheetView.h"
#include "TData.h"
#include "Table.h"
#include "XlsxExporter.h"
#include "XlsxTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

using namespace Qt::StringLiterals;
using widgets::MessageService;

namespace reports {

namespace {

// One settings section holds both period keys, "start" and "end".
const QString SettingsSection = u"statform"_s;

QString dateText(const QDate &date)
{
    // This is the day format of the print header.
    return date.toString(u"dd.MM.yyyy"_s);
}

} // namespace

// The default print service shows the printer dialog, and the default opener hands the workbook to
// the spreadsheet program. Both can be replaced through the setters.
TStatForm::TStatForm(db::TData &data, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TStatForm>()), m_data(data),
      m_printService(std::make_unique<spreadsheet::DialogPrintService>()),
      m_openWorkbook(&spreadsheet::XlsxTemplate::openInSpreadsheetApp)
{
    m_ui->setupUi(this);
    m_view = new spreadsheet::SheetView(this);
    m_view->setObjectName(u"Sheet"_s);
    m_view->setAccessibleName(u"Отчетная форма"_s);
    m_view->setSheet(&m_sheet);
    m_ui->sheetLayout->addWidget(m_view);

    m_menu = new QMenu(u"Формирование форм"_s, this);
    m_menu->setObjectName(u"StatFormMenu"_s);
    // Helper that adds one menu action with its object name and an optional shortcut, and connects
    // it to the given slot. It is used for N1 to N5.
    const auto item = [this](const char16_t *name, const QString &text, void (TStatForm::*slot)(),
                             const QKeySequence &keys = {}) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(QString::fromUtf16(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    item(u"N1", u"Сформировать форму 14"_s, &TStatForm::bForm14Click);
    item(u"N2", u"Сформировать форму 30"_s, &TStatForm::bForm30Click);
    item(u"N3", u"Сформировать форму 14-ДС"_s, &TStatForm::bForm14dsClick);
    m_menu->addSeparator();
    // Printing and saving get Ctrl+P and Ctrl+S. The form builds have no shortcut.
    item(u"N4", u"Печать"_s, &TStatForm::bPrintClick, QKeySequence(u"Ctrl+P"_s));
    item(u"N5", u"Сохранить в файле Excel"_s, &TStatForm::bSaveClick, QKeySequence(u"Ctrl+S"_s));

    connect(m_ui->bForm14, &QToolButton::clicked, this, &TStatForm::bForm14Click);
    connect(m_ui->bForm30, &QToolButton::clicked, this, &TStatForm::bForm30Click);
    connect(m_ui->bForm14ds, &QToolButton::clicked, this, &TStatForm::bForm14dsClick);
    connect(m_ui->bPrint, &QToolButton::clicked, this, &TStatForm::bPrintClick);
    connect(m_ui->bSave, &QToolButton::clicked, this, &TStatForm::bSaveClick);
}

TStatForm::~TStatForm()
{
    FormDestroy();
}

void TStatForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // FormShow runs on the first show only. Dates the user changed are therefore not reset when
    // the window is hidden and shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TStatForm::FormShow()
{
    // Today at midnight is the default date. Without a settings file the date part is used
    // directly.
    const QDateTime today = QDateTime(QDate::currentDate(), QTime());
    db::DataFile *settings = m_data.settings();
    const auto remembered = [&](const QString &key) {
        return settings ? settings->ReadDate(SettingsSection, key, today).value.date() : today.date();
    };
    m_ui->DateStart->setDate(remembered(u"start"_s));
    m_ui->DateEnd->setDate(remembered(u"end"_s));
}

void TStatForm::FormDestroy()
{
    // The dates are written only when settings exist, with their time part set to zero.
    if (db::DataFile *settings = m_data.settings()) {
        settings->WriteDate(SettingsSection, u"start"_s, QDateTime(periodStart(), QTime()));
        settings->WriteDate(SettingsSection, u"end"_s, QDateTime(periodEnd(), QTime()));
    }
    // The bed-profile book is read afresh: the forms' statements may have seen it changed.
    if (dataset::Table *profiles = m_data.table(u"LstKoiki"_s); profiles && profiles->isActive()) {
        // Closing and opening rereads the table. This happens only when it was already open, so a
        // closed table stays closed.
        profiles->close();
        profiles->open();
    }
}

QDate TStatForm::periodStart() const
{
    return m_ui->DateStart->date();
}

QDate TStatForm::periodEnd() const
{
    return m_ui->DateEnd->date();
}

void TStatForm::setPrintService(std::unique_ptr<spreadsheet::PrintService> service)
{
    m_printService = std::move(service);
}

void TStatForm::setBusy(bool busy)
{
    // All five buttons and the menu are switched together, so no second build, print or save can
    // start while one runs.
    for (QWidget *w : {static_cast<QWidget *>(m_ui->bForm14), static_cast<QWidget *>(m_ui->bForm30),
                       static_cast<QWidget *>(m_ui->bForm14ds), static_cast<QWidget *>(m_ui->bPrint),
                       static_cast<QWidget *>(m_ui->bSave)})
        w->setEnabled(!busy);
    m_menu->setEnabled(!busy);
    // The wait cursor is pushed on busy and popped on idle, so each setBusy(true) must be followed
    // by exactly one setBusy(false).
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    // Zero for both progress values and an empty message mark the end of a build for the status
    // line.
    if (!busy) {
        Q_EMIT progress(0, 0);
        Q_EMIT statusMessage({});
    }
}

void TStatForm::report(const QString &stage, qint64 done, qint64 total)
{
    Q_EMIT statusMessage(stage);
    // The percent uses integer division: 30 done of 213 gives 3000 / 213 = 14, with maximum 100. A
    // total of 0 sends 0 and 0, the unknown-amount state of the gauge.
    Q_EMIT progress(total > 0 ? int(done * 100 / total) : 0, total > 0 ? 100 : 0);
    // The window keeps painting while the form is built; what the user types waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TStatForm::buildOnSheet(bool dayHospitals)
{
    setBusy(true);
    // The builder gets the data directory, the reference directory and the hospital type. Its
    // stage reports go through report, which also keeps the window painting.
    StatFormBuilder builder(m_data.dataDir(), m_data.spravDir(), m_data.hospitalType());
    builder.setProgress([this](const QString &stage, qint64 done, qint64 total) { report(stage, done, total); });
    // dayHospitals selects form 14-ДС, otherwise form 30. Either is written onto m_sheet, which
    // the view shows.
    const bool built = builder.build(dayHospitals ? StatForm::Form14ds : StatForm::Form30, periodStart(),
                                     periodEnd(), m_sheet);
    // The view is refreshed whatever the outcome, and busy is lifted before any error box so the
    // box does not appear under the wait cursor.
    m_view->refresh();
    setBusy(false);
    if (!built)
        MessageService::error(this, builder.errorString());
}

void TStatForm::bForm30Click()
{
    buildOnSheet(false);
}

void TStatForm::bForm14dsClick()
{
    buildOnSheet(true);
}

void TStatForm::bForm14Click()
{
    // The template is checked before anything else. A missing one gives only a message, with no
    // busy state and no file touched.
    const QString templatePath = Form14Builder::templatePath(m_data.spravDir());
    if (!QFileInfo::exists(templatePath)) {
        MessageService::error(this, Form14Builder::missingTemplateText(templatePath));
        return;
    }
    // The result goes into the data directory as F14_ followed by the start and end dates in
    // ddMMyyyy form and the .xlsx extension.
    const QString target = QDir(m_data.dataDir()).filePath(Form14Builder::resultFileName(periodStart(), periodEnd()));
    // An existing file is replaced only after confirmation. Declining returns before any build.
    if (QFileInfo::exists(target)
        && !MessageService::confirm(this, u"Файл "_s + QDir::toNativeSeparators(target)
                                              + u" уже существует.\n\rЗаменить его?"_s))
        return;
    setBusy(true);
    Form14Builder builder(m_data.dataDir());
    builder.setProgress([this](const QString &stage, qint64 done, qint64 total) { report(stage, done, total); });
    spreadsheet::XlsxTemplate book;
    const bool built = builder.build(templatePath, periodStart(), periodEnd(), book);
    // The workbook is saved only when the build succeeded, and busy is lifted before either error
    // message.
    const bool saved = built && book.saveAs(target);
    setBusy(false);
    if (!built) {
        MessageService::error(this, builder.errorString());
        return;
    }
    if (!saved) {
        MessageService::error(this, u"Не удалось записать "_s + QDir::toNativeSeparators(target) + u":\n\r"_s
                                        + book.errorString());
        return;
    }
    Q_EMIT statusMessage(u"Форма 14 записана в "_s + QDir::toNativeSeparators(target));
    // An empty opener skips opening. An opener that fails only warns, because the file is already
    // written.
    if (m_openWorkbook && !m_openWorkbook(target))
        MessageService::warning(this, u"Форма 14 записана в "_s + QDir::toNativeSeparators(target)
                                          + u",\n\rно программа для таблиц не открылась."_s);
}

void TStatForm::bPrintClick()
{
    // The header is rebuilt on every print from the institution name and the current period.
    // Landscape and fit-to-width are set on the sheet each time as well.
    m_sheet.pageSetup().header =
        m_data.institutionName() + u"  ("_s + dateText(periodStart()) + u" - "_s + dateText(periodEnd()) + u')';
    m_sheet.pageSetup().orientation = spreadsheet::PageSetup::Orientation::Landscape;
    m_sheet.pageSetup().fitToWidth = true;
    QString error;
    // Only Failed is reported. A cancelled print dialog passes silently.
    if (spreadsheet::SheetPrintJob::print(m_sheet, *m_printService, this, &error)
        == spreadsheet::SheetPrintJob::Result::Failed)
        MessageService::error(this, u"Форма не напечатана: "_s + error);
}

void TStatForm::bSaveClick()
{
    // An empty path means the save dialog was cancelled.
    QString path = MessageService::saveFileName(this, u"Сохранение формы в файл ..."_s, m_data.dataDir(),
                                                u"файлы Excel (*.xlsx)"_s);
    if (path.isEmpty())
        return;
    // The extension is added only when the typed name has none: "form" becomes "form.xlsx", while
    // "form.txt" is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += u".xlsx"_s;
    QString error;
    if (!spreadsheet::XlsxExporter::save(m_sheet, path, &error))
        MessageService::error(this, u"Форма не сохранена в "_s + QDir::toNativeSeparators(path) + u":\n\r"_s + error);
}

} // namespace reports
