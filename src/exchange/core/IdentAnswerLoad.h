#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace db {
class TDM;
}

namespace exchange {

// One row of the fund's identification answer, as the load reads it.
struct IdentAnswerRow
{
    qint64 id = 0;
    QString polis;
    QString polObl;
    QString seria;
    QString number;
    QVariant vpolis; // small integer, null when blank
    int predstav = 0;
    QString mcod;
    QString hash;

    bool insurerGiven() const { return !polis.trimmed().isEmpty(); }
    // "1024" names no insurer: the stay keeps its own.
    bool keepsInsurer() const { return polis.trimmed() == u"1024"; }
    bool representativePolicy() const { return predstav != 0; }
};

// Writes the fund's answer to an identification request into the stays: the policy, the medical organisation and
// the identification stamp of each identified stay; a policy held by a representative goes to the parents table.
// The statements and the answer table are those of the second data module.
class IdentAnswerLoad
{
public:
    enum class Outcome {
        Done,
        ForeignFile, // the file name names another institution, or none
        EmptyFile,
        Failed, // errorString() says why; rows of the file before the failing one stay written
    };

    IdentAnswerLoad(db::TDM &dm, QString dataDir);

    // `hospitalType`: the stays the program currently shows, whose stamp over the kept insurer is recomputed.
    Outcome run(const QString &answerPath, int hospitalType);
    // What the window says about the outcome (the final count, the refusal or the failure).
    QString message() const { return m_message; }
    qint64 rowCount() const { return m_rows.size(); }

    // The institution a file name carries: the three characters after its first "_" (the first three of a name
    // without "_") read as a whole number.
    static std::optional<int> institutionInFileName(const QString &fileName);
    // The lines of the statement for a patient's own policy, and for a policy held by a representative.
    static QStringList patientStatement(const IdentAnswerRow &row);
    static QStringList representativeStatement(const IdentAnswerRow &row);
    static QString doneText(qint64 rows);

private:
    bool belongsToInstitution(const QString &answerPath, bool *failed);
    bool readAnswer(const QString &answerPath);
    // The stamp written for the row: the fund's, or over the stay's own insurer for a kept one.
    std::optional<QString> stampFor(const IdentAnswerRow &row, int hospitalType);
    bool write(const IdentAnswerRow &row, int hospitalType);
    bool fail(const QString &text);

    db::TDM &m_dm;
    QString m_dataDir;
    QList<IdentAnswerRow> m_rows;
    QString m_message;
};

} // namespace exchange
