#pragma once

#include <functional>

namespace dataset {

class DataSet;

// Handlers of a data set, in the roles the original engine gave them. A before-handler (and the new-record
// handler) abandons the operation by calling DataSet::abort(); the operation then returns false and leaves the
// data set as it was before the call.
struct DataSetEvents
{
    using Handler = std::function<void(DataSet &)>;
    using FilterHandler = std::function<bool(DataSet &)>; // true keeps the record

    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeInsert, afterInsert, onNewRecord;
    Handler beforeEdit, afterEdit;
    Handler beforePost, afterPost;
    Handler beforeCancel, afterCancel;
    Handler beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll;
    Handler onCalcFields;
    FilterHandler onFilterRecord;
};

} // namespace dataset
