#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class Tkontr;
}

namespace staycard {

// "Результаты контроля": the findings of a check, one a line. Made once and reused by every check of the
// program; a button, not the close box, ends it.
class Tkontr : public QDialog
{
    Q_OBJECT

public:
    enum class Outcome { ReturnToEditing, DiscardChanges };

    explicit Tkontr(QWidget *parent = nullptr);
    ~Tkontr() override;

    void clearLines();
    void addLine(const QString &line);
    void setLines(const QStringList &lines);
    QStringList lines() const;

    // Run by "Не сохранять внесенные изменения" before the window closes.
    void setDiscardHandler(std::function<void()> handler) { m_discard = std::move(handler); }
    Outcome showModal();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void bDiscardClick();
    void discard();

    std::unique_ptr<Ui::Tkontr> m_ui;
    std::function<void()> m_discard;
    Outcome m_outcome = Outcome::ReturnToEditing;
};

} // namespace staycard
