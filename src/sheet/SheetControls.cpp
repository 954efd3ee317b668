/*
 * Helpers shared by the sheet windows. They size the data controls from sample texts measured in
 * the window's font, push typed edit texts into the data, and make the check-results window, whose
 * discard rolls back the card's changes. widthOf adds the style's frame width on both sides and a
 * 12-pixel margin to the sample's text advance.
 */
#include "SheetControls.h"

#include "CodedFieldEdit.h"

#include "CardDiscard.h"
#include "FailureReport.h"
#include "Tkontr.h"

#include "DBCheckListBox.h"
#include "DBDateEdit.h"
#include "DBEdit.h"
#include "DBLookupComboBox.h"

#include <QStyle>

using namespace Qt::Literals::StringLiterals;

namespace sheet {

void fitSheetControls(QWidget *window)
{
    const auto widthOf = [window](const QString &sample) {
        return window->fontMetrics().horizontalAdvance(sample) +
               2 * window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12;
    };
    // Date edits found among the mask edits get the date sample; every other mask edit gets the
    // code sample.
    for (auto *edit : window->findChildren<widgets::DBMaskEdit *>()) {
        if (qobject_cast<widgets::DBDateEdit *>(edit))
            edit->setFixedWidth(widthOf(u"00.00.00000"_s));
        else
            edit->setFixedWidth(widthOf(u"W00.0000"_s));
    }
    // Controls are found by object name, and a name missing from the window is skipped. REANIM
    // gets six digits, APP_KD and KOLVO get four, and the rest get eleven.
    for (const QString &name :
         {u"KOD_MES"_s, u"MES_ACC1"_s, u"MES_ACC2"_s, u"MES_ACC3"_s, u"REANIM"_s, u"APP_KD"_s, u"KOLVO"_s})
        if (auto *edit = window->findChild<QWidget *>(name))
            edit->setFixedWidth(widthOf(name == u"REANIM"                       ? u"000000"_s
                                        : name == u"APP_KD" || name == u"KOLVO" ? u"0000"_s
                                                                                : u"00000000000"_s));
    for (auto *coded : window->findChildren<CodedFieldEdit *>())
        coded->setFixedWidth(widthOf(u"обслед. не выполн.__"_s));
    // Drop-downs take their width from a minimum of 24 characters instead of their longest item.
    for (auto *lookup : window->findChildren<widgets::DBLookupComboBox *>()) {
        lookup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        lookup->setMinimumContentsLength(24);
    }
    for (auto *actions : window->findChildren<widgets::DBCheckListBox *>()) {
        actions->setFlow(QListView::LeftToRight);
        actions->setWrapping(false);
        actions->setSpacing(2);
        actions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        actions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        actions->setMaximumHeight(QWIDGETSIZE_MAX);
        // One row high: the first row's size hint plus the frame on both sides plus 6 pixels, so
        // the actions sit in a single unscrolled line.
        actions->setFixedHeight(actions->sizeHintForRow(0) + 2 * actions->frameWidth() + 6);
        actions->setMinimumWidth(widthOf(u"Консультация    Лечение    Диагностика________"_s));
    }
}

void commitTypedEdits(QWidget *window)
{
    // Every DBEdit in the window, coded ones included, commits its text.
    for (auto *edit : window->findChildren<widgets::DBEdit *>())
        edit->commit();
}

staycard::Tkontr *makeCheckResults(QWidget *window, db::TData &data)
{
    auto *results = new staycard::Tkontr(window);
    results->setObjectName(QStringLiteral("Tkontr"));
    // The handler holds data by reference, so the TData has to outlive the results window. A
    // failed discard is reported over the sheet window.
    results->setDiscardHandler([window, &data] {
        QString error;
        if (!staycard::discardCardChanges(data, &error))
            forms::reportFailure(window, error);
    });
    return results;
}

} // namespace sheet
