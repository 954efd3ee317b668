#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace spreadsheet {
class XlsxTemplate;
}

namespace reports {

// Form 14, the yearly report of the 24-hour hospital, filled into a copy of its workbook template: the disease
// lines by their ICD-10 codes in column 3, the special lines, and the operation lines by their codes in column 4
// translated through F4000.dbf. Only main cards (NUM_KARTA 0) of the 24-hour hospital count.
class Form14Builder
{
public:
    using Progress = std::function<void(const QString &stage, qint64 done, qint64 total)>;

    explicit Form14Builder(QString dataDir);

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Opens the template into `book` and fills it; false with errorString() (the missing template, a statement
    // that failed).
    bool build(const QString &templatePath, const QDate &start, const QDate &end, spreadsheet::XlsxTemplate &book);
    QString errorString() const { return m_error; }
    // The statements the last build ran over the data directory, in order.
    const QStringList &statements() const { return m_statements; }

    // The installation's template in the reference directory.
    static QString templatePath(const QString &spravDir);
    static QString missingTemplateText(const QString &templatePath);
    // The name of the filled workbook of a period: F14_ddmmyyyy_ddmmyyyy.xlsx.
    static QString resultFileName(const QDate &start, const QDate &end);

    // The condition a disease line's code text selects its stays by, and an operation line's by its SOOT.
    static QString diseaseCondition(const QString &codes);
    // Empty when SOOT names no operation ("0", empty) or is not made of operation numbers.
    static QString operationCondition(const QString &soot);
    // The statement of a disease line for the period; with a null text, of all the period's stays the lines pick from.
    static QString diseaseStatement(const QDate &start, const QDate &end, const QString &codes);
    // The stays whose operations count (discharged alive in the period, or deceased by their reporting date),
    // and the operations, which the part joins by the stay's ID.
    static QString operatedStaysStatement(const QDate &start, const QDate &end);
    static QString operationsStatement();

private:
    bool fail(const QString &text);

    bool fillDiseases(spreadsheet::XlsxTemplate &book);
    bool fillSpecialLines(spreadsheet::XlsxTemplate &book);
    bool fillOperations(spreadsheet::XlsxTemplate &book);
    void say(const QString &stage, qint64 done, qint64 total);

    QString m_dataDir;
    QString m_spravDir;
    QDate m_startDate;
    QDate m_endDate;
    QString m_start; // the period as quoted dates
    QString m_end;
    Progress m_progress;
    QString m_error;
    QStringList m_statements;
};

} // namespace reports
