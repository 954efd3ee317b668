#pragma once

#include <QWidget>

// Stands in for a mode window whose subsystem has not arrived yet: right name and caption, no data.
class PendingModeWindow : public QWidget
{
    Q_OBJECT

public:
    PendingModeWindow(const QString &name, const QString &caption, QWidget *parent = nullptr);
};
