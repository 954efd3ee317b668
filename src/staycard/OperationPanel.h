#pragma once

#include <QFrame>

#include <memory>

namespace Ui {
class OperationPanel;
}

namespace staycard {

// One operation of the stay as the operations page shows it; the page's panel grid makes three of them.
class OperationPanel : public QFrame
{
    Q_OBJECT

public:
    explicit OperationPanel(QWidget *parent = nullptr);
    ~OperationPanel() override;

private:
    std::unique_ptr<Ui::OperationPanel> m_ui;
};

} // namespace staycard
