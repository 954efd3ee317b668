/*
 * Keeps at most one hint at a time. The hint is a tooltip-style label with the edit's tooltip
 * text, parented to the edit and deleted after durationMs(count); its guarded pointer then reads
 * null, which ends isShown().
 */
#include "FlashHint.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// The one hint shown at a time.
QPointer<QLabel> g_hint;

} // namespace

bool FlashHint::isShown()
{
    return !g_hint.isNull();
}

void FlashHint::show(QWidget *edit, int count)
{
    if (isShown() || !edit)
        return;
    auto *hint = new QLabel(edit->toolTip(), edit, Qt::ToolTip);
    hint->setObjectName(QStringLiteral("FlashHint"));
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);
    hint->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; color: black; border: 1px solid #767676; }"));
    if (QScreen *screen = edit->screen())
        hint->setMaximumWidth(screen->geometry().width());
    hint->adjustSize();
    hint->resize(hint->width() + 6, hint->height() + 2);
    hint->move(edit->mapToGlobal(QPoint(0, -25)));
    hint->show();
    g_hint = hint;
    // With count 2 the hint stays 450 ms. It also goes away earlier if the edit is deleted.
    QTimer::singleShot(FlashHint::durationMs(count), hint, [hint] { hint->deleteLater(); });
}
