#pragma once

#include "BedDays.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace spreadsheet {
class Sheet;
}

namespace reports {

// The forms built on the sheet from their table-driven definitions.
enum class StatForm { Form30, Form14ds };

// Builds form 30 (the 24-hour hospital) or form 14-ДС (the day hospitals) for a period: the census sums and the
// stays of the period are selected, each record is matched to the form's lines by their code lists and the
// lines' column rules add into the cells; then the heading is drawn.
class StatFormBuilder
{
public:
    // stage, done, total (total 0 while the amount is not known yet)
    using Progress = std::function<void(const QString &stage, qint64 done, qint64 total)>;

    // programType is the hospital type the program works in: the day counts of the stays depend on it.
    StatFormBuilder(QString dataDir, QString spravDir, int programType);

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // False with errorString() when a selection failed or a value rule gave no number; the sheet then holds
    // what was built up to there.
    bool build(StatForm form, const QDate &start, const QDate &end, spreadsheet::Sheet &sheet);
    QString errorString() const { return m_error; }
    // The statements the last build ran over the data directory, in order.
    const QStringList &statements() const { return m_statements; }

    // The statements of the selections, as the data module runs them.
    static QString censusStatement(const QDate &start, const QDate &end, bool lastDayOnly, bool dayHospitals);
    // The stays' statement reads the given fields, every field when none is given.
    static QString stayStatement(StatForm form, const QDate &start, const QDate &end, const QStringList &fields = {});
    // The form number of Forms.dbf.
    static int formNumber(StatForm form) { return form == StatForm::Form30 ? 30 : 141; }

private:
    bool fail(const QString &text);

    // Column widths, the frames of the tables and the heading cells of Forms.dbf.
    bool drawHeading(StatForm form, spreadsheet::Sheet &sheet);

    QString m_dataDir;
    QString m_spravDir;
    int m_programType;
    Progress m_progress;
    QString m_error;
    QStringList m_statements;
};

} // namespace reports
