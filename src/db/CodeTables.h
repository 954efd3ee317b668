#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// The fixed code tables of the stay's coded fields (A–J) and its two bit sets, with the texts the card's
// controls offer and the printed card shows. The stored values are the codes; the texts are never stored.
class CodeTables
{
public:
    struct Item
    {
        int code = 0;
        QString text;
    };
    struct Table
    {
        QChar letter;       // 'A'..'J'; a null character for the bit sets
        QStringList fields; // the stay fields coded by it
        QList<Item> items;  // in the order the controls offer them
    };

    // What a coded field whose value has no text shows.
    static QString noData();

    // The table of a letter; null for any other letter.
    static const Table *byLetter(QChar letter);
    // The table that codes a stay field (name without regard to case); null for an uncoded field.
    static const Table *byField(const QString &field);
    // The text of a code of a field's table; noData() when the field is not coded or the code has no text.
    static QString text(const QString &field, int code);

    // INTOXICAT: 1 "Алкогольного", 2 "Наркотического".
    static const Table &intoxication();
    // ACCOMP_L1..ACCOMP_L3 of the stay: 1 "Диагностика", 2 "Консультация", 4 "Лечение".
    static const Table &carePurposes();
    // The texts of the bits set in `value`, in the set's order.
    static QStringList bitTexts(const Table &bits, int value);
};

} // namespace db
