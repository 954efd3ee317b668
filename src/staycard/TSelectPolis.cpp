/*
 * An insurer picker in two grids: territories from "Terr_Query", and the insurers of the selected
 * territory from "Polis_TerrQuery". In the territory grid, Cyrillic letters build a search prefix
 * held in m_search and shown in SearchLabel, and each letter moves the territory data set to the
 * first matching name. The event filter decides per key whether the search uses the key up or the
 * grid gets it. chosenInsurer reads the insurer row that is current when the dialog is accepted.
 */
#include "TSelectPolis.h"

#include "ControlBinding.h"
#include "ui_TSelectPolis.h"

#include "TData.h"

#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"

#include "FieldAids.h"

#include <QHeaderView>
#include <QKeyEvent>

using namespace Qt::Literals::StringLiterals;

namespace staycard {

namespace {

dataset::DataSet *territories(db::TData &data)
{
    // May return null. Callers check before using it.
    return data.dataSet(u"Terr_Query"_s);
}

bool isCyrillicLetter(const QString &text)
{
    // Only a single character inside the code range from 'А' to 'я' counts. Key texts of several
    // characters are not search input.
    return text.size() == 1 && text.at(0) >= u'А' && text.at(0) <= u'я';
}

} // namespace

TSelectPolis::TSelectPolis(db::TData &data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TSelectPolis>()), m_data(data)
{
    m_ui->setupUi(this);
    m_ui->TerrGrid->setDataSource(forms::moduleSource(data, u"Terr_QuerySource"_s, this));
    m_ui->TerrGrid->setColumns({{u"NAIM"_s, u"Территория"_s}});
    // The insurer grid uses the module's own source, so it shows whichever rows that query holds
    // for the current territory.
    m_ui->CompanyGrid->setDataSource(forms::moduleSource(data, u"Polis_TerrQuery"_s, this));
    m_ui->CompanyGrid->setColumns({{u"COMPANY"_s, u"Страховая компания"_s}, {u"SHCOMPANY"_s, u"Код"_s}});
    for (auto *grid : {m_ui->TerrGrid, m_ui->CompanyGrid}) {
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->hide();
        // Both grids are filtered: the territory grid for its search keys, the insurer grid for
        // Enter and Esc.
        grid->installEventFilter(this);
    }
    m_ui->CompanyGrid->setColumnWidth(0, 300);
    m_ui->TerrGrid->setAccessibleName(u"Территория"_s);
    m_ui->CompanyGrid->setAccessibleName(u"Страховые компании"_s);
    m_ui->SearchLabel->hide();
    widgets::layoutOnEntry(m_ui->TerrGrid, platform::KeyboardLayout::Russian);
    // A double click on an insurer accepts it, the same as the Select button.
    connect(m_ui->CompanyGrid, &QAbstractItemView::doubleClicked, this, &TSelectPolis::accept);
    connect(m_ui->SelectBtn, &QPushButton::clicked, this, &TSelectPolis::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TSelectPolis::reject);
}

TSelectPolis::~TSelectPolis() = default;

QString TSelectPolis::chosenInsurer() const
{
    dataset::DataSet *companies = m_data.dataSet(u"Polis_TerrQuery"_s);
    // A closed or empty insurer query gives an empty code. The card then leaves its policy field
    // unchanged.
    if (!companies || !companies->isActive() || companies->isEmpty())
        return {};
    return companies->field(u"SHCOMPANY"_s).asString().trimmed();
}

void TSelectPolis::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each opening starts without a search prefix.
    setSearch({});
    m_ui->TerrGrid->setFocus();
}

void TSelectPolis::setSearch(const QString &text)
{
    m_search = text;
    m_ui->SearchLabel->setText(text);
    m_ui->SearchLabel->setVisible(!text.isEmpty());
    dataset::DataSet *terr = territories(m_data);
    // Typing "Мос" moves to the first NAIM beginning with "мос" in any letter case. If nothing
    // matches, the locate leaves the data set where it was.
    if (!text.isEmpty() && terr && terr->isActive())
        terr->locate(u"NAIM"_s, {text}, dataset::LocateOption::CaseInsensitive | dataset::LocateOption::PartialKey);
}

// True when the key is used up by the search.
bool TSelectPolis::territoryKey(int key, const QString &text)
{
    switch (key) {
    case Qt::Key_Backspace:
        // Backspace with no prefix jumps to the first territory. Otherwise it removes the last
        // letter and searches again with the shorter prefix.
        if (m_search.isEmpty()) {
            if (dataset::DataSet *terr = territories(m_data))
                terr->first();
        } else {
            setSearch(m_search.chopped(1));
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter ends the search and moves the focus to the insurers of the selected territory.
        setSearch({});
        m_ui->CompanyGrid->setFocus();
        return true;
    case Qt::Key_Escape:
        // The first Esc clears the prefix. Only an Esc with no prefix closes the dialog.
        if (m_search.isEmpty())
            reject();
        else
            setSearch({});
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Moving keys drop the prefix but return false, so the grid still moves the selection.
        setSearch({});
        return false;
    default:
        break;
    }
    if (isCyrillicLetter(text)) {
        // Letters add to the prefix: "М" then "о" searches for "Мо".
        setSearch(m_search + text);
        return true;
    }
    // Any other key ends the search and goes on to the grid.
    setSearch({});
    return false;
}

bool TSelectPolis::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->TerrGrid) {
        // Entering or leaving the territory grid drops the prefix, so a later letter starts a new
        // search.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            setSearch({});
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (territoryKey(key->key(), key->text()))
                return true;
        }
    } else if (watched == m_ui->CompanyGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // In the insurer grid, Enter accepts and Esc cancels. No search runs there.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace staycard
