#pragma once

#include <QString>
#include <QStringList>

namespace staycard {

// Series and number templates of an identity document kind (f_docs.dbf), and the test of a document
// against them.
struct DocumentTemplate
{
    QString name;           // NAIM_FULL
    QString seriesTemplate; // SH_SER
    QString numberTemplate; // SH_NOM

    // Template letters: R a Roman number (I V X L C, or 1 У Х Л С typed for them), 9 a digit, 0 an optional
    // digit, Б a Russian capital letter, S anything, "-" and " " themselves.
    static bool matches(const QString &series, const QString &number, const QString &seriesTemplate,
                        const QString &numberTemplate);
    bool matches(const QString &series, const QString &number) const
    {
        return matches(series, number, seriesTemplate, numberTemplate);
    }

    // The lines shown when a document does not fit this template.
    QStringList mismatchMessage() const;
};

} // namespace staycard
