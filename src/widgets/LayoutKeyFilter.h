#pragma once

#include "KeyboardLayout.h"

#include <QObject>

class QWidget;

// Stands in for switching the system's input language: typed keys come as the layout last switched to would
// give them (by the key's position, so a system layout that is already the wanted one passes through
// unchanged), in every field, as a system-wide switch would; a field given a layout of its own keeps it.
// Before any switch, keys pass through untouched.
class LayoutKeyFilter : public QObject
{
    Q_OBJECT

public:
    // The layout keys typed into `field` follow whatever the switch; None makes the field follow the switch.
    static void setFieldLayout(QWidget *field, platform::KeyboardLayout::Layout layout);
    // The layout keys typed into `field` follow now: its own, or the one last switched to.
    static platform::KeyboardLayout::Layout fieldLayout(const QWidget *field);
    // The switch as the program's windows ask for it on entering a field; it stays until the next one.
    static void setCurrentLayout(platform::KeyboardLayout::Layout layout);
    // The layout last asked for.
    static platform::KeyboardLayout::Layout currentLayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LayoutKeyFilter(QObject *parent) : QObject(parent) {}
    static LayoutKeyFilter *instance();
};
