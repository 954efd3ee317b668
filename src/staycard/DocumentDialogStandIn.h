#pragma once

#include <QDialog>

class QLineEdit;

namespace dataset {
class DataSet;
}

namespace staycard {

// Stand-in for the document dialog until the patient lookup arrives: asks the policy series and number and,
// on OK, writes them into the stay being edited. It searches no base of insured persons.
class DocumentDialogStandIn : public QDialog
{
    Q_OBJECT

public:
    DocumentDialogStandIn(dataset::DataSet *stays, const QString &caption, QWidget *parent = nullptr);

    void accept() override;

private:
    dataset::DataSet *m_stays;
    QLineEdit *m_seria;
    QLineEdit *m_number;
};

} // namespace staycard
