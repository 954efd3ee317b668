/*
 * Returns the opener the stay card calls for a sheet. Any kind other than kSheetService gets
 * TF_MTL, and the service kind gets TfmMTLUSL, each shown modally and discarded after closing.
 * data and rules are held by reference.
 */
#include "SheetWindows.h"

#include "SheetRules.h"
#include "TF_MTL.h"
#include "TfmMTLUSL.h"

#include "CardEdits.h"

#include "MessageService.h"

namespace sheet {

staycard::TStac::SheetWindow sheetWindows(db::TData &data, SheetRules &rules)
{
    return [&data, &rules](QWidget *parent, int kind) {
        if (kind != staycard::kSheetService) {
            TF_MTL window(data, rules, parent);
            return widgets::MessageService::execDialog(&window) == QDialog::Accepted;
        }
        TfmMTLUSL window(data, rules, parent);
        return widgets::MessageService::execDialog(&window) == QDialog::Accepted;
    };
}

} // namespace sheet
