/*
 * A frameless, always-on-top start-up window of fixed size that shows a picture, or a drawn
 * substitute, with a 16-step gauge and a status line under it. The caller shows it with
 * showAtOnce, moves it on with advance and setStatus while the opening blocks the event loop, then
 * calls releaseSoon. That hides the gauge and starts a one-second timer whose single tick hides
 * the window, emits released and schedules its own deletion. Anyone holding the pointer must drop
 * it on released.
 */
#include "SplashWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

SplashWindow::SplashWindow(const QString &picturePath, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(picturePath), m_progress(new QProgressBar(this)), m_label(new QLabel(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(489, 316);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 16);
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("Открытие базы данных "));
    m_progress->setTextVisible(true);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: #0000c0; font-weight: bold; background: transparent;"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->addStretch();
    layout->addWidget(m_progress);
    layout->addWidget(m_label);

    m_timer->setObjectName(QStringLiteral("Timer1"));
    // One second between releaseSoon and the release, counted only once the event loop runs again.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SplashWindow::Timer1Timer);

    // Centred on the primary screen's full geometry. With no primary screen the window keeps its
    // default position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void SplashWindow::showAtOnce()
{
    show();
    // The opening keeps the event loop busy; until the window system has mapped the splash a repaint
    // draws nowhere and the user looks at an empty rectangle.
    QElapsedTimer waited;
    waited.start();
    // Waits at most 500 ms, handing the event loop slices of up to 50 ms with user input held
    // back. It stops at once when the window has no native handle.
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    repaint();
}

void SplashWindow::setStatus(const QString &text)
{
    m_label->setText(text);
    // This is repaint rather than update, because the opening holds the event loop and a queued
    // update would not be painted until it ends.
    repaint();
}

void SplashWindow::advance()
{
    m_progress->setValue(m_progress->value() + 1);
}

int SplashWindow::gaugePosition() const
{
    return m_progress->value();
}

void SplashWindow::releaseSoon()
{
    m_progress->hide();
    m_timer->start();
}

void SplashWindow::Timer1Timer()
{
    // Stopping first keeps the tick from repeating. deleteLater comes after the emit, so handlers
    // of released still run against a live object.
    m_timer->stop();
    hide();
    Q_EMIT released();
    deleteLater();
}

void SplashWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_picture.isNull()) {
        // The picture is stretched to the whole fixed 489×316 area, whatever its own proportions.
        p.drawPixmap(rect(), m_picture);
        return;
    }
    // Without the picture file the splash still looks like the program's own.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xf4, 0xf8, 0xfc));
    g.setColorAt(1, QColor(0xc8, 0xd8, 0xec));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x1c, 0x3c, 0x78));
    // Shrinking by one pixel keeps the frame's right and bottom lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 50, width(), 60), Qt::AlignCenter, QStringLiteral("МЕДАРОК"));
    QFont sub = font();
    sub.setPointSize(11);
    p.setFont(sub);
    p.drawText(QRect(20, 115, width() - 40, 50), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Статистический учёт пациентов, выбывших из стационара"));
}

void SplashWindow::changeEvent(QEvent *event)
{
    // While it exists the splash comes back to the front whenever it loses activation.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        raise();
    QWidget::changeEvent(event);
}
