#pragma once

#include <QDialog>

#include <memory>

namespace db {
class TData;
}

namespace Ui {
class TfmParents;
}

namespace staycard {

// The representative of a child without a policy of its own, typed into the stay's representative row (which
// the caller has put into edit); the policy fills the names and birth date from the insured-persons base.
class TfmParents : public QDialog
{
    Q_OBJECT

public:
    explicit TfmParents(db::TData &data, QWidget *parent = nullptr);
    ~TfmParents() override;

    // Looks the representative's policy up once both series and number are typed.
    void policyExit();

    void accept() override;

private:
    std::unique_ptr<Ui::TfmParents> m_ui;
    db::TData &m_data;
};

} // namespace staycard
