#pragma once

#include <QDialog>

#include <memory>

namespace db {
class TData;
}

namespace Ui {
class TNewRec;
}

namespace staycard {

// The document dialog: the patient's document, policy and its dates typed straight into the current stay, and
// whether the patient is local, which decides what a policy missing from the insured-persons base means.
class TNewRec : public QDialog
{
    Q_OBJECT

public:
    explicit TNewRec(db::TData &data, QWidget *parent = nullptr);
    ~TNewRec() override;

    // Shows the dialog modally under `caption`; true on OK.
    bool run(const QString &caption);
    // "Местный" chosen (the choice is not stored).
    bool isLocal() const;
    // The passport-type row is shown for a passport of an out-of-region patient, above the document's series.
    void applyLayout();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui::TNewRec> m_ui;
    db::TData &m_data;
};

} // namespace staycard
