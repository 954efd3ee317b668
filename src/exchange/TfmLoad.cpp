/*
 * A fixed-size modal window that takes the folder of another copy's export and passes it to
 * BaseLoad, which merges its stays into the database. N24Click builds the window on the stack and
 * runs it through MessageService, so its result is the window's accept or reject. The load runs on
 * the GUI thread. Its progress callback handles pending events except user input, so the bar
 * repaints while clicks wait. A finished load accepts the window, after any stays that were
 * already present are listed in a modal window.
 */
#include "TfmLoad.h"

#include "ui_TfmLoad.h"

#include "AccessibleNames.h"
#include "BaseLoad.h"
#include "MessageService.h"
#include "TData.h"
#include "Tkontr.h"

#include <QApplication>
#include <QDir>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace exchange {

TfmLoad::TfmLoad(db::TData &data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmLoad>()), m_data(data)
{
    m_ui->setupUi(this);
    setObjectName(u"fmLoad"_s);
    setFixedSize(317, 165);
    widgets::nameControlsAfterLabels(this);
    m_ui->dire->setAccessibleName(u"Каталог загрузки:"_s);
    connect(m_ui->direBrowse, &QToolButton::clicked, this, &TfmLoad::chooseDirectory);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TfmLoad::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TfmLoad::~TfmLoad() = default;

bool TfmLoad::N24Click(QWidget *parent, db::TData &data)
{
    TfmLoad window(data, parent);
    return MessageService::execDialog(&window) == QDialog::Accepted;
}

void TfmLoad::chooseDirectory()
{
    // An empty field starts the folder browser at the data directory.
    const QString start = m_ui->dire->text().isEmpty() ? m_data.dataDir() : m_ui->dire->text();
    const QString dir = MessageService::existingDirectory(this, u"Каталог загрузки"_s, start);
    if (!dir.isEmpty())
        m_ui->dire->setText(QDir::toNativeSeparators(dir));
}

void TfmLoad::BitBtn1Click()
{
    const QString dir = m_ui->dire->text().trimmed();
    // If the field is blank, the button does nothing and the window stays open.
    if (dir.isEmpty())
        return;
    BaseLoad load(m_data);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BaseLoad::Outcome outcome = load.run(QDir::fromNativeSeparators(dir), [this](qint64 done, qint64 total) {
        m_ui->pb1->setMaximum(int(total));
        m_ui->pb1->setValue(int(done));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    QApplication::restoreOverrideCursor();
    // NoDirectory cannot occur here, because the trimmed text was checked above. Every other
    // refusal shows BaseLoad's message and keeps the window open.
    if (outcome != BaseLoad::Outcome::Done) {
        if (outcome != BaseLoad::Outcome::NoDirectory)
            MessageService::show(this, u"Загрузка базы"_s, load.message(), MessageService::Icon::Critical);
        return;
    }
    m_ui->pb1->setValue(0);
    if (!load.duplicates().isEmpty()) {
        staycard::Tkontr results(this);
        results.setLines(load.duplicateReport());
        results.showModal();
    }
    accept();
}

} // namespace exchange
