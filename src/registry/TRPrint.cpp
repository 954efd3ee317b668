/*
 * Window holding the registry sheet, shown in F1Book1, with save and print actions added to the
 * toolbar in code. RegistryTemplate lays the sheet out once in the constructor. Compiling later
 * fills the sheet in place, and refresh redraws the view. Printing goes through a replaceable
 * PrintService, the dialog-based one by default.
 */
#include "TRPrint.h"

#include "ui_TRPrint.h"

#include "RegistryCompiler.h"
#include "RegistryTemplate.h"

#include "DialogPrintService.h"
#include "FailureReport.h"
#include "MessageService.h"
#include "SheetPrintJob.h"
#include "XlsxExporter.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace registry {

TRPrint::TRPrint(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TRPrint>()),
      m_printService(std::make_unique<spreadsheet::DialogPrintService>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    QAction *save = m_ui->ToolBar1->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), u"Сохранить"_s);
    save->setObjectName(u"bSave"_s);
    save->setToolTip(u"Сохранить реестр как книгу MS Excel"_s);
    QAction *print = m_ui->ToolBar1->addAction(
        QIcon::fromTheme(u"document-print"_s, style()->standardIcon(QStyle::SP_FileIcon)), u"Печать"_s);
    print->setObjectName(u"bPrint"_s);
    print->setToolTip(u"Печать реестра"_s);
    connect(save, &QAction::triggered, this, &TRPrint::bSaveClick);
    connect(print, &QAction::triggered, this, &TRPrint::bPrintClick);

    RegistryTemplate::setUp(m_sheet);
    // The view keeps a pointer to the member sheet, which lives as long as the window.
    m_ui->F1Book1->setSheet(&m_sheet);
}

TRPrint::~TRPrint() = default;

void TRPrint::refresh()
{
    m_ui->F1Book1->refresh();
}

void TRPrint::setPrintService(std::unique_ptr<spreadsheet::PrintService> service)
{
    m_printService = std::move(service);
}

void TRPrint::bSaveClick()
{
    // Without a start directory the dialog opens in the process's current directory.
    const QString start = m_startDirectory.isEmpty() ? QDir::currentPath() : m_startDirectory;
    const QString typed =
        MessageService::saveFileName(this, u"Сохранить реестр"_s, start, u"Файлы MS Excel (*.xlsx)"_s);
    if (typed.isEmpty())
        return;
    QString error;
    // ".xlsx" is added only when the typed name has no suffix: "reestr" becomes "reestr.xlsx",
    // while "reestr.xls" is kept as typed.
    if (!spreadsheet::XlsxExporter::save(m_sheet, RegistryCompiler::workbookFileName(typed), &error))
        forms::reportFailure(this, error);
}

void TRPrint::bPrintClick()
{
    QString error;
    // Only a Failed result is reported; any other result of the print job passes silently.
    if (spreadsheet::SheetPrintJob::print(m_sheet, *m_printService, this, &error) ==
        spreadsheet::SheetPrintJob::Result::Failed)
        forms::reportFailure(this, error);
}

} // namespace registry
