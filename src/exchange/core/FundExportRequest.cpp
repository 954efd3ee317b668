/*
 * Builds an export request from the data module: its data directory, the company.dbf path joined
 * to the base directory the module reports for that file, and the Init.dbf "lpu" value as the
 * institution code; everything else keeps its default.
 */
#include "FundExportRequest.h"

#include "FileNames.h"
#include "TData.h"

using namespace Qt::Literals::StringLiterals;

namespace exchange {

FundExportRequest FundExportRequest::forData(db::TData &data)
{
    FundExportRequest request;
    request.dataDir = data.dataDir();
    request.companyFile = xbase::FileNames::join(data.baseDirectory(u"company.dbf"_s), u"company.dbf"_s);
    request.institutionCode = data.initValue(u"lpu"_s);
    return request;
}

} // namespace exchange
