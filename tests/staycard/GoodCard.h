#pragma once

#include <QDate>
#include <QVariantMap>

// The stay of a 40-year-old home patient, admitted 10.03.2024 and discharged 15.03.2024, that passes every rule of
// the card check. The tests of the check start from it and change what their rule reads.
inline QVariantMap goodCardValues()
{
    using namespace Qt::StringLiterals;
    return {{u"TIP_STAC"_s, 1},
            {u"DOKUMENT"_s, 1},
            {u"FAMILY"_s, u"Иванова"_s},
            {u"NAME"_s, u"Анна"_s},
            {u"DR"_s, QDate(1983, 5, 15)},
            {u"POL"_s, 2},
            {u"RAION"_s, u"Центральный"_s},
            {u"PUNCT"_s, u"Город"_s},
            {u"OPLAT"_s, 1},
            {u"POLIS"_s, u"01"_s},
            {u"SOCIUM"_s, u"02"_s},
            {u"KATEGOR"_s, 0},
            {u"PROFILE"_s, 5},
            {u"RW_RESULT"_s, 2},
            {u"AIDS_RESUL"_s, 2},
            {u"IN_STAC"_s, QDate(2024, 3, 10)},
            {u"OUT_STAC"_s, QDate(2024, 3, 15)},
            {u"DZ"_s, QDate(2024, 3, 15)},
            {u"STAC_DIAG"_s, u"I21.0"_s},
            {u"OTDELENIE"_s, 3},
            {u"RES_LECEN"_s, 1},
            {u"ISHOD_LECE"_s, 1},
            {u"NUMBER"_s, u"1234567890"_s},
            {u"POL_OBL"_s, u"1137"_s},
            {u"OBL"_s, 1137},
            {u"NUM_KARTA"_s, 0}};
}
