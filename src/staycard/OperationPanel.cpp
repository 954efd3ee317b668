#include "OperationPanel.h"

#include "ui_OperationPanel.h"

#include "AccessibleNames.h"

using namespace Qt::Literals::StringLiterals;

namespace staycard {

OperationPanel::OperationPanel(QWidget *parent) : QFrame(parent), m_ui(std::make_unique<Ui::OperationPanel>())
{
    m_ui->setupUi(this);
    // The names of the coded entries are read beside the codes, which the labels name.
    const std::pair<QWidget *, QString> names[] = {
        {m_ui->DBEditTextOper, u"Название операции"_s},
        {m_ui->DBEditTextComplic, u"Название осложнения"_s},
        {m_ui->DBEditTextAnaest, u"Название анестезиологического пособия"_s}};
    for (const auto &[name, text] : names) {
        name->setAccessibleName(text);
        // Shown, not typed: Tab and Enter go from a code to the next code.
        name->setFocusPolicy(Qt::ClickFocus);
    }
    widgets::nameControlsAfterLabels(this);
}

OperationPanel::~OperationPanel() = default;

} // namespace staycard
