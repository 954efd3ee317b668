/*
 * Copies each buddy label's text, with mnemonic markers removed and whitespace simplified, onto
 * its control when that control has no accessible name yet.
 */
#include "AccessibleNames.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace widgets {

void nameControlsAfterLabels(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        QWidget *control = label->buddy();
        if (!control || !control->accessibleName().isEmpty())
            continue;
        QString name = label->text();
        // Doubled ampersands are parked as \x01 while single markers are dropped, so "R&&D &Unit"
        // becomes "R&D Unit".
        name.replace(u"&&"_s, u"\x01"_s).remove(u'&').replace(u'\x01', u'&');
        control->setAccessibleName(name.simplified());
    }
}

} // namespace widgets
