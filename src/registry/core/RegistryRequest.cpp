/*
 * Maps the registry payer codes 2 to 5 onto the dialog's captions, code 2 taking the first
 * caption.
 */
#include "RegistryRequest.h"

using namespace Qt::Literals::StringLiterals;

namespace registry {

QStringList RegistryRequest::paymentCaptions()
{
    return {u"Бюджет"_s, u"Платные услуги"_s, u"ДМС"_s, u"Другое"_s};
}

QString RegistryRequest::paymentCaption(int payment)
{
    // The index is shifted by FirstPayment, so payer 4 reads caption 2. Any code outside 2..5 gets
    // an empty string and is never used as an index.
    return isRegistryPayment(payment) ? paymentCaptions().at(payment - FirstPayment) : QString();
}

} // namespace registry
