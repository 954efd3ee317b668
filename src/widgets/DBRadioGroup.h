#pragma once

#include "DataControl.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace widgets {

// Group of radio buttons bound to a field that stores one value per item.
//   setTitle(u"  Пол  "_s); setItems({u"Мужской"_s, u"Женский"_s}); setValues({u"1"_s, u"2"_s});
//   setDataSource(src); setDataField(u"POL"_s);
//   itemIndex()  the item chosen, -1 when the field's value is none of the values
//   value()      the chosen item's value ("" when none); without values an item's text is its value
//   changed()    the shown choice changed, from the data or the user (the window shows and hides parts on it)
//   clicked()    the user chose an item (after it was written)
// Unbound (no data source), the group is a plain radio group; itemIndex can then be set directly.
class DBRadioGroup : public QGroupBox, public DataControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(QStringList values READ values WRITE setValues)
    Q_PROPERTY(int columns READ columns WRITE setColumns)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex NOTIFY changed)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit DBRadioGroup(QWidget *parent = nullptr);
    ~DBRadioGroup() override;

    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);
    QStringList values() const { return m_values; }
    void setValues(const QStringList &values);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    int itemIndex() const;
    // Bound: writes the item's value (false when refused); unbound: only shows it.
    bool setItemIndex(int index);
    QString value() const;
    QRadioButton *button(int index) const;

Q_SIGNALS:
    void changed();
    void clicked();

private:
    void rebuild();
    void reload();
    void showIndex(int index);
    void checkButtons(int index);
    void onButtonClicked(int index);
    QString valueAt(int index) const;

    QButtonGroup *m_group;
    QGridLayout *m_layout;
    QStringList m_items;
    QStringList m_values;
    int m_columns = 1;
    int m_shown = -1;
    bool m_readOnly = false;
};

} // namespace widgets
