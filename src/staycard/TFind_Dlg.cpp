/*
 * A search window for stay cards that stays open next to the card. It is a two-column grid of six
 * rows: fixed captions on the left, and search values on the right that the delegate edits.
 * FindClick builds a statement from those values, runs it in the shared "Query_Stac" query and
 * moves the stay table to the first card found. FindNextClick then steps through the remaining
 * results. While a search is active, the query's calculated-field handler is set aside. Cancel,
 * closing the window and the destructor all restore it through restoreCalculation.
 */
#include "TFind_Dlg.h"

#include "ControlBinding.h"
#include "FailureReport.h"
#include "ui_TFind_Dlg.h"

#include "TData.h"

#include "DBMaskEdit.h"
#include "FieldAids.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "Query.h"
#include "Table.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace staycard {

namespace {

// One date format serves the picker, the cell text and setValue, so a date shows the same way
// everywhere.
const QString kDateFormat = u"dd.MM.yyyy"_s;

// Rows are compared with TFind_Dlg::Row values, so this test follows the order of that enum.
bool isDateRow(int row)
{
    return row == TFind_Dlg::AdmittedFrom || row == TFind_Dlg::AdmittedTo;
}

// Names are typed, the history number through its digit mask, the dates only picked.
class SearchValueDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The editor kind depends only on the row. Date rows get a calendar picker. Every other row
    // gets a line edit.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (isDateRow(index.row())) {
            auto *picker = new QDateEdit(parent);
            picker->setCalendarPopup(true);
            picker->setDisplayFormat(kDateFormat);
            // The caption in column 0 of the same row names the editor for accessibility tools.
            picker->setAccessibleName(index.siblingAtColumn(0).data().toString());
            return picker;
        }
        auto *edit = new QLineEdit(parent);
        // The mask is written in the database-edit notation and converted to a QLineEdit input
        // mask.
        if (index.row() == TFind_Dlg::HistoryNumber)
            edit->setInputMask(widgets::DBMaskEdit::toInputMask(u"9999999999;1"_s));
        edit->setAccessibleName(index.siblingAtColumn(0).data().toString());
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *picker = qobject_cast<QDateEdit *>(editor)) {
            // The date itself is kept under Qt::UserRole, not in the text. A cell with no valid
            // date opens the picker at today.
            const QDate date = index.data(Qt::UserRole).toDate();
            picker->setDate(date.isValid() ? date : QDate::currentDate());
            return;
        }
        static_cast<QLineEdit *>(editor)->setText(index.data().toString());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *picker = qobject_cast<QDateEdit *>(editor)) {
            // Two writes: the date under UserRole, which values() reads, and the formatted text
            // the grid shows. Both must be set, or the shown date and the searched date could
            // differ.
            model->setData(index, picker->date(), Qt::UserRole);
            model->setData(index, picker->date().toString(kDateFormat));
            return;
        }
        // Text is trimmed here, so stray spaces never reach the search.
        model->setData(index, static_cast<QLineEdit *>(editor)->text().trimmed());
    }
};

} // namespace

// A tool window kept above the card, so it can sit beside the card while the user works in it.
TFind_Dlg::TFind_Dlg(db::TData &data, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_ui(std::make_unique<Ui::TFind_Dlg>()), m_data(data)
{
    m_ui->setupUi(this);
    // Modeless, so the stay card stays usable while results are stepped through.
    setModal(false);
    QTableWidget *grid = m_ui->StringGrid1;
    grid->setRowCount(RowCount);
    grid->setColumnCount(2);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // Row height follows the font with 10 pixels to spare, so the editors fit inside a cell.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 10);
    grid->setColumnWidth(0, 180);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // The delegate is set only on column 1. The captions in column 0 are never edited.
    grid->setItemDelegateForColumn(1, new SearchValueDelegate(grid));
    const QString captions[] = {u"Фамилия"_s, u"Имя"_s, u"Отчество"_s, u"Номер истории болезни"_s,
                                u"Дата поступления от"_s, u"Дата поступления до"_s};
    for (int row = 0; row < RowCount; ++row) {
        auto *caption = new QTableWidgetItem(captions[row]);
        // Only ItemIsEnabled is set, so a caption can be neither edited nor selected.
        caption->setFlags(Qt::ItemIsEnabled);
        grid->setItem(row, 0, caption);
    }
    // The filter handles Delete and the keys of the date rows before the grid sees them.
    grid->installEventFilter(this);
    widgets::layoutOnEntry(grid, platform::KeyboardLayout::Russian);
    grid->setFocus();
    connect(m_ui->FindBtn, &QPushButton::clicked, this, &TFind_Dlg::FindClick);
    connect(m_ui->FindNextBtn, &QPushButton::clicked, this, &TFind_Dlg::FindNextClick);
    connect(m_ui->NewSearchBtn, &QPushButton::clicked, this, &TFind_Dlg::NewSearchClick);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TFind_Dlg::CancelClick);
    // Puts an empty item in every value cell and sets the buttons to their starting state.
    NewSearchClick();
}

TFind_Dlg::~TFind_Dlg()
{
    // The calculated fields are handed back even if the window is destroyed mid-search.
    restoreCalculation();
}

CardSearchValues TFind_Dlg::values() const
{
    // A cell with no item reads as empty, and a date cell with no item reads as an invalid QDate.
    const auto text = [this](Row row) {
        const QTableWidgetItem *item = m_ui->StringGrid1->item(row, 1);
        return item ? item->text().trimmed() : QString();
    };
    const auto date = [this](Row row) {
        const QTableWidgetItem *item = m_ui->StringGrid1->item(row, 1);
        return item ? item->data(Qt::UserRole).toDate() : QDate();
    };
    // The values are listed in the aggregate's member order: three names, history number, then
    // both dates.
    return {text(Family), text(Name), text(Father), text(HistoryNumber), date(AdmittedFrom), date(AdmittedTo)};
}

// For a date row, the date goes under UserRole and the text is formatted from it, as the delegate
// does after a pick.
void TFind_Dlg::setValue(Row row, const QVariant &value)
{
    auto *item = new QTableWidgetItem;
    if (isDateRow(row)) {
        item->setData(Qt::UserRole, value.toDate());
        item->setText(value.toDate().toString(kDateFormat));
    } else {
        item->setText(value.toString());
    }
    m_ui->StringGrid1->setItem(row, 1, item);
}

void TFind_Dlg::FindClick()
{
    dataset::Query *query = m_data.query(u"Query_Stac"_s);
    // The flag makes sure the handler is saved only once. A second search would otherwise save the
    // empty handler and lose the real one.
    if (!m_calcDetached) {
        // The calculated columns of the stay query cost a count per row; the search needs none of them.
        m_savedCalc = query->events().onCalcFields;
        query->events().onCalcFields = {};
        m_calcDetached = true;
    }
    // The query is closed before its statement is replaced and reopened.
    query->close();
    query->setSql(cardSearchStatement(m_data.hospitalType(), values()));
    if (!query->open()) {
        forms::reportFailure(this, query->errorString());
        return;
    }
    if (query->isEmpty()) {
        MessageService::information(this, u"Больной с заданными параметрами не найден"_s);
    } else {
        // Query rows are numbered from 1. The first row is shown at once, so the next step starts
        // from row 2.
        showRow(1);
        m_next = 2;
        // FindNext only replaces Find when there is more than one card to step through. With a
        // single result the Find button stays.
        if (query->recordCount() > 1) {
            m_ui->FindBtn->hide();
            m_ui->FindNextBtn->show();
            m_ui->FindNextBtn->setDefault(true);
            m_ui->NewSearchBtn->setEnabled(true);
        }
    }
    if (m_afterStep)
        m_afterStep();
}

void TFind_Dlg::FindNextClick()
{
    dataset::Query *query = m_data.query(u"Query_Stac"_s);
    // With 3 results, FindNext shows rows 2 and 3. m_next then becomes 4, which is more than 3, so
    // "Поиск завершен" appears. A query closed by Cancel ends the same way.
    if (!query->isActive() || m_next > query->recordCount()) {
        MessageService::information(this, u"Поиск завершен"_s);
    } else {
        showRow(m_next);
        ++m_next;
    }
    if (m_afterStep)
        m_afterStep();
}

// The result row only supplies the ID. The stay table itself is moved to the card with that ID, so
// the card shows the record found.
void TFind_Dlg::showRow(int row)
{
    dataset::Query *query = m_data.query(u"Query_Stac"_s);
    query->setRecNo(row);
    const QVariant id = query->field(u"ID"_s).value();
    dataset::Table *stays = m_data.stacion();
    // Controls stay disabled around the locate, so the card is not redrawn for each record passed
    // along the way.
    stays->disableControls();
    stays->locate(u"ID"_s, {id});
    stays->enableControls();
    // "Запись № 2 из 5" appears only when there is more than one result.
    if (query->recordCount() > 1)
        m_ui->RecordLabel->setText(u"Запись № %1 из %2"_s.arg(row).arg(query->recordCount()));
}

void TFind_Dlg::NewSearchClick()
{
    // Fresh items drop any earlier text and UserRole date in one go.
    for (int row = 0; row < RowCount; ++row)
        m_ui->StringGrid1->setItem(row, 1, new QTableWidgetItem);
    m_ui->StringGrid1->setCurrentCell(0, 1);
    m_ui->FindBtn->show();
    m_ui->FindBtn->setDefault(true);
    m_ui->FindNextBtn->hide();
    m_ui->NewSearchBtn->setEnabled(false);
    m_ui->RecordLabel->clear();
    m_next = 0;
}

void TFind_Dlg::CancelClick()
{
    // The handler is restored before the query closes, so the stay query's next opening calculates
    // its fields again.
    restoreCalculation();
    m_data.query(u"Query_Stac"_s)->close();
    NewSearchClick();
    hide();
}

void TFind_Dlg::reject()
{
    // Esc and the window's close button go through the same cleanup as the Cancel button.
    CancelClick();
    QDialog::reject();
}

void TFind_Dlg::restoreCalculation()
{
    // Nothing was set aside, so there is nothing to put back. This also makes a second call, from
    // the destructor after Cancel, do nothing.
    if (!m_calcDetached)
        return;
    // If the query is gone, nothing is restored, but the flag is still cleared.
    if (dataset::Query *query = m_data.query(u"Query_Stac"_s))
        query->events().onCalcFields = m_savedCalc;
    m_calcDetached = false;
}

bool TFind_Dlg::eventFilter(QObject *watched, QEvent *event)
{
    QTableWidget *grid = m_ui->StringGrid1;
    // Keys reach the grid itself only while no cell is being edited.
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int row = grid->currentRow();
        if (key->key() == Qt::Key_Delete) {
            // Delete empties the current value cell, a date cell included, since a picked date
            // cannot be erased by typing.
            grid->setItem(row, 1, new QTableWidgetItem);
            return true;
        }
        if (isDateRow(row)) {
            // In a date row, Enter, Return and F2 open the picker.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F2) {
                grid->setCurrentCell(row, 1);
                grid->editItem(grid->item(row, 1));
                return true;
            }
            // The dates are picked, never typed.
            if (!key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace staycard
