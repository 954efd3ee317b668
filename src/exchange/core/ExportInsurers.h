#pragma once

#include <QList>
#include <QString>

namespace exchange {

// The insurers of the home territory, as the export offers them: the company.dbf rows whose TERR is the
// home territory's code, in table order.
class ExportInsurers
{
public:
    struct Insurer
    {
        QString name; // COMPANY, trimmed
        QString code; // SHCOMPANY, trimmed
    };

    // The list's last item, which stands for the patients insured outside the territory.
    static QString outOfRegionItem();

    // false with errorString() when company.dbf cannot be read.
    bool load(const QString &companyFile);
    const QList<Insurer> &insurers() const { return m_insurers; }
    // The insurers' names followed by the out-of-region item.
    QStringList items() const;
    // The insurer of that name, null when none has it.
    const Insurer *find(const QString &name) const;
    QString errorString() const { return m_error; }

private:
    QList<Insurer> m_insurers;
    QString m_error;
};

} // namespace exchange
