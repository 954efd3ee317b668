#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

// The start-up picture with the opening's gauge and status line.
class SplashWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SplashWindow(const QString &picturePath, QWidget *parent = nullptr);

    // Shows the splash and paints it before the opening takes the event loop.
    void showAtOnce();
    void setStatus(const QString &text);
    void advance();
    int gaugePosition() const;
    // Hides the gauge and removes the splash at the next timer tick.
    void releaseSoon();

Q_SIGNALS:
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Timer1Timer();

    QPixmap m_picture;
    QProgressBar *m_progress;
    QLabel *m_label;
    QTimer *m_timer;
};
