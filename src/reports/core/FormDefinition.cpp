/*
 * Reads the definitions of the table-driven forms from the reference directory's tables through
 * local SQL. Each reader opens its own database on m_spravDir. It clears the caller's vector only
 * after its queries succeed, so a failure leaves that vector as it was and leaves the message in
 * m_error.
 */
#include "FormDefinition.h"

#include "SqlDatabase.h"

#include <map>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

int whole(const QVariant &value)
{
    return int(value.toDouble());
}

} // namespace

// Returns false so that a reader can end with return fail(...).
bool FormDefinition::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool FormDefinition::readLines(int pass, std::vector<FormLine> *lines)
{
    localsql::SqlDatabase sql(m_spravDir);
    const localsql::SqlResult strings = sql.exec(u"select * from strings where id_forms = "_s + QString::number(pass));
    if (!strings.ok())
        return fail(u"strings.DBF: "_s + strings.errorString());
    // Every rule is read, not only this pass's ones; a rule whose ID matches no line of the pass
    // is simply never picked up.
    const localsql::SqlResult zapoln = sql.exec(u"select * from zapoln"_s);
    if (!zapoln.ok())
        return fail(u"zapoln.dbf: "_s + zapoln.errorString());
    // The rules follow their line through the ID index: by ID, then in the order they were entered.
    std::multimap<int, FormRule> rules;
    for (int i = 0; i < zapoln.rows.size(); ++i) {
        FormRule rule;
        rule.lineId = whole(zapoln.value(i, u"ID"));
        rule.col = whole(zapoln.value(i, u"COL"));
        rule.condition = zapoln.value(i, u"USLOV").toString().trimmed();
        rule.value = zapoln.value(i, u"RET").toString().trimmed();
        rules.emplace(rule.lineId, rule);
    }
    // The vector is cleared only here, after both queries have succeeded.
    lines->clear();
    for (int i = 0; i < strings.rows.size(); ++i) {
        FormLine line;
        line.pass = pass;
        line.id = whole(strings.value(i, u"ID"));
        line.row = whole(strings.value(i, u"ROW"));
        line.codes = strings.value(i, u"NOZ").toString();
        // The list is parsed once per line, so later code tests use the ready items.
        line.codeList = FormCodeList(line.codes);
        const auto [first, last] = rules.equal_range(line.id);
        for (auto it = first; it != last; ++it)
            line.rules.push_back(it->second);
        lines->push_back(std::move(line));
    }
    return true;
}

bool FormDefinition::readHeading(int form, std::vector<FormHeadingCell> *cells)
{
    localsql::SqlDatabase sql(m_spravDir);
    const localsql::SqlResult forms = sql.exec(u"select * from forms where forms = "_s + QString::number(form));
    if (!forms.ok())
        return fail(u"Forms.dbf: "_s + forms.errorString());
    cells->clear();
    for (int i = 0; i < forms.rows.size(); ++i) {
        FormHeadingCell cell;
        cell.table = whole(forms.value(i, u"TABL"));
        cell.row = whole(forms.value(i, u"ROW"));
        cell.col = whole(forms.value(i, u"COL"));
        // Whatever the fields hold replaces the struct's default of 1, including 0 for an empty
        // field.
        cell.rows = whole(forms.value(i, u"HROW"));
        cell.cols = whole(forms.value(i, u"WCOL"));
        cell.text = forms.value(i, u"TEXT").toString();
        cells->push_back(cell);
    }
    return true;
}

bool FormDefinition::readTableBoxes(int form, std::vector<FormTableBox> *boxes)
{
    localsql::SqlDatabase sql(m_spravDir);
    // In LIKE, "(____)" matches any four characters in parentheses, and "~%" matches text that
    // starts with a tilde. Grouping by TABL gives one row of extremes per table.
    const localsql::SqlResult result = sql.exec(
        u"select min(col) as MinCol, max(col) as MaxCol, min(row) as MinRow, max(row) as MaxRow from forms where forms="_s
        + QString::number(form) + u" and text not like \"(____)\""_s + u" and text not like \"~%\" group by tabl"_s);
    if (!result.ok())
        return fail(u"Forms.dbf: "_s + result.errorString());
    boxes->clear();
    for (int i = 0; i < result.rows.size(); ++i)
        boxes->push_back({whole(result.value(i, u"MinRow")), whole(result.value(i, u"MaxRow")),
                          whole(result.value(i, u"MinCol")), whole(result.value(i, u"MaxCol"))});
    return true;
}

} // namespace reports
