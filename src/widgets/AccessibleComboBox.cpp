/*
 * Provides an accessibility interface for combo boxes that reports the accessible name as Name
 * when one is set (else the shown text), the shown text as Value, and one action that opens the
 * list. The factory builds it only for QComboBox objects and returns null for anything else,
 * leaving those to the toolkit. installAccessibleComboBoxes registers that factory through a
 * function-local static, so it runs at most once however often it is called.
 */
#include "AccessibleComboBox.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace widgets {

namespace {

class AccessibleComboBox : public QAccessibleWidget
{
public:
    explicit AccessibleComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *box = static_cast<const QComboBox *>(widget());
        // An editable box shows its line edit's text; otherwise the current item's text is what is
        // shown.
        const QString shown = box->isEditable() && box->lineEdit() ? box->lineEdit()->text() : box->currentText();
        switch (t) {
        case QAccessible::Name:
            return box->accessibleName().isEmpty() ? shown : box->accessibleName();
        case QAccessible::Value:
            return shown;
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {showMenuAction()}; }

    void doAction(const QString &actionName) override
    {
        if (actionName == showMenuAction())
            static_cast<QComboBox *>(widget())->showPopup();
    }
};

QAccessibleInterface *comboBoxFactory(const QString &, QObject *object)
{
    if (auto *box = qobject_cast<QComboBox *>(object))
        return new AccessibleComboBox(box);
    return nullptr;
}

} // namespace

void installAccessibleComboBoxes()
{
    // The static's initialiser runs a single time, so each data-aware combo box may call this and
    // the factory is still registered once.
    static const bool installed = [] {
        QAccessible::installFactory(comboBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace widgets
