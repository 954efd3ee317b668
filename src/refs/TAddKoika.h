#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace db {
class TData;
}

namespace Ui {
class TAddKoika;
}

namespace refs {

// The choice of a 24-hour bed profile for a department. Enter or a double click in the list chooses, Escape
// cancels.
class TAddKoika : public QDialog
{
    Q_OBJECT

public:
    explicit TAddKoika(db::TData &data, QWidget *parent = nullptr);
    ~TAddKoika() override;

    // TIP of the profile on which the list stands; none when the list is empty.
    std::optional<int> chosenProfile() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TAddKoika> m_ui;
    db::TData &m_data;
};

} // namespace refs
