#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace db {
class TData;
}

namespace Ui {
class TSelectPolis;
}

namespace staycard {

// The insurer choice: a territory, found by typing the start of its name, then one of its insurers.
class TSelectPolis : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectPolis(db::TData &data, QWidget *parent = nullptr);
    ~TSelectPolis() override;

    // SHCOMPANY of the insurer in the list; empty when the territory has none.
    QString chosenInsurer() const;
    // The start of a territory name typed so far.
    QString searchText() const { return m_search; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool territoryKey(int key, const QString &text);
    void setSearch(const QString &text);

    std::unique_ptr<Ui::TSelectPolis> m_ui;
    db::TData &m_data;
    QString m_search;
};

} // namespace staycard
