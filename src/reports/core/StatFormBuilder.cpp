/*
 * Fills a statistical form sheet by running rule passes, read from the form definition, over the
 * census table and the stays table. build() first reads the passes. It then selects census sums
 * twice, over the whole period and over its last day, and feeds each selection to its own pass.
 * Next it selects the stays and runs the diagnosis pass, plus the profile pass for day hospitals,
 * and it draws the heading last. Every selection becomes a RecordSet of field texts looked up by
 * upper-case name. PassRunner adds the value of each matching rule into its cell, so cells build
 * up across records and passes. Every SQL statement is noted in m_statements.
 */
#include "StatFormBuilder.h"

#include "CalculatedFields.h"
#include "CensusBalance.h"
#include "FormDefinition.h"
#include "FormExpression.h"

#include "DbfTable.h"
#include "FileNames.h"
#include "Sheet.h"
#include "RecordingSql.h"
#include "SqlDatabase.h"

#include <QDir>
#include <QHash>

#include <cmath>
#include <set>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

QString dateText(const QDate &date)
{
    return date.toString(u"dd.MM.yyyy"_s);
}

QString quoted(const QDate &date)
{
    return u'"' + dateText(date) + u'"';
}

// A field's text as the record shows it: numbers in the general format, dates as dd.mm.yyyy.
QString fieldText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QDate:
        return dateText(value.toDate());
    case QMetaType::Double:
        // Doubles print with up to 15 significant digits and no trailing zeros: 3.0 gives "3" and
        // 2.5 gives "2.5".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    default:
        return value.toString().trimmed();
    }
}

// The fields of the stay query that the data module calculates per row.
const QStringList &stayCalculatedFields()
{
    // These names are never read from the table; build computes them from other columns of each
    // row.
    static const QStringList names = {u"VOZR"_s,       u"K_DAY"_s,    u"VOZR_DAY"_s, u"K_DAY_OMS"_s, u"KOLVO_OPER"_s,
                                      u"OPER"_s,       u"NAIM_KOIKA"_s, u"STOIMOST"_s, u"FULL_STOIM"_s};
    return names;
}

// The records of one selection, each holding the texts of the fields the passes over it read.
struct RecordSet
{
    QStringList fields;                      // upper-case names, in slot order
    QHash<QString, int> slots;               // upper-case name -> slot
    std::vector<std::vector<QString>> rows;

    std::optional<QString> text(const std::vector<QString> &row, const QString &name) const
    {
        // Lookups ignore case and surrounding blanks, so "[ vozr ]" finds the slot VOZR. A name
        // with no slot gives no value, and substitute reports that as a missing field.
        const auto it = slots.constFind(name.trimmed().toUpper());
        if (it == slots.cend())
            return std::nullopt;
        return row[size_t(it.value())];
    }
};

struct Pass
{
    int number = 0;
    enum class Key { Koiki, Profile, Diagnosis } key = Key::Diagnosis;
    std::vector<FormLine> lines;
};

QStringList neededFields(const std::vector<Pass> &passes)
{
    // The set makes the names unique and sorted, whatever rule or line they come from.
    std::set<QString> names;
    for (const Pass &pass : passes)
        for (const FormLine &line : pass.lines)
            for (const FormRule &rule : line.rules)
                for (const QString &text : {rule.condition, rule.value})
                    for (const QString &name : FormExpression(text).fieldNames())
                        names.insert(name.trimmed().toUpper());
    return QStringList(names.begin(), names.end());
}

} // namespace

StatFormBuilder::StatFormBuilder(QString dataDir, QString spravDir, int programType)
    : m_dataDir(std::move(dataDir)), m_spravDir(std::move(spravDir)), m_programType(programType)
{
}

bool StatFormBuilder::fail(const QString &text)
{
    // Returns false so that callers can give up in a single `return fail(...)`; the text stays
    // until the next build clears it.
    m_error = text;
    return false;
}

QString StatFormBuilder::censusStatement(const QDate &start, const QDate &end, bool lastDayOnly, bool dayHospitals)
{
    // DDay is the quoted end date minus the quoted start date plus one, as the SQL engine computes
    // it. Every N column is summed for each bed group.
    QString sql = u"select "_s + quoted(end) + u"-"_s + quoted(start)
                  + u"+1 as DDay, tip_stac, koiki, sum(n1) as N1,sum(n2) as N2,"_s
                  + u"sum(n3) as N3,sum(n4) as N4,sum(n5) as N5,sum(n6) as N6,sum(n7) as N7,sum(n8) as N8,sum(n9) as N9,"
                    u"sum(n10) as N10,sum(n11) as N11, "_s
                  + u"sum(n12) as N12,sum(n13) as N13,sum(n14) as N14,sum(n15) as N15  from ToDay"_s;
    // Only census rows with a positive N1 are taken; the last-day selection keeps only the rows of
    // the end date.
    if (lastDayOnly)
        sql += u" where n1>0 and t_day = "_s + quoted(end);
    else
        sql += u" where n1>0 and t_day >= "_s + quoted(start) + u" and t_day <= "_s + quoted(end);
    // The day-hospital form takes every tip_stac except 1, and the other forms take only 1; the
    // two group keys swap order with it.
    sql += dayHospitals ? u" and tip_stac <> 1"_s : u" and tip_stac = 1"_s;
    sql += dayHospitals ? u" group by tip_stac, koiki"_s : u" group by koiki, tip_stac"_s;
    return sql;
}

QString StatFormBuilder::stayStatement(StatForm form, const QDate &start, const QDate &end, const QStringList &fields)
{
    // An empty field list selects every column.
    const QString select = u"select "_s + (fields.isEmpty() ? u"stacion.*"_s : fields.join(u',')) + u" from stacion"_s;
    // Form 30 takes type-1 stays discharged in the period, except those with RES_LECEN 6, which
    // are taken by their dz date in the period instead.
    if (form == StatForm::Form30)
        return select + u" where ((out_stac >= "_s + quoted(start) + u" and out_stac <= "_s
               + quoted(end) + u" and RES_LECEN <> 6)"_s + u" or (dz >=  "_s + quoted(start) + u" and dz<= "_s
               + quoted(end) + u" and RES_LECEN = 6))"_s + u" and tip_stac = 1"_s;
    // Every other form takes stays discharged in the period with num_karta 0 and tip_stac other
    // than 1.
    return select + u" where ((out_stac >= "_s + quoted(start) + u" and out_stac <= "_s
           + quoted(end) + u") and num_karta=0)"_s + u" and tip_stac <> 1"_s;
}

namespace {

// Runs the fill passes of one selection into the sheet.
class PassRunner
{
public:
    PassRunner(spreadsheet::Sheet &sheet, const StatFormBuilder::Progress &progress)
        : m_sheet(sheet), m_formulas(sheet), m_progress(progress)
    {
    }

    bool run(const RecordSet &records, const std::vector<Pass> &passes, QString *error)
    {
        // -1 marks a field that the selection lacks.
        const int keyKoiki = slotOf(records, u"KOIKI"_s);
        const int keyProfile = slotOf(records, u"PROFILE"_s);
        const int keyDiagnosis = slotOf(records, u"STAC_DIAG"_s);
        for (const Pass &pass : passes) {
            const QString stage = u"Заполнение (проход %1)"_s.arg(pass.number);
            qint64 done = 0;
            const qint64 total = qint64(records.rows.size());
            for (const auto &row : records.rows) {
                // Progress is sent at rows 0, 2000, 4000 and so on, and once more with the total
                // when the pass ends.
                if (m_progress && (done % 2000) == 0)
                    m_progress(stage, done, total);
                ++done;
                // Records without a diagnosis slot key on KOIKI. Otherwise a Profile pass keys on
                // PROFILE and every other pass keys on the diagnosis.
                const int keySlot = keyDiagnosis < 0 ? keyKoiki
                                    : pass.key == Pass::Key::Profile ? keyProfile
                                                                     : keyDiagnosis;
                // A missing key slot gives an empty key, which matches only the lines whose code
                // list covers an empty key.
                const QString key = keySlot < 0 ? QString() : row[size_t(keySlot)].trimmed();
                for (const FormLine &line : pass.lines) {
                    // Every line whose code list covers the key applies all its rules, so one
                    // record can add to many rows.
                    if (!line.codeList.covers(key))
                        continue;
                    for (const FormRule &rule : line.rules)
                        if (!apply(records, row, line, rule, error))
                            return false;
                }
            }
            if (m_progress)
                m_progress(stage, total, total);
        }
        return true;
    }

private:
    static int slotOf(const RecordSet &records, const QString &name) { return records.slots.value(name, -1); }

    bool apply(const RecordSet &records, const std::vector<QString> &row, const FormLine &line, const FormRule &rule,
               QString *error)
    {
        const auto field = [&](const QString &name) { return records.text(row, name); };
        const auto where = [&] {
            return u"zapoln.dbf: ID = %1, COL = %2 (строка %3 листа)"_s.arg(rule.lineId).arg(rule.col).arg(line.row);
        };
        QString missing;
        // With no condition, the rule always applies. In a condition an empty field reads as -1,
        // so "[VOZR]>=18" with VOZR blank becomes "-1>=18" and is false; no operand is left out.
        const auto condition = rule.condition.isEmpty()
                                   ? std::optional<QString>(u"1=1"_s)
                                   : expression(rule.condition).substitute(field, u"-1"_s, &missing);
        if (!condition) {
            *error = u"В правиле заполнения формы нет поля записи [%1]: %2"_s.arg(missing, where());
            return false;
        }
        // The rule applies only when the result shows exactly as TRUE; FALSE, errors and numbers
        // skip the rule without an error.
        if (m_formulas.evaluate(*condition).shownText() != u"TRUE")
            return true;
        // Without a value formula, each matching record counts as 1.
        double value = 1;
        if (!rule.value.isEmpty()) {
            // In a value formula an empty field reads as 0.
            const auto formula = expression(rule.value).substitute(field, u"0"_s, &missing);
            if (!formula) {
                *error = u"В правиле заполнения формы нет поля записи [%1]: %2"_s.arg(missing, where());
                return false;
            }
            const QString shown = m_formulas.evaluate(*formula).shownText();
            bool ok = false;
            // The value is cut toward zero, so "2.7" adds 2 and "-1.5" adds -1. Text that is not a
            // number, or is infinite, stops the build, and the error gives the formula and what it
            // showed.
            value = std::trunc(shown.toDouble(&ok));
            if (!ok || !std::isfinite(value)) {
                *error = u"Правило заполнения формы не дает числа: «%1» дает «%2»; %3"_s.arg(*formula, shown, where());
                return false;
            }
        }
        const spreadsheet::CellValue current = m_sheet.value(line.row, rule.col);
        double sum = value;
        // A cell that holds no number yet starts from zero, and an existing number is cut to a
        // whole number before the addition.
        if (current.isNumber())
            sum += std::trunc(current.toNumber());
        m_sheet.setNumber(line.row, rule.col, sum);
        return true;
    }

    const FormExpression &expression(const QString &text)
    {
        auto it = m_expressions.find(text);
        // Each distinct rule text is split into pieces once and then reused for every record and
        // pass.
        if (it == m_expressions.end())
            it = m_expressions.insert(text, FormExpression(text));
        return it.value();
    }

    spreadsheet::Sheet &m_sheet;
    // Evaluates over this same sheet, so rule formulas see the cells as they stand when each rule
    // is applied.
    FormulaCache m_formulas;
    const StatFormBuilder::Progress &m_progress;
    QHash<QString, FormExpression> m_expressions;
};

} // namespace

bool StatFormBuilder::build(StatForm form, const QDate &start, const QDate &end, spreadsheet::Sheet &sheet)
{
    m_error.clear();
    m_statements.clear();
    // Only form 14-ДС uses the day-hospital statements and pass numbers.
    const bool dayHospitals = form == StatForm::Form14ds;
    const auto say = [this](const QString &stage, qint64 done = 0, qint64 total = 0) {
        if (m_progress)
            m_progress(stage, done, total);
    };
    // The sheet is cleared first because the passes only add to cells; old numbers would otherwise
    // be counted in.
    sheet.clear();

    FormDefinition definition(m_spravDir);
    const auto readPass = [&](int number, Pass::Key key, Pass *pass) {
        pass->number = number;
        pass->key = key;
        return definition.readLines(number, &pass->lines);
    };
    // Census passes: over the whole period, then over its last day; stays: by diagnosis (and, for 14-ДС, by
    // bed profile).
    Pass periodPass, lastDayPass, diagnosisPass, profilePass;
    // Uses definition passes 2, 4 and 3 for the other forms, and 6, 7, 8 and 9 for day hospitals,
    // with 9 as the profile pass. A failed read stops the build before anything is selected.
    if (!readPass(dayHospitals ? 6 : 2, Pass::Key::Koiki, &periodPass)
        || !readPass(dayHospitals ? 7 : 4, Pass::Key::Koiki, &lastDayPass)
        || !readPass(dayHospitals ? 8 : 3, Pass::Key::Diagnosis, &diagnosisPass)
        || (dayHospitals && !readPass(9, Pass::Key::Profile, &profilePass)))
        return fail(definition.errorString());

    localsql::SqlDatabase sql(m_dataDir);
    // One runner serves every pass, so its parsed formulas and split expressions carry over from
    // the census to the stays.
    PassRunner runner(sheet, m_progress);
    QString error;

    // Census sums.
    for (const auto &[pass, lastDay] : {std::pair<const Pass *, bool>{&periodPass, false}, {&lastDayPass, true}}) {
        say(u"Выборка ежедневок"_s);
        const localsql::SqlResult result = RecordingSql(sql, m_statements).exec(censusStatement(start, end, lastDay, dayHospitals));
        if (!result.ok())
            return fail(u"ToDay.dbf: "_s + result.errorString());
        RecordSet records;
        for (const auto &column : result.columns)
            records.fields.append(column.name.toUpper());
        // END_DAY is not a column of the census query. It is added as an extra slot only when the
        // rules of this pass name it.
        const bool endDay = neededFields({*pass}).contains(u"END_DAY"_s);
        if (endDay)
            records.fields.append(u"END_DAY"_s);
        // Slots follow the order of the fields, so each row's texts are pushed in that same order.
        for (int i = 0; i < records.fields.size(); ++i)
            records.slots.insert(records.fields[i], i);
        for (int r = 0; r < result.rows.size(); ++r) {
            std::vector<QString> row;
            for (const QVariant &value : result.rows[r])
                row.push_back(fieldText(value));
            if (endDay) {
                // Sums come back as floating point; each count is a whole number of patients.
                const auto n = [&](const char16_t *name) {
                    return qint64(std::llround(result.value(r, QStringView(name)).toDouble()));
                };
                // The end-of-day figure is computed from the rounded N3, N4, N9, N10, N11 and N15
                // sums of the same row.
                row.push_back(QString::number(db::censusEndOfDay(n(u"N3"), n(u"N4"), n(u"N9"), n(u"N10"), n(u"N11"),
                                                                 n(u"N15"))));
            }
            records.rows.push_back(std::move(row));
        }
        // Each census selection feeds only its own pass.
        if (!runner.run(records, {*pass}, &error))
            return fail(error);
    }

    // Stays: only the fields the rules and the keys read are kept of each record.
    std::vector<Pass> stayPasses = {diagnosisPass};
    if (dayHospitals)
        stayPasses.push_back(profilePass);
    xbase::DbfTable stacion;
    // The table is opened only to learn its column names; the rows come through the SQL query.
    if (const auto opened = stacion.open(xbase::FileNames::resolve(QDir(m_dataDir).filePath(u"STACION.DBF"_s)),
                                         xbase::DbfOpenMode::ReadOnly);
        !opened)
        return fail(opened.errorString());
    QStringList columns;
    for (const auto &f : stacion.fields())
        columns.append(f.name.toUpper());
    stacion.close();

    RecordSet records;
    QStringList wanted = neededFields(stayPasses);
    // The two key fields are always wanted, whether or not a rule names them.
    for (const QString &key : {u"STAC_DIAG"_s, u"PROFILE"_s})
        if (!wanted.contains(key))
            wanted.append(key);
    std::vector<int> sourceColumn; // per slot: the column of the row, or -1 for a calculated field
    bool calculated = false;
    bool operations = false;
    for (const QString &name : wanted) {
        const int column = int(columns.indexOf(name));
        const bool isCalculated = stayCalculatedFields().contains(name);
        if (column < 0 && !isCalculated)
            continue; // no such field: the rule that names it says so when it applies
        records.slots.insert(name, int(records.fields.size()));
        records.fields.append(name);
        sourceColumn.push_back(isCalculated ? -1 : column);
        // These flags tell what extra reading the rows need: holidays for any calculated field,
        // and operation counts only for KOLVO_OPER or OPER.
        calculated = calculated || isCalculated;
        operations = operations || name == u"KOLVO_OPER" || name == u"OPER";
    }
    db::Holidays holidays;
    // Holidays are loaded from the reference directory only when some calculated field is kept; a
    // failed load stops the build.
    if (calculated) {
        auto loaded = db::loadHolidays(QDir(m_spravDir).absolutePath() + u'/');
        if (!loaded)
            return fail(loaded.errorString());
        holidays = loaded.value();
    }
    // The count of operations per stay, read once instead of once per stay.
    QHash<qint64, qint64> operationCounts;
    if (operations) {
        const localsql::SqlResult counts = RecordingSql(sql, m_statements).exec(u"select id, count(id) as kolvo from operat group by id"_s);
        if (!counts.ok())
            return fail(u"OPERAT.DBF: "_s + counts.errorString());
        // A stay with no operation rows has no entry here, so it reads as 0 below.
        for (const QVariantList &row : counts.rows)
            operationCounts.insert(row.value(0).toLongLong(), row.value(1).toLongLong());
    }
    // Only the fields the records keep are read, and those the calculated fields are made from.
    QStringList selected;
    for (const int column : sourceColumn)
        if (column >= 0 && !selected.contains(columns[column]))
            selected.append(columns[column]);
    // The inputs of the calculated figures are selected too when the table has them, even if no
    // rule reads them.
    if (calculated)
        for (const char16_t *name : {u"DR", u"IN_STAC", u"OUT_STAC", u"IN_STAC_T", u"OUT_STAC_T", u"TIP_STAC", u"ID"})
            if (columns.contains(QString::fromUtf16(name)) && !selected.contains(QString::fromUtf16(name)))
                selected.append(QString::fromUtf16(name));
    // Slots now point into the selected list, which is the layout of the rows the query returns.
    // For example, if table column 12 is the first one selected, its slot reads index 0.
    for (int &column : sourceColumn)
        if (column >= 0)
            column = int(selected.indexOf(columns[column]));
    // Gives -1 for a column that was not selected; the row value read at -1 is then an empty
    // QVariant.
    const auto col = [&](const char16_t *name) { return int(selected.indexOf(QString::fromUtf16(name))); };
    const int cDr = col(u"DR"), cIn = col(u"IN_STAC"), cOut = col(u"OUT_STAC"), cInT = col(u"IN_STAC_T"),
              cOutT = col(u"OUT_STAC_T"), cTip = col(u"TIP_STAC"), cId = col(u"ID");
    say(u"Выборка случаев лечения"_s);
    qint64 rowsRead = 0;
    const localsql::SqlResult result = RecordingSql(sql, m_statements).exec(stayStatement(form, start, end, selected), {}, [&](const QVariantList &row) {
        std::vector<QString> kept;
        kept.reserve(records.fields.size());
        std::optional<db::StayFigures> figures;
        for (int slot = 0; slot < records.fields.size(); ++slot) {
            const int column = sourceColumn[size_t(slot)];
            if (column >= 0) {
                kept.push_back(fieldText(row.value(column)));
                continue;
            }
            const QString &name = records.fields[slot];
            // The figures are computed once per row, at its first calculated slot, and shared by
            // the slots after it.
            if (!figures)
                figures = db::stayFigures({row.value(cDr).toDate(), row.value(cIn).toDate(), row.value(cOut).toDate(),
                                           row.value(cInT).toString(), row.value(cOutT).toString(),
                                           row.value(cTip).toInt()},
                                          m_programType, holidays);
            // A stay without operations counts 0, so its OPER is "0"; one or more operations make
            // it "1".
            const qint64 count = operationCounts.value(row.value(cId).toLongLong());
            if (name == u"VOZR")
                kept.push_back(figures->age ? QString::number(*figures->age) : QString());
            else if (name == u"VOZR_DAY")
                kept.push_back(figures->ageDays ? QString::number(*figures->ageDays) : QString());
            else if (name == u"K_DAY" || name == u"K_DAY_OMS")
                kept.push_back(QString::number(figures->dayCount));
            else if (name == u"KOLVO_OPER")
                kept.push_back(QString::number(count));
            else if (name == u"OPER")
                kept.push_back(count >= 1 ? u"1"_s : u"0"_s);
            else
                kept.push_back(QString()); // left empty by the data module
        }
        records.rows.push_back(std::move(kept));
        // The total is not known while rows stream in, so every 2000 rows progress reports it as
        // 0.
        if (m_progress && (++rowsRead % 2000) == 0)
            m_progress(u"Выборка случаев лечения"_s, rowsRead, 0);
        return true;
    });
    if (!result.ok())
        return fail(u"STACION.DBF: "_s + result.errorString());
    // The stay passes run only after every row is read: diagnosis first, then profile.
    if (!runner.run(records, stayPasses, &error))
        return fail(error);

    say(u"Заголовок формы"_s);
    return drawHeading(form, sheet);
}

bool StatFormBuilder::drawHeading(StatForm form, spreadsheet::Sheet &sheet)
{
    using spreadsheet::CellFormat;
    using spreadsheet::CellRange;
    // One width for each sheet column from 1 to 21.
    static const int widths[] = {3615, 690,  1455, 960,  1335, 960,  960,  1005, 1335, 960, 1005,
                                 1005, 1005, 1005, 1005, 1335, 960, 1005, 1005, 1005, 1335};
    // The widths are in twips: 960 of them make the standard column, which the sheet measures as 2340.
    for (int col = 1; col <= int(std::size(widths)); ++col)
        sheet.setColumnWidth(col, qRound(widths[col - 1] * double(spreadsheet::Sheet::DefaultColumnWidth) / 960.0));

    FormDefinition definition(m_spravDir);
    std::vector<FormTableBox> boxes;
    std::vector<FormHeadingCell> cells;
    // Both the table boxes and the heading cells of this form number must be read, or the heading
    // is not drawn.
    if (!definition.readTableBoxes(formNumber(form), &boxes) || !definition.readHeading(formNumber(form), &cells))
        return fail(definition.errorString());
    for (const FormTableBox &box : boxes) {
        const CellRange range = CellRange::of(box.minRow, box.minCol, box.maxRow, box.maxCol);
        // Each box gets borders on the outside and inside, and its contents are centred.
        sheet.setBorders(range, true, true);
        sheet.setAlignment(range, CellFormat::HAlign::Center, CellFormat::VAlign::Center);
    }
    for (const FormHeadingCell &cell : cells) {
        // A span below 1 counts as 1, so a cell with rows = 0 covers only its own row.
        const CellRange area = CellRange::of(cell.row, cell.col, cell.row + std::max(cell.rows, 1) - 1,
                             cell.col + std::max(cell.cols, 1) - 1);
        // An area is merged only when it covers more than one cell.
        if (area.bottom > area.top || area.right > area.left)
            sheet.merge(area);
        sheet.setWrap(area, true);
        // From row 4 down, texts in the first column are aligned left and top; every other cell is
        // centred.
        if (cell.row > 3 && cell.col == 1)
            sheet.setAlignment(area, CellFormat::HAlign::Left, CellFormat::VAlign::Top);
        else
            sheet.setAlignment(area, CellFormat::HAlign::Center, CellFormat::VAlign::Center);
        // A leading "=" makes the rest a formula. A leading "~" is dropped and the rest is kept as
        // text, so "~=A1" shows "=A1".
        if (cell.text.startsWith(u'='))
            sheet.setFormula(cell.row, cell.col, cell.text.mid(1));
        else if (cell.text.startsWith(u'~'))
            sheet.setText(cell.row, cell.col, cell.text.mid(1));
        else
            sheet.setText(cell.row, cell.col, cell.text);
    }
    return true;
}

} // namespace reports
