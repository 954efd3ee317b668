#pragma once

#include "KeyboardLayout.h"

#include <QObject>

class QWidget;

// Stands in for switching the system's input language per field: a field that asked for a layout gets each
// typed key as that layout would give it (by the key's position, so a system layout that is already the
// wanted one passes through unchanged); a field that asked for nothing is never touched.
class LayoutKeyFilter : public QObject
{
    Q_OBJECT

public:
    // The layout keys typed into `field` follow from now on; None gives the field back its plain keys.
    static void setFieldLayout(QWidget *field, platform::KeyboardLayout::Layout layout);
    static platform::KeyboardLayout::Layout fieldLayout(const QWidget *field);
    // The switch as the program's windows ask for it on entering a field: it applies to the focused field.
    static void setCurrentLayout(platform::KeyboardLayout::Layout layout);
    // The layout last asked for.
    static platform::KeyboardLayout::Layout currentLayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LayoutKeyFilter(QObject *parent) : QObject(parent) {}
    static LayoutKeyFilter *instance();
};
