/*
 * Builds a placeholder mode child that shows only a centred notice.
 */
#include "PendingModeWindow.h"

#include <QLabel>
#include <QVBoxLayout>

PendingModeWindow::PendingModeWindow(const QString &name, const QString &caption, QWidget *parent) : QWidget(parent)
{
    // TOpenForm::currentModeChild finds mode children by this name.
    setObjectName(name);
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Этот режим будет доступен в следующей версии программы."), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
