#include "SheetWindows.h"

#include "SheetRules.h"
#include "TF_MTL.h"
#include "TfmMTLUSL.h"

#include "CardEdits.h"
#include "FailureReport.h"
#include "TData.h"

#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"

using namespace Qt::Literals::StringLiterals;

namespace sheet {

staycard::TStac::SheetWindow sheetWindows(db::TData &data, SheetRules &rules)
{
    return [&data, &rules](QWidget *parent, int kind) {
        const dataset::DataSet &sheet = *data.dataSet(u"MTL"_s);
        if (kind != staycard::kSheetService) {
            TF_MTL window(data, rules, parent);
            return widgets::MessageService::execDialog(&window) == QDialog::Accepted;
        }
        const bool isNew = sheet.state() == dataset::DataSetState::Insert;
        const QVariant id = sheet.field(u"ID"_s).value();
        const int number = sheet.field(u"NOM_MTL"_s).asInteger();
        TfmMTLUSL window(data, rules, parent);
        const bool accepted = widgets::MessageService::execDialog(&window) == QDialog::Accepted;
        // The services were written one by one; a sheet that is not made keeps none of them.
        if (!accepted && isNew) {
            QString error;
            if (!rules.deleteSheetRows(id, number, &error))
                forms::reportFailure(parent, error);
            rules.reopenServices();
        }
        return accepted;
    };
}

} // namespace sheet
