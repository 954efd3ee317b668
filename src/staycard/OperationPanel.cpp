#include "OperationPanel.h"

#include "ui_OperationPanel.h"

#include "AccessibleNames.h"

using namespace Qt::Literals::StringLiterals;

namespace staycard {

OperationPanel::OperationPanel(QWidget *parent) : QFrame(parent), m_ui(std::make_unique<Ui::OperationPanel>())
{
    m_ui->setupUi(this);
    // The names of the coded entries are read beside the codes, which the labels name.
    m_ui->DBEditTextOper->setAccessibleName(u"Название операции"_s);
    m_ui->DBEditTextComplic->setAccessibleName(u"Название осложнения"_s);
    m_ui->DBEditTextAnaest->setAccessibleName(u"Название анестезиологического пособия"_s);
    widgets::nameControlsAfterLabels(this);
}

OperationPanel::~OperationPanel() = default;

} // namespace staycard
