/*
 * Settings dialog that lists the required files from Init.dbf in a grid, one row per file, each
 * with a browse button for its folder. A chosen folder is stored through ShellData for that row
 * alone, or for every row when CheckBox1 is checked. The grid is then repainted from freshly read
 * data, with rows whose file cannot be found shown in red. If Init.dbf is not open, the dialog
 * explains this and disables its controls; "Применить" shows a restart notice and runs the quit
 * action.
 */
#include "Setup.h"

#include "ui_Setup.h"

#include "FileNames.h"
#include "MessageService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>

using widgets::MessageService;
using xbase::FileNames;

TSetup::TSetup(ShellData *data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TSetup>()), m_data(data), m_quit([] { QCoreApplication::quit(); })
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_ui->DBGrid1->verticalHeader()->setVisible(false);
    connect(m_ui->bApply, &QPushButton::clicked, this, &TSetup::bApplyClick);
    connect(m_ui->bClose, &QPushButton::clicked, this, &QDialog::close);
    // The current row is never painted red, so moving the selection needs a repaint.
    connect(m_ui->DBGrid1, &QTableWidget::currentCellChanged, this, [this] { paintMissing(); });
    // Enter in the grid must not end the program.
    m_ui->bApply->setAutoDefault(false);
    m_ui->bClose->setDefault(true);
    // The grid is filled only once, here; later changes reach it through paintMissing.
    FormShow();
}

TSetup::~TSetup() = default;

void TSetup::setQuitAction(std::function<void()> quit)
{
    m_quit = std::move(quit);
}

void TSetup::FormShow()
{
    if (!m_data->isInitOpen()) {
        // Without Init.dbf there is nothing to set here: say what is wrong and what to do instead.
        m_ui->Label1->setText(m_data->errorString() +
                              QStringLiteral("\n\nБез этого файла программа не может узнать, где находятся нужные "
                                             "ей файлы. Восстановите Init.dbf в каталоге программы %1 из "
                                             "резервной копии и запустите программу снова.")
                                  .arg(QDir::toNativeSeparators(m_data->dataDir())));
        m_ui->Label1->setWordWrap(true);
        for (QWidget *w : {static_cast<QWidget *>(m_ui->DBGrid1), static_cast<QWidget *>(m_ui->CheckBox1),
                           static_cast<QWidget *>(m_ui->bApply)})
            w->setEnabled(false);
        return;
    }
    const auto files = m_data->requiredFiles();
    auto *grid = m_ui->DBGrid1;
    // Grid rows follow the order of requiredFiles, and that index is what setRequiredFilePath
    // edits.
    grid->setRowCount(int(files.size()));
    for (int row = 0; row < int(files.size()); ++row) {
        grid->setItem(row, 0, new QTableWidgetItem(files[size_t(row)].id.trimmed()));
        // The path is shown by the cell's own label beside its browse button.
        auto *pathItem = new QTableWidgetItem;
        pathItem->setData(Qt::UserRole, files[size_t(row)].path.trimmed());
        grid->setItem(row, 1, pathItem);
        auto *cell = new QWidget(grid);
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(4, 0, 0, 0);
        auto *text = new QLabel(files[size_t(row)].path.trimmed(), cell);
        auto *browse = new QToolButton(cell);
        browse->setObjectName(QStringLiteral("browse%1").arg(row));
        browse->setText(QStringLiteral("..."));
        layout->addWidget(text, 1);
        layout->addWidget(browse);
        grid->setCellWidget(row, 1, cell);
        // Only the row index is captured; browseRow reads the list again, so it sees paths stored
        // since.
        connect(browse, &QToolButton::clicked, this, [this, row] { browseRow(row); });
    }
    paintMissing();
}

void TSetup::paintMissing()
{
    auto *grid = m_ui->DBGrid1;
    // Read again on each paint so stored paths show; both bounds guard a list that changed length.
    const auto files = m_data->requiredFiles();
    for (int row = 0; row < grid->rowCount() && row < int(files.size()); ++row) {
        QTableWidgetItem *item = grid->item(row, 0);
        const auto &f = files[size_t(row)];
        // The file name is joined to the stored path and resolved; a row whose file does not exist
        // there is marked.
        const bool found = FileNames::exists(FileNames::resolve(FileNames::join(f.path.trimmed(), f.id.trimmed())));
        const bool selected = row == grid->currentRow();
        item->setBackground(!found && !selected ? QBrush(Qt::red) : QBrush());
        item->setForeground(!found && !selected ? QBrush(Qt::white) : QBrush());
        grid->item(row, 1)->setData(Qt::UserRole, f.path.trimmed());
        // The cell's label is its first QLabel child; a row without a cell widget keeps its text.
        if (auto *label = grid->cellWidget(row, 1) ? grid->cellWidget(row, 1)->findChild<QLabel *>() : nullptr)
            label->setText(f.path.trimmed());
    }
}

QString TSetup::withTrailingBackslash(QString folder)
{
    // One form for every row, whichever branch stores it: native separators, one closing backslash.
    folder = QDir::toNativeSeparators(folder);
    // Trailing separators of either kind are stripped before one is added: "C:\Data\\" becomes
    // "C:\Data" and then "C:\Data\".
    while (folder.endsWith(u'\\') || folder.endsWith(u'/'))
        folder.chop(1);
    return folder + u'\\';
}

QString TSetup::startDirectory(const QString &storedPath) const
{
    // The first directory of the row's list, as the start check reads it: relative to the program directory.
    const QString first = storedPath.trimmed().section(u';', 0, 0).trimmed();
    const QDir home(m_data->dataDir());
    // An empty entry starts at the data directory; a relative one is resolved against it.
    const QDir dir(first.isEmpty() ? home.path() : home.absoluteFilePath(FileNames::normalize(first)));
    // Falls back to the data directory when the folder does not exist.
    return QDir::cleanPath((dir.exists() ? dir : home).absolutePath());
}

void TSetup::browseRow(int row)
{
    const auto files = m_data->requiredFiles();
    // Guards a row index that no longer matches the list.
    if (row < 0 || row >= int(files.size()))
        return;
    const QString chosen =
        MessageService::existingDirectory(this, QStringLiteral("Папка файла %1").arg(files[size_t(row)].id.trimmed()),
                                          startDirectory(files[size_t(row)].path));
    // An empty choice stores nothing.
    if (chosen.isEmpty())
        return;
    const QString folder = withTrailingBackslash(chosen);
    QString error;
    const bool stored = m_ui->CheckBox1->isChecked() ? m_data->setAllRequiredFilePaths(folder, &error)
                                                     : m_data->setRequiredFilePath(row, folder, &error);
    // Repainted before any message, so a failed store still shows the current paths.
    paintMissing();
    if (!stored)
        MessageService::error(this, QStringLiteral("Путь к файлу %1 не сохранён.\n%2").arg(files[size_t(row)].id.trimmed(), error));
}

void TSetup::bApplyClick()
{
    MessageService::information(this, QStringLiteral("Для изменения параметров необходимо перезапустить приложение!"));
    // Runs only after the message box has been dismissed.
    m_quit();
}
