/*
 * Lists the QKoiki data set as a one-column grid of bed profiles and closes as accepted on OK, a
 * double click, or Enter in the grid. The caller then reads chosenProfile, which takes TIP from
 * the data set's current record, not from a row index of the grid.
 */
#include "TAddKoika.h"

#include "ControlBinding.h"
#include "ui_TAddKoika.h"

#include "DataSet.h"
#include "Field.h"
#include "TData.h"

#include <QHeaderView>
#include <QKeyEvent>

using namespace Qt::Literals::StringLiterals;

namespace refs {

TAddKoika::TAddKoika(db::TData &data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TAddKoika>()), m_data(data)
{
    m_ui->setupUi(this);
    m_ui->DBGrid1->setDataSource(forms::moduleSource(data, u"QKoiki"_s, this));
    m_ui->DBGrid1->setColumns({{u"PROFIL"_s, u"Профиль коек"_s}});
    m_ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    m_ui->DBGrid1->verticalHeader()->hide();
    m_ui->DBGrid1->setAccessibleName(m_ui->LabelKoiki->text());
    m_ui->DBGrid1->installEventFilter(this);
    // A double click on a profile chooses it just as OK does.
    connect(m_ui->DBGrid1, &QAbstractItemView::doubleClicked, this, &TAddKoika::accept);
    connect(m_ui->bOk, &QPushButton::clicked, this, &TAddKoika::accept);
    connect(m_ui->bCancel, &QPushButton::clicked, this, &TAddKoika::reject);
}

TAddKoika::~TAddKoika() = default;

std::optional<int> TAddKoika::chosenProfile() const
{
    dataset::DataSet *profiles = m_data.dataSet(u"QKoiki"_s);
    // An inactive or empty data set has no current record to read, so the choice is empty even
    // after OK.
    if (!profiles->isActive() || profiles->isEmpty())
        return std::nullopt;
    return profiles->field(u"TIP"_s).asInteger();
}

bool TAddKoika::eventFilter(QObject *watched, QEvent *event)
{
    // Both the main and the keypad Enter key accept. The event is consumed so the grid does not
    // also act on it.
    if (watched == m_ui->DBGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace refs
