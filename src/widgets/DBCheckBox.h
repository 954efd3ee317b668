#pragma once

#include "DataControl.h"

#include <QCheckBox>

namespace widgets {

// Check box bound to a field that stores one value when checked and another when not ("1" / "0" unless set).
//   setDataSource(src); setDataField(u"PROF_DIAG"_s);
//   valueChecked / valueUnchecked: several accepted values may be given separated by ";", the first is written
// A field holding neither value shows the box unchecked. Toggling writes at once.
class DBCheckBox : public QCheckBox, public DataControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString valueChecked READ valueChecked WRITE setValueChecked)
    Q_PROPERTY(QString valueUnchecked READ valueUnchecked WRITE setValueUnchecked)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit DBCheckBox(QWidget *parent = nullptr);
    explicit DBCheckBox(const QString &text, QWidget *parent = nullptr);
    ~DBCheckBox() override;

    QString valueChecked() const { return m_valueChecked; }
    void setValueChecked(const QString &value);
    QString valueUnchecked() const { return m_valueUnchecked; }
    void setValueUnchecked(const QString &value);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

protected:
    void nextCheckState() override;

private:
    void reload();

    QString m_valueChecked;
    QString m_valueUnchecked;
    bool m_readOnly = false;
};

} // namespace widgets
