/*
 * A dialog that runs the fund export on a worker thread. bOkClick builds a FundExportRequest from
 * the period, the identification choice and the insurer choice, then runs FundExport in a QThread;
 * jobEnded handles the outcome on the dialog's thread. Progress reaches the label and gauge
 * through queued calls. While m_thread exists, a second start is refused and closing or cancelling
 * only asks the job to stop; the window closes from jobEnded when m_closeWhenEnded is set. The
 * period is kept in the settings under "export" when the dialog closes.
 */
#include "TFExport.h"

#include "ui_TFExport.h"

#include "AccessibleComboBox.h"
#include "DataFile.h"
#include "FailureReport.h"
#include "FieldAids.h"
#include "MessageService.h"
#include "TData.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QShowEvent>
#include <QThread>

using namespace Qt::Literals::StringLiterals;
using exchange::FundExport;
using widgets::MessageService;

namespace {

const QString kSection = u"export"_s;

} // namespace

TFExport::TFExport(db::TData &data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFExport>()), m_data(data)
{
    widgets::installAccessibleComboBoxes();
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    m_ident = new QButtonGroup(this);
    // The button ids are the IdentificationFilter values, so bOkClick turns checkedId() straight
    // back into the filter.
    m_ident->addButton(m_ui->IdentAll, int(exchange::IdentificationFilter::All));
    m_ident->addButton(m_ui->IdentYes, int(exchange::IdentificationFilter::Identified));
    m_ident->addButton(m_ui->IdentNo, int(exchange::IdentificationFilter::NotIdentified));
    // The gauge uses the job's own maximum, so the positions it reports need no scaling.
    m_ui->Gauge1->setRange(0, FundExport::GaugeMaximum);
    widgets::enterAsTab(this);

    connect(m_ui->CheckBox1, &QCheckBox::toggled, this, &TFExport::CheckBox1Click);
    connect(m_ui->bOk, &QPushButton::clicked, this, &TFExport::bOkClick);
    connect(m_ui->bCancel, &QPushButton::clicked, this, &TFExport::bCancelClick);
    FormCreate();
}

// Waiting for the thread keeps m_job alive until its run has returned.
TFExport::~TFExport()
{
    // The program ends in the middle of an export: it stops, and its working folder goes with it.
    if (m_thread) {
        m_job->requestCancel();
        m_thread->wait();
    }
}

void TFExport::FormCreate()
{
    // The list stays as read here until the program starts again.
    const exchange::FundExportRequest sources = exchange::FundExportRequest::forData(m_data);
    // A list that fails to load is only logged; the combo box then gets whatever items() returns.
    if (!m_insurers.load(sources.companyFile))
        qWarning("%s", qPrintable(m_insurers.errorString()));
    m_ui->ComboBox1->clear();
    m_ui->ComboBox1->addItems(m_insurers.items());
    m_ui->ComboBox1->setCurrentIndex(0);
    CheckBox1Click();
}

void TFExport::CheckBox1Click()
{
    m_ui->ComboBox1->setVisible(m_ui->CheckBox1->isChecked());
}

void TFExport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program itself starts reset the form; a spontaneous show from the window
    // system leaves it as it was.
    if (!event->spontaneous())
        FormShow();
}

void TFExport::FormShow()
{
    m_ui->det->clear();
    m_ui->bOk->setEnabled(true);
    m_ui->Gauge1->setValue(0);
    m_ui->Label3->clear();
    m_closeWhenEnded = false;
    const QDateTime today = QDateTime(QDate::currentDate(), QTime());
    db::DataFile *settings = m_data.settings();
    // Without a settings file both dates start at today.
    m_ui->DStart->setDate(settings ? settings->ReadDate(kSection, u"start"_s, today).value.date() : today.date());
    m_ui->DEnd->setDate(settings ? settings->ReadDate(kSection, u"end"_s, today).value.date() : today.date());
    m_ui->IdentAll->setChecked(true);
    m_ui->DStart->setFocus();
}

void TFExport::FormClose()
{
    if (db::DataFile *settings = m_data.settings()) {
        settings->WriteDate(kSection, u"start"_s, QDateTime(m_ui->DStart->date(), QTime()));
        settings->WriteDate(kSection, u"end"_s, QDateTime(m_ui->DEnd->date(), QTime()));
    }
}

// Every close path ends up here; during a run it only cancels and marks the window to close, and
// jobEnded calls done again once m_thread is null.
void TFExport::done(int result)
{
    if (m_thread) {
        // Closed while exporting: the export is cancelled and the window goes when it has ended.
        m_ui->det->setText(u"*"_s);
        m_closeWhenEnded = true;
        m_job->requestCancel();
        return;
    }
    FormClose();
    QDialog::done(result);
}

void TFExport::bOkClick()
{
    if (m_thread)
        return;
    exchange::FundExportRequest request = exchange::FundExportRequest::forData(m_data);
    request.from = m_ui->DStart->date();
    request.to = m_ui->DEnd->date();
    request.identification = exchange::IdentificationFilter(m_ident->checkedId());
    if (m_ui->CheckBox1->isChecked()) {
        const bool outOfRegion = m_ui->ComboBox1->currentText() == exchange::ExportInsurers::outOfRegionItem();
        request.insurers = outOfRegion ? exchange::FundExportRequest::Insurers::OutOfRegion
                                       : exchange::FundExportRequest::Insurers::One;
        request.insurerName = m_ui->ComboBox1->currentText();
    }
    // Checked before any thread starts, so a reversed period never creates a job.
    if (request.to < request.from) {
        MessageService::show(this, MessageService::programCaption(), FundExport::badPeriodMessage(),
                             MessageService::Icon::Warning);
        return;
    }

    m_job = std::make_unique<FundExport>(request);
    // The job reports from its own thread; the window shows it on its own.
    m_job->setStatusHandler([this](const QString &text) {
        QMetaObject::invokeMethod(
            this, [this, text] { m_ui->Label3->setText(text); }, Qt::QueuedConnection);
    });
    m_job->setGaugeHandler([this](int position) {
        QMetaObject::invokeMethod(
            this, [this, position] { m_ui->Gauge1->setValue(position); }, Qt::QueuedConnection);
    });
    m_ui->bOk->setEnabled(false);
    // m_outcome is written on the worker thread and read in jobEnded only after wait(), which
    // orders the write before the read.
    m_thread = QThread::create([this] { m_outcome = m_job->run(); });
    connect(m_thread, &QThread::finished, this, &TFExport::jobEnded);
    m_thread->start();
}

void TFExport::bCancelClick()
{
    // With no run going, Cancel rejects only while OK is enabled.
    if (!m_thread) {
        if (m_ui->bOk->isEnabled())
            reject();
        return;
    }
    m_ui->det->setText(u"*"_s);
    // Stopping the packing takes the window with it.
    if (m_job->packing())
        m_closeWhenEnded = true;
    m_job->requestCancel();
}

void TFExport::jobEnded()
{
    // finished comes from the ending thread; wait makes sure it has fully stopped before it is
    // deleted.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    const FundExport::Outcome outcome = m_outcome;
    // What the job posted before it ended is shown first; its last word is the empty status.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    switch (outcome) {
    case FundExport::Outcome::Done:
        offerCopy(*m_job);
        m_closeWhenEnded = true;
        break;
    case FundExport::Outcome::BadPeriod:
    case FundExport::Outcome::Empty:
        // Nothing was done: the window stays ready for another period.
        m_ui->bOk->setEnabled(true);
        MessageService::show(this, MessageService::programCaption(), m_job->errorString(),
                             MessageService::Icon::Information);
        break;
    case FundExport::Outcome::Cancelled:
        MessageService::show(this, MessageService::programCaption(), FundExport::cancelledMessage(),
                             MessageService::Icon::Information);
        break;
    case FundExport::Outcome::Failed:
        forms::reportFailure(this, m_job->errorString());
        break;
    }
    // Done always closes as accepted; any other outcome closes, as rejected, only when a close, or
    // a cancel during packing, was asked for during the run.
    if (m_closeWhenEnded)
        done(outcome == FundExport::Outcome::Done ? Accepted : Rejected);
    // Emitted after done, so listeners get the outcome even when the window has closed.
    Q_EMIT exportEnded(outcome);
}

void TFExport::offerCopy(const FundExport &job)
{
    const QString name = QFileInfo(job.archivePath()).fileName();
    const QString question = u"Выгрузка данных прошла успешно.\n\rВыгруженные данные сохранены в папке с программой в "
                             "файле "_s +
                             name + u"\n\rСкопировать файл в другое место??"_s;
    if (MessageService::show(this, MessageService::programCaption(), question, MessageService::Icon::Information,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The chooser opens at the archive's own path.
    QString target = MessageService::saveFileName(this, u"Сохранить.."_s, job.archivePath(), u"Архив ZIP (*.zip)"_s);
    if (target.isEmpty())
        return;
    // A name typed without a suffix gets ".zip": "report" becomes "report.zip".
    if (QFileInfo(target).suffix().isEmpty())
        target += u".zip"_s;
    QString error;
    // FundExport::copyArchive gets the job's part paths and the chosen target; the result only
    // decides which message is shown.
    if (FundExport::copyArchive(job.partPaths(), target, &error))
        MessageService::show(this, MessageService::programCaption(),
                             u"Файл "_s + name + u" успешно скопирован в "_s + target.trimmed(),
                             MessageService::Icon::Information);
    else
        MessageService::show(this, MessageService::programCaption(),
                             u"Ошибка копирования файла. Файл не был скопирован"_s, MessageService::Icon::Warning);
}
