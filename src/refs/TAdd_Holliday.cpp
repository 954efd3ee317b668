/*
 * Collects a date, a name and a check box for a new entry in the holiday book and passes them to
 * addHoliday on the Holiday data set. The dialog closes as accepted only when addHoliday succeeds.
 */
#include "TAdd_Holliday.h"

#include "HolidayBook.h"
#include "ui_TAdd_Holliday.h"

#include "TData.h"

#include "FieldAids.h"
#include "MessageService.h"

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace refs {

TAdd_Holliday::TAdd_Holliday(db::TData &data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TAdd_Holliday>()), m_data(data)
{
    m_ui->setupUi(this);
    m_ui->MaskEdit1->setAccessibleName(u"Дата"_s);
    m_ui->Edit1->setAccessibleName(u"Наименование праздника"_s);
    widgets::layoutOnEntry(m_ui->Edit1, platform::KeyboardLayout::Russian);
    connect(m_ui->bAdd, &QPushButton::clicked, this, &TAdd_Holliday::bAddClick);
    connect(m_ui->bCancel, &QPushButton::clicked, this, &TAdd_Holliday::reject);
}

TAdd_Holliday::~TAdd_Holliday() = default;

void TAdd_Holliday::bAddClick()
{
    QString why;
    // On a refusal the reason from addHoliday is shown and the dialog stays open with what was
    // typed, so the entry can be corrected.
    if (!addHoliday(*m_data.dataSet(u"Holiday"_s), m_ui->MaskEdit1->text(), m_ui->Edit1->text(),
                    m_ui->CheckBox1->isChecked(), &why)) {
        MessageService::warning(this, why);
        return;
    }
    accept();
}

} // namespace refs
