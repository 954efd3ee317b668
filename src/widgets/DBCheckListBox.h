#pragma once

#include "DataControl.h"

#include <QList>
#include <QListWidget>

namespace widgets {

// List of check boxes bound to a numeric field that holds the sum of the bits of the checked items.
//   setItems({u"Диагностика"_s, u"Консультация"_s, u"Лечение"_s}); // bits 1, 2, 4 unless setBits() says otherwise
//   setDataSource(src); setDataField(u"ACCOMP_L1"_s);
//   bitValue()  the sum the checks show
//   clicked()   the user toggled an item (after the sum was written)
class DBCheckListBox : public QListWidget, public DataControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(QList<int> bits READ bits WRITE setBits)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit DBCheckListBox(QWidget *parent = nullptr);
    ~DBCheckListBox() override;

    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);
    QList<int> bits() const;
    void setBits(const QList<int> &bits);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    int bitValue() const;
    // Bound: writes the sum (false when refused); unbound: only shows it.
    bool setBitValue(int value);

Q_SIGNALS:
    void clicked();

private:
    void rebuild();
    void reload();
    void showBits(int value);
    void onItemChanged(QListWidgetItem *item);

    QStringList m_items;
    QList<int> m_bits;
    int m_unboundValue = 0;
    bool m_readOnly = false;
    bool m_loading = false;
};

} // namespace widgets
