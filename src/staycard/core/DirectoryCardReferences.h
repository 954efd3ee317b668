#pragma once

#include "CardReferences.h"

#include <QHash>

namespace staycard {

// The card check's lookups over the stored files: the stays and MES.DBF of the data directory, f_docs.dbf of
// the reference directory. Read only; answers of MES.DBF and f_docs.dbf are kept for the next card.
class DirectoryCardReferences : public CardReferences
{
public:
    DirectoryCardReferences(QString dataDir, QString spravDir);

    int duplicateCount(const StayValues &stay) override;
    std::optional<QString> mesNozolog(const QString &code) override;
    std::optional<DocumentTemplate> documentTemplate(int kind) override;
    QString errorString() const override { return m_error; }

    // The statement rule 1 runs, built from the card's values.
    static QString duplicateStatement(const StayValues &stay);

    // For a check of many stored cards: reads the stays once and answers rule 1 from memory, as the statement
    // would, instead of one pass over the stay table per card. False with errorString() when unreadable.
    bool indexStoredStays();

private:
    QString m_dataDir;
    QString m_spravDir;
    QString m_error;
    QHash<QString, std::optional<QString>> m_mes;
    QHash<int, std::optional<DocumentTemplate>> m_documents;
    std::optional<QHash<QString, QList<qint64>>> m_stays; // stay IDs by number, type, card number and year
};

} // namespace staycard
