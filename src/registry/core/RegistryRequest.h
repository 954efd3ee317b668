#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace registry {

// What one registry is made for: the period (both days included), the payer and the hospital type the program
// runs in, on which the bed days of the listed 24-hour stays depend.
struct RegistryRequest
{
    QDate from;
    QDate to;
    int payment = FirstPayment; // OPLAT of the stays listed
    int hospitalType = 1;

    // Stays paid by the fund (1) never enter a registry; the other payers do, in this order.
    static constexpr int FirstPayment = 2;
    static constexpr int LastPayment = 5;

    // "Бюджет", "Платные услуги", "ДМС", "Другое": the payers FirstPayment.. LastPayment as the dialog offers them.
    static QStringList paymentCaptions();
    // The caption of a payer, empty for one no registry is made for.
    static QString paymentCaption(int payment);
    static bool isRegistryPayment(int payment) { return payment >= FirstPayment && payment <= LastPayment; }
};

} // namespace registry
