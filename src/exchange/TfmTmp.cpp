/*
 * A frameless, fixed-size notice with an information icon and a one-line step text. The caller
 * shows it centred and changes the step as a long job goes on in the same thread, and each call
 * handles pending events so the change shows at once.
 */
#include "TfmTmp.h"

#include "ui_TfmTmp.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

namespace exchange {

TfmTmp::TfmTmp(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_ui(std::make_unique<Ui::TfmTmp>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("fmTmp"));
    setFixedSize(238, 58);
    m_ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
}

TfmTmp::~TfmTmp() = default;

void TfmTmp::showCentred()
{
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                          : QRect(0, 0, width(), height()));
    // The window's own centre is subtracted so that it sits on the area's centre. For example, a
    // 238×58 window over a 1000×800 area at (0,0) lands at (381,371).
    move(area.center() - rect().center());
    show();
    QApplication::processEvents();
}

void TfmTmp::setStep(const QString &text)
{
    m_ui->Label1->setText(text);
    repaint();
    QApplication::processEvents();
}

QString TfmTmp::step() const
{
    return m_ui->Label1->text();
}

} // namespace exchange
