/*
 * Fills the form 14 workbook from the hospital's tables in three parts run in order, and the first
 * failure stops the chain with its message in m_error. For disease lines, the code list in column
 * 3 of each template row picks stays discharged in the period, and counts go into fixed columns by
 * age group and outcome. Special lines are written at fixed cells from their own statements. For
 * operation lines, the codes are looked up in the F4000 reference by the row's code in column 4
 * and matched against the period's operations joined to their stays. The statements run through
 * RecordingSql are collected in m_statements, and a line that selects nothing jumps past its
 * sub-lines through the skip maps.
 */
#include "Form14Builder.h"

#include "FileNames.h"
#include "SharedHelpers.h"
#include "RecordingSql.h"
#include "SqlDatabase.h"
#include "XlsxTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

// Where a section whose line selected nothing goes on: the lines below it are its parts and are skipped.
const std::map<int, int> &diseaseSkips()
{
    // Each key is a row whose empty selection jumps to the value row. For example, an empty row 10
    // goes on at 19, and an empty row 9 ends the part at once at 222, EndDiseaseRow.
    static const std::map<int, int> skips = {{9, 222},   {10, 19},   {19, 38},   {38, 45},   {45, 64},   {64, 66},
                                             {66, 90},   {90, 96},   {96, 109},  {109, 148}, {148, 161}, {161, 174},
                                             {174, 179}, {179, 191}, {191, 203}, {203, 204}, {204, 205}, {205, 213},
                                             {213, 214}, {214, 220}, {220, 222}};
    return skips;
}

const std::map<int, int> &operationSkips()
{
    // The operation rows work the same way: an empty row 253 ends the part at 323,
    // EndOperationRow, and an empty row 254 goes on at 257.
    static const std::map<int, int> skips = {{253, 323}, {254, 257}, {257, 259}, {259, 263}, {263, 265},
                                             {265, 270}, {270, 282}, {282, 292}, {292, 298}, {298, 299},
                                             {299, 301}, {301, 302}, {302, 308}, {308, 318}, {318, 323}};
    return skips;
}

constexpr int FirstDiseaseRow = 9;
constexpr int EndDiseaseRow = 222;
constexpr int FirstOperationRow = 253;
constexpr int EndOperationRow = 323;

// A selected row, or an empty row that is not a key of the map, goes to the next row. For example,
// an empty row 11 goes to 12, while an empty row 10 goes to 19.
int nextRow(const std::map<int, int> &skips, int row, bool selected)
{
    if (selected)
        return row + 1;
    const auto it = skips.find(row);
    return it == skips.end() ? row + 1 : it->second;
}

QString quoted(const QDate &date)
{
    // Dates enter the statements as quoted dd.MM.yyyy literals.
    return u'\'' + date.toString(u"dd.MM.yyyy"_s) + u'\'';
}

QString sqlText(const QString &text)
{
    // Each single quote is doubled, so a code holding a quote stays one literal inside the
    // statement.
    return QString(text).replace(u'\'', u"''"_s);
}

// A stay as form 14 groups it: age in full years on the admission day.
struct Person
{
    int age = 0;
    int sex = 0;

    // A missing sex reads as 0, which pensioner() never matches.
    Person(const QVariant &birth, const QVariant &admission, const QVariant &sex = {})
        : sex(sex.toInt())
    {
        // An empty birth date reads as the engine's day zero.
        const QDate born = birth.toDate().isValid() ? birth.toDate() : QDate(1899, 12, 30);
        age = platform::Age(born, admission.toDate());
    }
    // A negative age, from a birth after admission, falls into no group: not child, not adult, not
    // infant.
    bool child() const { return age >= 0 && age <= 17; }
    bool infant() const { return age == 0; }
    bool adult() const { return age >= 18; }
    // Pension age depends on sex: 60 and over for sex 1, 55 and over for sex 2.
    bool pensioner() const { return (sex == 1 && age >= 60) || (sex == 2 && age >= 55); }
};

// OUT_STAC - IN_STAC in days, a same-day stay counting 1, a discharge before admission 0.
qint64 bedDays(const QVariant &in, const QVariant &out)
{
    const QDate admitted = in.toDate();
    const QDate left = out.toDate();
    if (!admitted.isValid() || !left.isValid() || left < admitted)
        return 0;
    // An admission on day 5 and a discharge on day 12 give 7 days. The same day gives 1. An
    // invalid date on either side gives 0.
    return left == admitted ? 1 : admitted.daysTo(left);
}

// Counts of a line: written into their cells when greater than 0.
class LineCounts
{
public:
    // Counts are kept by column. A total of 0 or less is never written, so the template cell keeps
    // whatever it held.
    void add(int col, qint64 amount = 1) { m_counts[col] += amount; }
    void writeTo(spreadsheet::XlsxTemplate &book, int row) const
    {
        for (const auto &[col, count] : m_counts)
            if (count > 0)
                book.setNumber(row, col, double(count));
    }

private:
    std::map<int, qint64> m_counts;
};

// The selection of a disease line applied to rows already read: "STAC_DIAG like 'X%'" and "STAC_DIAG between
// 'L' and 'H9'" as the statement compares them (case and all). A code holding a wildcard is left to the statement.
class DiagnosisMatcher
{
public:
    // Any % or _ in the text makes the matcher inexact, and the line then runs its own statement.
    // Items of a comma list are trimmed. A range "I21-I23" becomes low "I21" and high "I239", the
    // same bounds diseaseCondition writes.
    explicit DiagnosisMatcher(const QString &codes)
    {
        const QString text = codes.trimmed();
        m_exact = !text.contains(u'%') && !text.contains(u'_');
        const QStringList items = text.contains(u',') ? text.split(u',') : QStringList{text};
        for (const QString &part : items) {
            const QString item = text.contains(u',') ? part.trimmed() : part;
            const qsizetype dash = item.indexOf(u'-');
            if (dash < 0)
                m_items.push_back({item, {}, false});
            else
                m_items.push_back({item.left(dash).trimmed(), item.mid(dash + 1).trimmed() + u'9', true});
        }
    }
    // False when only the statement can tell.
    bool exact() const { return m_exact; }
    // A null diagnosis never matches. A single item matches by prefix, like "like 'X%'", and a
    // range compares inclusively and with case, so "I22" lies between "I21" and "I239". An empty
    // code cell gives one empty item, which every non-null diagnosis starts with, as like '%' does
    // in the statement.
    bool matches(const QVariant &diagnosis) const
    {
        if (diagnosis.isNull())
            return false;
        const QString code = diagnosis.toString();
        for (const Item &item : m_items) {
            if (item.range ? code.compare(item.low) >= 0 && code.compare(item.high) <= 0 : code.startsWith(item.low))
                return true;
        }
        return false;
    }

private:
    struct Item
    {
        QString low;
        QString high;
        bool range = false;
    };
    std::vector<Item> m_items;
    bool m_exact = true;
};

// An operation line's codes from its SOOT: single codes and ranges, as whole numbers; none when SOOT names no
// operation or holds anything else.
std::optional<std::vector<std::pair<qint64, qint64>>> operationCodes(const QString &soot)
{
    // Empty SOOT or "0" names no operation. Otherwise "12,20-25" gives (12,12) and (20,25), a
    // single code being a range of one. One item that is not a number spoils the whole list.
    const QString text = soot.trimmed();
    if (text.isEmpty() || text == u"0")
        return std::nullopt;
    std::vector<std::pair<qint64, qint64>> codes;
    for (const QString &item : text.split(u',')) {
        const qsizetype dash = item.indexOf(u'-');
        // okHigh starts true because a single code has no upper part to parse.
        bool okLow = false, okHigh = true;
        const qint64 low = item.left(dash < 0 ? item.size() : dash).trimmed().toLongLong(&okLow);
        const qint64 high = dash < 0 ? low : item.mid(dash + 1).trimmed().toLongLong(&okHigh);
        if (!okLow || !okHigh)
            return std::nullopt;
        codes.emplace_back(low, high);
    }
    return codes;
}

} // namespace

Form14Builder::Form14Builder(QString dataDir)
    : m_dataDir(std::move(dataDir)), m_spravDir(QDir(m_dataDir).filePath(u"sprav"_s))
{
}

QString Form14Builder::templatePath(const QString &spravDir)
{
    return xbase::FileNames::resolve(QDir(spravDir).filePath(u"F14.xlsx"_s));
}

QString Form14Builder::missingTemplateText(const QString &templatePath)
{
    return u"Не найден файл-шаблон формы "_s + QDir::toNativeSeparators(templatePath) + u'!';
}

QString Form14Builder::resultFileName(const QDate &start, const QDate &end)
{
    return u"F14_"_s + start.toString(u"ddMMyyyy"_s) + u'_' + end.toString(u"ddMMyyyy"_s) + u".xlsx"_s;
}

// Stores the message and returns false, so callers can write return fail(...).
bool Form14Builder::fail(const QString &text)
{
    m_error = text;
    return false;
}

void Form14Builder::say(const QString &stage, qint64 done, qint64 total)
{
    // The progress callback is optional. Without it, stages are not reported.
    if (m_progress)
        m_progress(stage, done, total);
}

// A single code becomes like 'X%', and a single range becomes between low and high followed by 9.
// A list is ORed in brackets: "A00, B10-B19" gives "( STAC_DIAG like 'A00%' or (STAC_DIAG between
// 'B10' and 'B199') )".
QString Form14Builder::diseaseCondition(const QString &codes)
{
    const QString text = codes.trimmed();
    const auto range = [](const QString &item) {
        const qsizetype dash = item.indexOf(u'-');
        return u"STAC_DIAG between '"_s + sqlText(item.left(dash).trimmed()) + u"' and '"_s
               + sqlText(item.mid(dash + 1).trimmed()) + u"9'"_s;
    };
    if (!text.contains(u',')) {
        if (!text.contains(u'-'))
            return u"STAC_DIAG like '"_s + sqlText(text) + u"%'"_s;
        return range(text);
    }
    QString condition = u"("_s;
    for (const QString &part : text.split(u',')) {
        const QString item = part.trimmed();
        if (item.contains(u'-'))
            condition += u"("_s + range(item) + u") or "_s;
        else
            condition += u" STAC_DIAG like '"_s + sqlText(item) + u"%' or "_s;
    }
    // chop(3) removes the last "or ", leaving a blank before the closing bracket.
    condition.chop(3);
    return condition + u')';
}

QString Form14Builder::operationCondition(const QString &soot)
{
    // Operation codes are numbers; anything else in the list would be pasted into the statement.
    const auto codes = operationCodes(soot);
    if (!codes)
        return {};
    const auto range = [](const std::pair<qint64, qint64> &code) {
        return u"(o.operation between "_s + QString::number(code.first) + u" and "_s + QString::number(code.second)
               + u')';
    };
    const QString text = soot.trimmed();
    // A single code gives "o.operation = N", and a single range gives its between clause.
    if (!text.contains(u','))
        return text.contains(u'-') ? range(codes->front()) : u"o.operation = "_s + QString::number(codes->front().first);
    // A plain list and a list with ranges were written apart, the plain one with a blank before each item.
    const bool ranges = text.contains(u'-');
    QString condition = u"("_s;
    const QStringList items = text.split(u',');
    // Index i lines up with the codes because both come from splitting the same trimmed text on
    // commas. For example, "5,7" gives "( o.operation=5 or  o.operation=7 )".
    for (int i = 0; i < items.size(); ++i)
        condition += items[i].contains(u'-') ? range((*codes)[size_t(i)]) + u" or "_s
                                             : (ranges ? u""_s : u" "_s) + u"o.operation="_s
                                                   + QString::number((*codes)[size_t(i)].first) + u" or "_s;
    condition.chop(3);
    return condition + u')';
}

QString Form14Builder::diseaseStatement(const QDate &start, const QDate &end, const QString &codes)
{
    // The selection covers stays discharged in the period with TIP_STAC 1, NUM_KARTA 0 and
    // ISHOD_LECE other than 4. fillDiseases reads the columns by position, with 1 for DR through 8
    // for STAC_DIAG, so their order must stay.
    QString sql = u"select ID,DR,IN_STAC,OUT_STAC,RES_LECEN,NAPRAVLEN,EMERGENCY,POL,STAC_DIAG from STACION \n"_s
                  + u"where (OUT_STAC between "_s + quoted(start) + u" and "_s + quoted(end)
                  + u") and TIP_STAC=1 and NUM_KARTA=0 and ISHOD_LECE<>4\n"_s;
    // A null code list adds no condition and selects the whole period.
    if (!codes.isNull())
        sql += u"and "_s + diseaseCondition(codes);
    return sql;
}

QString Form14Builder::operatedStaysStatement(const QDate &start, const QDate &end)
{
    const QString s = quoted(start);
    const QString e = quoted(end);
    // A stay counts when it was discharged in the period without RES_LECEN 6, or when it has
    // RES_LECEN 6 and its dz lies in the period. fillOperations relies on this column order, with
    // id first.
    return u"select id,ishod_lece,RES_LECEN,dr,out_stac,in_stac,pol from stacion\n"_s
           + u"where ((out_stac >= "_s + s + u" and out_stac <= "_s + e + u" and RES_LECEN <> 6)\n"_s
           + u"or (dz >=  "_s + s + u" and dz<= "_s + e + u" and RES_LECEN = 6))\n"_s
           + u"and tip_stac=1 and num_karta=0"_s;
}

QString Form14Builder::operationsStatement()
{
    // All operations are read with no period filter. The join with the period's stays does the
    // selecting.
    return u"select id,data_oper,operation,complic,anaesthes from operat"_s;
}

bool Form14Builder::build(const QString &templatePath, const QDate &start, const QDate &end,
                          spreadsheet::XlsxTemplate &book)
{
    // The error and the statements are reset, so a reused builder reports only this run.
    m_error.clear();
    m_statements.clear();
    if (!QFileInfo::exists(templatePath))
        return fail(missingTemplateText(templatePath));
    if (!book.open(templatePath))
        return fail(book.errorString());
    m_startDate = start;
    m_endDate = end;
    m_start = quoted(start);
    m_end = quoted(end);
    // && stops at the first part that fails. Cells already written by earlier parts stay in the
    // book.
    return fillDiseases(book) && fillSpecialLines(book) && fillOperations(book);
}

bool Form14Builder::fillDiseases(spreadsheet::XlsxTemplate &book)
{
    localsql::SqlDatabase sql(m_dataDir);
    // Autopsies: the deaths whose OPENING is filled, read once for every line.
    QSet<qint64> autopsied;
    // The IDs of deaths whose OPENING is filled are matched later against stay IDs.
    const localsql::SqlResult deaths = RecordingSql(sql, m_statements).exec(u"select ID from DEATH.dbf\n where (not OPENING is null)"_s);
    if (!deaths.ok())
        return fail(u"DEATH.DBF: "_s + deaths.errorString());
    for (const QVariantList &row : deaths.rows)
        autopsied.insert(row.value(0).toLongLong());

    // The stays of the period are read once; each line picks its own from them as its statement would.
    const localsql::SqlResult period = RecordingSql(sql, m_statements).exec(diseaseStatement(m_startDate, m_endDate, QString()));
    if (!period.ok())
        return fail(u"STACION.DBF: "_s + period.errorString());
    // Rows advance through nextRow, not by one, so an empty section skips its sub-lines.
    for (int row = FirstDiseaseRow; row < EndDiseaseRow;) {
        // Progress runs over template rows: from 0 to 213 out of 213.
        say(u"Форма 14: заболевания"_s, row - FirstDiseaseRow, EndDiseaseRow - FirstDiseaseRow);
        const QString codes = book.cellText(row, 3);
        const DiagnosisMatcher matcher(codes);
        localsql::SqlResult stays;
        // Exact code lists are filtered in memory from the period rows. Lists with wildcards run
        // their own statement, which returns the same columns.
        if (matcher.exact()) {
            for (const QVariantList &stay : period.rows)
                if (matcher.matches(stay.value(8)))
                    stays.rows.append(stay);
        } else {
            stays = RecordingSql(sql, m_statements).exec(diseaseStatement(m_startDate, m_endDate, codes));
            if (!stays.ok())
                return fail(u"STACION.DBF (строка %1 шаблона): "_s.arg(row) + stays.errorString());
        }
        LineCounts counts;
        for (const QVariantList &stay : stays.rows) {
            const Person person(stay.value(1), stay.value(2), stay.value(7));
            // RES_LECEN 6 counts as died, EMERGENCY 1 as emergency, and NAPRAVLEN 101 as referred.
            const bool died = stay.value(4).toInt() == 6;
            const bool emergency = stay.value(6).toInt() == 1;
            const bool referred = stay.value(5).toInt() == 101;
            const bool autopsy = died && autopsied.contains(stay.value(0).toLongLong());
            const qint64 days = bedDays(stay.value(2), stay.value(3));
            struct Group
            {
                bool in;
                int alive, emergency, referred, days, died, autopsy;
            };
            // The column sets are: adults 4 to 10, adult pensioners 12 to 18, children 21 to 28.
            // An adult pensioner counts in both of the first two. A woman of 57 discharged alive
            // after an emergency admission and 7 days adds 1 to columns 4, 5, 12 and 13, and 7 to
            // columns 7 and 16.
            const Group groups[] = {{person.adult(), 4, 5, 6, 7, 8, 10},
                                    {person.pensioner() && person.adult(), 12, 13, 14, 16, 17, 18},
                                    {person.child(), 21, 22, 23, 26, 27, 28}};
            for (const Group &g : groups) {
                if (!g.in)
                    continue;
                // A death counts only in the died column and the autopsy column. Deaths add no
                // alive, emergency, referral or bed-day counts.
                if (died) {
                    counts.add(g.died);
                    if (autopsy)
                        counts.add(g.autopsy);
                    continue;
                }
                counts.add(g.alive);
                if (emergency)
                    counts.add(g.emergency);
                if (referred)
                    counts.add(g.referred);
                counts.add(g.days, days);
            }
            // Infants also count in the child group above. Here they add 1 to column 31 if they
            // died, otherwise to column 25.
            if (person.infant())
                counts.add(died ? 31 : 25);
        }
        counts.writeTo(book, row);
        // A row whose selection is empty jumps by the disease map.
        row = nextRow(diseaseSkips(), row, !stays.rows.isEmpty());
    }
    return true;
}

bool Form14Builder::fillSpecialLines(spreadsheet::XlsxTemplate &book)
{
    localsql::SqlDatabase sql(m_dataDir);
    // Each piece closes the period's bracket itself.
    const QString period = u"(OUT_STAC between "_s + m_start + u" and "_s + m_end;
    // select runs one statement into *result and turns a failure into fail. count writes count(*)
    // only when it is above 0, and put does the same for counts computed here.
    const auto select = [&](const QString &columns, const QString &piece, localsql::SqlResult *result) {
        *result = RecordingSql(sql, m_statements).exec(u"select "_s + columns + u" from stacion\nwhere "_s + period + piece);
        if (!result->ok())
            return fail(u"STACION.DBF: "_s + result->errorString());
        return true;
    };
    const auto count = [&](const QString &piece, int row, int col) {
        localsql::SqlResult result;
        if (!select(u"count(*) as CNT"_s, piece, &result))
            return false;
        const qint64 n = result.rows.isEmpty() ? 0 : result.rows.first().value(0).toLongLong();
        if (n > 0)
            book.setNumber(row, col, double(n));
        return true;
    };
    const auto put = [&](int row, int col, qint64 n) {
        if (n > 0)
            book.setNumber(row, col, double(n));
    };
    say(u"Форма 14: особые строки"_s, 0, 0);
    localsql::SqlResult r;

    // Injuries of the kinds 14 and 23.
    if (!select(u"IN_STAC,OUT_STAC,RES_LECEN"_s,
                u") and TIP_STAC=1 and ISHOD_LECE<>4 and NUM_KARTA=0\nand (STAC_DIAG between 'S00' and 'T989') and TRAVMA in (14,23)"_s,
                &r))
        return false;
    {
        // Deaths among these injuries are split by bed days: a death after 5 days counts in both
        // within30 and within7, while one after 20 days counts only in within30.
        qint64 died = 0, within30 = 0, within7 = 0;
        for (const QVariantList &s : r.rows) {
            if (s.value(2).toInt() != 6)
                continue;
            ++died;
            const qint64 days = bedDays(s.value(0), s.value(1));
            within30 += days <= 30;
            within7 += days <= 7;
        }
        put(223, 5, r.rows.size());
        put(223, 8, died);
        put(224, 2, within30);
        put(224, 5, within7);
    }
    // Transferred to another hospital.
    if (!select(u"DR,IN_STAC"_s, u") and TIP_STAC=1 and ISHOD_LECE=4 and NUM_KARTA=0"_s, &r))
        return false;
    {
        qint64 infants = 0;
        for (const QVariantList &s : r.rows)
            infants += Person(s.value(0), s.value(1)).infant();
        // Stays with ISHOD_LECE 4, excluded from the disease lines, are counted here: all of them,
        // and the infants among them.
        put(226, 4, r.rows.size());
        put(226, 8, infants);
    }
    // The day differences are left to the statement, which subtracts the dates directly.
    if (!count(u") and TIP_STAC=1 and RES_LECEN=6 and (OUT_STAC-DR)<=7 and NUM_KARTA=0"_s, 229, 6)
        || !count(u") and TIP_STAC=1 and RES_LECEN=6 and (IN_STAC-DR)<=1 and (OUT_STAC-IN_STAC)<=1 and NUM_KARTA=0"_s,
                  230, 6))
        return false;
    const QString earlyDeaths = u") and TIP_STAC=1 and RES_LECEN=6 and (OUT_STAC-IN_STAC)<=1 and (IN_STAC-DR)>1 and NUM_KARTA=0 "_s;
    // The same early-death piece runs twice: all diagnoses into column 4, and J12 to J189 into
    // column 8. Only infants are written in both cases.
    for (const auto &[piece, col] : {std::pair<QString, int>{earlyDeaths, 4},
                                     {earlyDeaths + u"and (STAC_DIAG between 'J12' and 'J189')"_s, 8}}) {
        if (!select(u"DR,IN_STAC"_s, piece, &r))
            return false;
        qint64 infants = 0;
        for (const QVariantList &s : r.rows)
            infants += Person(s.value(0), s.value(1)).infant();
        put(231, col, infants);
    }
    // Myocardial infarction.
    if (!count(u") and TIP_STAC=1 and NUM_KARTA=0 and (STAC_DIAG between 'I21' and 'I239') and (DISE_TIME in (1,2))"_s,
               233, 6))
        return false;
    // This selects deaths with I21 to I229 and DISE_TIME 1 or 2. All of them go to column 2 of row
    // 235, and those under 65 to column 6.
    if (!select(u"DR,IN_STAC"_s,
                u") and TIP_STAC=1 and RES_LECEN=6 and (STAC_DIAG between 'I21' and 'I229') and (DISE_TIME in (1,2)) and NUM_KARTA=0"_s,
                &r))
        return false;
    {
        qint64 under65 = 0;
        for (const QVariantList &s : r.rows)
            under65 += Person(s.value(0), s.value(1)).age < 65;
        put(235, 2, r.rows.size());
        put(235, 6, under65);
    }
    // Stroke, by the time from the onset: both counts are written, 0 included.
    if (!select(u"DISE_TIME,count(*) as CNT"_s,
                u") and TIP_STAC=1 and NUM_KARTA=0\nand (STAC_DIAG between 'I60' and 'I669') and DISE_TIME in (1,2)\n"
                u"group by DISE_TIME\norder by DISE_TIME"_s,
                &r))
        return false;
    {
        // The grouped rows give one count each for DISE_TIME 1 and 2. Both are set directly, so 0
        // is written too, unlike with put.
        qint64 first = 0, second = 0;
        for (const QVariantList &s : r.rows)
            (s.value(0).toInt() == 1 ? first : second) += s.value(1).toLongLong();
        book.setNumber(239, 2, double(first));
        book.setNumber(238, 8, double(second));
    }
    // Deaths within a day of admission.
    if (!select(u"DR,IN_STAC"_s, u") and TIP_STAC=1 and NUM_KARTA=0 and RES_LECEN=6 and (OUT_STAC-IN_STAC)<=1 "_s, &r))
        return false;
    {
        // Among deaths within a day of admission, children are 0 to 17 and working age is 18 to
        // 64.
        qint64 children = 0, working = 0;
        for (const QVariantList &s : r.rows) {
            const Person person(s.value(0), s.value(1));
            children += person.child();
            working += person.age >= 18 && person.age <= 64;
        }
        put(244, 10, children);
        put(245, 2, working);
    }
    // This selects deaths within a day with I60 to I649. Only those under 65 are written, to
    // column 9 of row 245.
    if (!select(u"DR,IN_STAC"_s,
                u") and TIP_STAC=1 and RES_LECEN=6 and (STAC_DIAG between 'I60' and 'I649') and (OUT_STAC-IN_STAC)<=1 and NUM_KARTA=0"_s,
                &r))
        return false;
    {
        qint64 under65 = 0;
        for (const QVariantList &s : r.rows)
            under65 += Person(s.value(0), s.value(1)).age < 65;
        put(245, 9, under65);
    }
    return true;
}

bool Form14Builder::fillOperations(spreadsheet::XlsxTemplate &book)
{
    localsql::SqlDatabase sql(m_dataDir);
    localsql::SqlDatabase sprav(m_spravDir);
    // The operations of the period's stays (discharged alive, or deceased by the reporting date) are read once and
    // joined here, one record an operation; each line picks its own by their codes.
    const localsql::SqlResult stays = RecordingSql(sql, m_statements).exec(operatedStaysStatement(m_startDate, m_endDate));
    if (!stays.ok())
        return fail(u"STACION.DBF: "_s + stays.errorString());
    const localsql::SqlResult operations = RecordingSql(sql, m_statements).exec(operationsStatement());
    if (!operations.ok())
        return fail(u"OPERAT.DBF: "_s + operations.errorString());
    // stayRow maps each stay ID to its row index. If an ID repeats, its last row wins.
    QHash<qint64, qsizetype> stayRow;
    for (qsizetype i = 0; i < stays.rows.size(); ++i)
        stayRow.insert(stays.rows[i].value(0).toLongLong(), i);
    // As the statement joined them: the stay's id, ishod_lece, RES_LECEN, dr, out_stac, in_stac, pol, then the
    // operation's data_oper, operation, complic, anaesthes; in the order of the stays' ids.
    localsql::SqlResult period;
    // Operations with a null or unknown stay ID are dropped. A joined row is the 7 stay columns
    // followed by the operation's columns after its id: 7 data_oper, 8 operation, 9 complic, 10
    // anaesthes.
    for (const QVariantList &op : operations.rows) {
        if (op.value(0).isNull())
            continue;
        const auto it = stayRow.constFind(op.value(0).toLongLong());
        if (it == stayRow.cend())
            continue;
        period.rows.append(stays.rows[it.value()] + op.mid(1));
    }
    // The stable sort orders rows by stay ID while keeping each stay's operations in the order
    // they were read.
    std::stable_sort(period.rows.begin(), period.rows.end(),
                     [](const QVariantList &a, const QVariantList &b) { return a[0].toLongLong() < b[0].toLongLong(); });
    // Unset until a line of this part has been selected.
    std::optional<bool> lastHadRecords;
    for (int row = FirstOperationRow; row < EndOperationRow;) {
        say(u"Форма 14: операции"_s, row - FirstOperationRow, EndOperationRow - FirstOperationRow);
        // The line's SOOT is looked up in F4000 with TBL 4000 and the trimmed code from column 4
        // as bound parameters.
        const localsql::SqlResult line = sprav.exec(u"select SOOT from F4000.dbf\n where TBL=:tbl and KOD=:kod"_s,
                                                    {{u"tbl"_s, u"4000"_s}, {u"kod"_s, book.cellText(row, 4).trimmed()}});
        if (!line.ok())
            return fail(u"F4000.dbf: "_s + line.errorString());
        // With no reference row or an unusable SOOT, the line counts nothing and lastHadRecords
        // keeps its value. The next step then follows the last selected line, or goes to the next
        // row before any line was selected.
        const auto codes = line.rows.isEmpty() ? std::nullopt : operationCodes(line.rows.first().value(0).toString());
        if (codes) {
            localsql::SqlResult ops;
            // Operations with a null code are skipped. A row is kept when its code falls inside
            // any range: 22 is kept for (20,25).
            for (const QVariantList &op : period.rows) {
                if (op.value(8).isNull())
                    continue;
                const qint64 code = op.value(8).toLongLong();
                if (std::any_of(codes->cbegin(), codes->cend(),
                                [code](const auto &c) { return c.first <= code && code <= c.second; }))
                    ops.rows.append(op);
            }
            LineCounts counts;
            std::set<qint64> deceased;
            for (const QVariantList &op : ops.rows) {
                const Person person(op.value(3), op.value(5), op.value(6));
                const QString complication = op.value(9).toString().trimmed();
                const bool complicated = !complication.isEmpty() && complication != u"0";
                // Every operation counts from base column 5, and a complicated one also from base
                // 15; the 0 entry is skipped. Each base adds +1 for ages 0 to 14, +2 for infants,
                // +3 for 15 to 17 and +4 for pensioners. A complicated operation on a 10-year-old
                // adds to columns 5, 6, 15 and 16.
                const int base[] = {5, complicated ? 15 : 0};
                for (const int col : base) {
                    if (col == 0)
                        continue;
                    counts.add(col);
                    if (person.age >= 0 && person.age <= 14)
                        counts.add(col + 1);
                    if (person.infant())
                        counts.add(col + 2);
                    if (person.age >= 15 && person.age <= 17)
                        counts.add(col + 3);
                    if (person.pensioner())
                        counts.add(col + 4);
                }
                // A stay with RES_LECEN 6 counts as a death once per line. The set stops a stay
                // with several matching operations from counting again.
                if (op.value(2).toInt() == 6 && deceased.insert(op.value(0).toLongLong()).second) {
                    counts.add(25);
                    if (person.age >= 0 && person.age <= 14)
                        counts.add(26);
                    if (person.infant())
                        counts.add(27);
                    if (person.age >= 15 && person.age <= 17)
                        counts.add(28);
                    if (person.pensioner())
                        counts.add(29);
                }
            }
            counts.writeTo(book, row);
            // Records the outcome of this line for the step below, so an empty line jumps by the
            // operation map.
            lastHadRecords = !ops.rows.isEmpty();
        }
        row = nextRow(operationSkips(), row, lastHadRecords.value_or(true));
    }
    return true;
}

} // namespace reports
