#pragma once

namespace dataset {

// CalcFields and Filter are the short states in which calculated fields are written and filters read rows.
enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields, Filter };

} // namespace dataset
