#include "OperationPanel.h"

#include "ui_OperationPanel.h"

namespace staycard {

OperationPanel::OperationPanel(QWidget *parent) : QFrame(parent), m_ui(std::make_unique<Ui::OperationPanel>())
{
    m_ui->setupUi(this);
}

OperationPanel::~OperationPanel() = default;

} // namespace staycard
