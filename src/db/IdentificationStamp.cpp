#include "IdentificationStamp.h"

#include "Codepage.h"

#include <QCryptographicHash>

namespace db {

QString identificationStamp(const QString &id, const QString &mcod, const QString &polis)
{
    // The program digests its in-memory text, which is code page 1251.
    const QByteArray text =
        xbase::Codepage::encode(id.trimmed() + mcod.trimmed() + polis.trimmed(), xbase::Codepage::Cp1251);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper());
}

QString stayIdText(double id)
{
    return QString::number(qint64(id));
}

} // namespace db
