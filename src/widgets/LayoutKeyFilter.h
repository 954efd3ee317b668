#pragma once

#include "KeyboardLayout.h"

#include <QObject>

// Stands in for switching the system's input language: while a layout is chosen, letters typed into the
// program's text fields are turned into the letters on the same keys of that layout.
class LayoutKeyFilter : public QObject
{
    Q_OBJECT

public:
    // The layout typed text is mapped to from now on, for the whole program; None maps nothing.
    static void setCurrentLayout(platform::KeyboardLayout::Layout layout);
    static platform::KeyboardLayout::Layout currentLayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LayoutKeyFilter(QObject *parent) : QObject(parent) {}
    static LayoutKeyFilter *instance();
};
