#pragma once

#include "DocumentTemplate.h"
#include "StayValues.h"

#include <QString>

#include <optional>

namespace staycard {

// The stored data the card check consults besides the card itself.
class CardReferences
{
public:
    virtual ~CardReferences() = default;

    // Stored stays with the card's NOMIB, TIP_STAC and NUM_KARTA, another ID and an admission in the same year.
    virtual int duplicateCount(const StayValues &stay) = 0;
    // NOZOLOG of the standard of care with that code; no value when there is no such code.
    virtual std::optional<QString> mesNozolog(const QString &code) = 0;
    // The templates of a federal document kind (f_docs.dbf C_DOC); no value when the kind is not listed.
    virtual std::optional<DocumentTemplate> documentTemplate(int kind) = 0;
    // The last error of a lookup, empty when all went well; a check with a failed lookup is not trusted.
    virtual QString errorString() const = 0;
};

} // namespace staycard
