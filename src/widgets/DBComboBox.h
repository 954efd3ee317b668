#pragma once

#include "DataControl.h"

#include <QComboBox>

namespace widgets {

// Drop-down of fixed texts bound to a character field that stores the text chosen (the home region's
// districts for RAION).
//   setItems({u"г. ..."_s, ...}); setDataSource(src); setDataField(u"RAION"_s);
//   editable (QComboBox's): a text not in the list may be typed; it is written when the box is left
// A stored text not in the list shows as typed when editable, as no choice otherwise.
class DBComboBox : public QComboBox, public DataControl
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit DBComboBox(QWidget *parent = nullptr);
    ~DBComboBox() override;

    QStringList items() const;
    void setItems(const QStringList &items);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    void showPopup() override;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void reload();
    bool write(const QString &text);
    bool canChange() const;

    bool m_readOnly = false;
    bool m_loading = false;
};

} // namespace widgets
