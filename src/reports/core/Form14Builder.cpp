#include "Form14Builder.h"

#include "FileNames.h"
#include "SharedHelpers.h"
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
    static const std::map<int, int> skips = {{9, 222},   {10, 19},   {19, 38},   {38, 45},   {45, 64},   {64, 66},
                                             {66, 90},   {90, 96},   {96, 109},  {109, 148}, {148, 161}, {161, 174},
                                             {174, 179}, {179, 191}, {191, 203}, {203, 204}, {204, 205}, {205, 213},
                                             {213, 214}, {214, 220}, {220, 222}};
    return skips;
}

const std::map<int, int> &operationSkips()
{
    static const std::map<int, int> skips = {{253, 323}, {254, 257}, {257, 259}, {259, 263}, {263, 265},
                                             {265, 270}, {270, 282}, {282, 292}, {292, 298}, {298, 299},
                                             {299, 301}, {301, 302}, {302, 308}, {308, 318}, {318, 323}};
    return skips;
}

constexpr int FirstDiseaseRow = 9;
constexpr int EndDiseaseRow = 222;
constexpr int FirstOperationRow = 253;
constexpr int EndOperationRow = 323;

int nextRow(const std::map<int, int> &skips, int row, bool selected)
{
    if (selected)
        return row + 1;
    const auto it = skips.find(row);
    return it == skips.end() ? row + 1 : it->second;
}

QString sqlText(const QString &text)
{
    return QString(text).replace(u'\'', u"''"_s);
}

// A stay as form 14 groups it: age in full years on the admission day.
struct Person
{
    int age = 0;
    int sex = 0;

    Person(const QVariant &birth, const QVariant &admission, const QVariant &sex = {})
        : sex(sex.toInt())
    {
        // An empty birth date reads as the engine's day zero.
        const QDate born = birth.toDate().isValid() ? birth.toDate() : QDate(1899, 12, 30);
        age = platform::Age(born, admission.toDate());
    }
    bool child() const { return age >= 0 && age <= 17; }
    bool infant() const { return age == 0; }
    bool adult() const { return age >= 18; }
    bool pensioner() const { return (sex == 1 && age >= 60) || (sex == 2 && age >= 55); }
};

// OUT_STAC - IN_STAC in days, a same-day stay counting 1, a discharge before admission 0.
qint64 bedDays(const QVariant &in, const QVariant &out)
{
    const QDate admitted = in.toDate();
    const QDate left = out.toDate();
    if (!admitted.isValid() || !left.isValid() || left < admitted)
        return 0;
    return left == admitted ? 1 : admitted.daysTo(left);
}

// Counts of a line: written into their cells when greater than 0.
class LineCounts
{
public:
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

bool Form14Builder::fail(const QString &text)
{
    m_error = text;
    return false;
}

void Form14Builder::say(const QString &stage, qint64 done, qint64 total)
{
    if (m_progress)
        m_progress(stage, done, total);
}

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
    condition.chop(3);
    return condition + u')';
}

QString Form14Builder::operationCondition(const QString &soot)
{
    const QString text = soot.trimmed();
    if (text.isEmpty() || text == u"0")
        return {};
    // Operation codes are numbers; anything else in the list would be pasted into the statement.
    const auto number = [](const QString &item, QString *out) {
        bool ok = false;
        const qint64 value = item.trimmed().toLongLong(&ok);
        *out = QString::number(value);
        return ok;
    };
    const auto range = [&](const QString &item, QString *out) {
        const qsizetype dash = item.indexOf(u'-');
        QString low, high;
        if (!number(item.left(dash), &low) || !number(item.mid(dash + 1), &high))
            return false;
        *out = u"(o.operation between "_s + low + u" and "_s + high + u')';
        return true;
    };
    QString condition;
    if (!text.contains(u',')) {
        QString code;
        if (text.contains(u'-'))
            return range(text, &condition) ? condition : QString();
        return number(text, &code) ? u"o.operation = "_s + code : QString();
    }
    // A plain list and a list with ranges were written apart, the plain one with a blank before each item.
    const bool ranges = text.contains(u'-');
    condition = u"("_s;
    for (const QString &item : text.split(u',')) {
        QString piece;
        if (item.contains(u'-') ? !range(item, &piece) : !number(item, &piece))
            return {};
        condition += item.contains(u'-') ? piece + u" or "_s
                                         : (ranges ? u""_s : u" "_s) + u"o.operation="_s + piece + u" or "_s;
    }
    condition.chop(3);
    return condition + u')';
}

bool Form14Builder::build(const QString &templatePath, const QDate &start, const QDate &end,
                          spreadsheet::XlsxTemplate &book)
{
    m_error.clear();
    if (!QFileInfo::exists(templatePath))
        return fail(missingTemplateText(templatePath));
    if (!book.open(templatePath))
        return fail(book.errorString());
    m_start = u'\'' + start.toString(u"dd.MM.yyyy"_s) + u'\'';
    m_end = u'\'' + end.toString(u"dd.MM.yyyy"_s) + u'\'';
    return fillDiseases(book) && fillSpecialLines(book) && fillOperations(book);
}

bool Form14Builder::fillDiseases(spreadsheet::XlsxTemplate &book)
{
    localsql::SqlDatabase sql(m_dataDir);
    // Autopsies: the deaths whose OPENING is filled, read once for every line.
    QSet<qint64> autopsied;
    const localsql::SqlResult deaths = sql.exec(u"select ID from DEATH.dbf\n where (not OPENING is null)"_s);
    if (!deaths.ok())
        return fail(u"DEATH.DBF: "_s + deaths.errorString());
    for (const QVariantList &row : deaths.rows)
        autopsied.insert(row.value(0).toLongLong());

    const QString head = u"select ID,DR,IN_STAC,OUT_STAC,RES_LECEN,NAPRAVLEN,EMERGENCY,POL from STACION \n"_s
                         + u"where (OUT_STAC between "_s + m_start + u" and "_s + m_end
                         + u") and TIP_STAC=1 and NUM_KARTA=0 and ISHOD_LECE<>4\n"_s;
    for (int row = FirstDiseaseRow; row < EndDiseaseRow;) {
        say(u"Форма 14: заболевания"_s, row - FirstDiseaseRow, EndDiseaseRow - FirstDiseaseRow);
        const localsql::SqlResult stays =
            sql.exec(head + u"and "_s + diseaseCondition(book.cellText(row, 3)));
        if (!stays.ok())
            return fail(u"STACION.DBF (строка %1 шаблона): "_s.arg(row) + stays.errorString());
        LineCounts counts;
        for (const QVariantList &stay : stays.rows) {
            const Person person(stay.value(1), stay.value(2), stay.value(7));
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
            const Group groups[] = {{person.adult(), 4, 5, 6, 7, 8, 10},
                                    {person.pensioner() && person.adult(), 12, 13, 14, 16, 17, 18},
                                    {person.child(), 21, 22, 23, 26, 27, 28}};
            for (const Group &g : groups) {
                if (!g.in)
                    continue;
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
            if (person.infant())
                counts.add(died ? 31 : 25);
        }
        counts.writeTo(book, row);
        row = nextRow(diseaseSkips(), row, !stays.rows.isEmpty());
    }
    return true;
}

bool Form14Builder::fillSpecialLines(spreadsheet::XlsxTemplate &book)
{
    localsql::SqlDatabase sql(m_dataDir);
    // Each piece closes the period's bracket itself.
    const QString period = u"(OUT_STAC between "_s + m_start + u" and "_s + m_end;
    const auto select = [&](const QString &columns, const QString &piece, localsql::SqlResult *result) {
        *result = sql.exec(u"select "_s + columns + u" from stacion\nwhere "_s + period + piece);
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
        put(226, 4, r.rows.size());
        put(226, 8, infants);
    }
    if (!count(u") and TIP_STAC=1 and RES_LECEN=6 and (OUT_STAC-DR)<=7 and NUM_KARTA=0"_s, 229, 6)
        || !count(u") and TIP_STAC=1 and RES_LECEN=6 and (IN_STAC-DR)<=1 and (OUT_STAC-IN_STAC)<=1 and NUM_KARTA=0"_s,
                  230, 6))
        return false;
    const QString earlyDeaths = u") and TIP_STAC=1 and RES_LECEN=6 and (OUT_STAC-IN_STAC)<=1 and (IN_STAC-DR)>1 and NUM_KARTA=0 "_s;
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
        qint64 children = 0, working = 0;
        for (const QVariantList &s : r.rows) {
            const Person person(s.value(0), s.value(1));
            children += person.child();
            working += person.age >= 18 && person.age <= 64;
        }
        put(244, 10, children);
        put(245, 2, working);
    }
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
    const QString head =
        u"select s.id,s.ishod_lece,s.RES_LECEN,s.dr,s.out_stac,s.in_stac,s.pol,o.data_oper,o.operation,o.complic,"
        u"o.anaesthes from stacion s\njoin operat o on s.id=o.id\n"_s
        + u"where ((stacion.out_stac >= "_s + m_start + u" and stacion.out_stac <= "_s + m_end
        + u" and stacion.RES_LECEN <> 6)\n"_s + u"or (stacion.dz >=  "_s + m_start + u" and stacion.dz<= "_s + m_end
        + u" and stacion.RES_LECEN = 6))\n"_s + u"and tip_stac=1 and s.num_karta=0\n"_s;
    // Unset until a statement of this part has run.
    std::optional<bool> lastHadRecords;
    for (int row = FirstOperationRow; row < EndOperationRow;) {
        say(u"Форма 14: операции"_s, row - FirstOperationRow, EndOperationRow - FirstOperationRow);
        const localsql::SqlResult line = sprav.exec(u"select SOOT from F4000.dbf\n where TBL=:tbl and KOD=:kod"_s,
                                                    {{u"tbl"_s, u"4000"_s}, {u"kod"_s, book.cellText(row, 4).trimmed()}});
        if (!line.ok())
            return fail(u"F4000.dbf: "_s + line.errorString());
        const QString condition =
            line.rows.isEmpty() ? QString() : operationCondition(line.rows.first().value(0).toString());
        if (!condition.isEmpty()) {
            const localsql::SqlResult ops = sql.exec(head + u"and "_s + condition + u"\norder by s.id"_s);
            if (!ops.ok())
                return fail(u"OPERAT.DBF (строка %1 шаблона): "_s.arg(row) + ops.errorString());
            LineCounts counts;
            std::set<qint64> deceased;
            for (const QVariantList &op : ops.rows) {
                const Person person(op.value(3), op.value(5), op.value(6));
                const QString complication = op.value(9).toString().trimmed();
                const bool complicated = !complication.isEmpty() && complication != u"0";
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
            lastHadRecords = !ops.rows.isEmpty();
        }
        row = nextRow(operationSkips(), row, lastHadRecords.value_or(true));
    }
    return true;
}

} // namespace reports
