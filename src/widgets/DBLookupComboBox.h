#pragma once

#include "DataControl.h"

#include <QComboBox>

namespace widgets {

class DataSetTableModel;

// Drop-down list bound to a field that stores the key of a row of a reference table or query.
//   setDataSource(stays); setDataField(u"SOCIUM"_s);
//   setListSource(socium); setKeyField(u"NSOCIUM"_s); setListField(u"SOCIUM"_s); setDropDownRows(12);
//   listField may name several fields separated by ";": the drop-down shows them as columns, the box the first
//   keyValue()   the key shown (null when the field's value is not in the list)
//   closeUp()    the drop-down closed (after a choice was written)
// The list follows its source: filters and ranges put on the reference data set change what is offered.
class DBLookupComboBox : public QComboBox, public DataControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString keyField READ keyField WRITE setKeyField)
    Q_PROPERTY(QString listField READ listField WRITE setListField)
    Q_PROPERTY(int dropDownRows READ dropDownRows WRITE setDropDownRows)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    ~DBLookupComboBox() override;

    dataset::DataSource *listSource() const;
    void setListSource(dataset::DataSource *source);
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString &name);
    QString listField() const { return m_listField; }
    void setListField(const QString &names);
    int dropDownRows() const { return maxVisibleItems(); }
    void setDropDownRows(int rows) { setMaxVisibleItems(rows); }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    QVariant keyValue() const;
    // Bound: writes the key (false when refused or not in the list); unbound: only shows it.
    bool setKeyValue(const QVariant &key);

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void closeUp();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void reload();
    void refreshModel();
    int rowOfKey(const QVariant &key) const;
    QVariant keyAt(int row) const;
    void onActivated(int row);
    bool canChange() const;
    void emitPendingCloseUp();

    DataSetTableModel *m_model;
    QString m_keyField;
    QString m_listField;
    QVariant m_unboundKey;
    bool m_readOnly = false;
    bool m_loading = false;
    bool m_closeUpPending = false;
};

} // namespace widgets
