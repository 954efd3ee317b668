/*
 * Builds the registry of stays into a spreadsheet sheet. compile runs five SQL statements, each
 * against its own directory, in the order StatementResult names. The first four feed a References
 * lookup, and the last selects the stays for the period and payer. Header cells are filled first.
 * Each stay then becomes one row from RegistryTemplate::FirstDataRow on, and the progress callback
 * is told the share done. Borders, wrapping and totals follow. A failed statement or holiday load
 * returns at once with the reason in error.
 */
#include "RegistryCompiler.h"

#include "RegistryTemplate.h"

#include "BedDays.h"
#include "Sheet.h"
#include "SqlDatabase.h"
#include "TData.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using spreadsheet::CellRange;
using spreadsheet::Sheet;

namespace registry {

namespace {

const QString ShortDate = u"dd.MM.yyyy"_s;

// One row of a statement's result, read by column name.
class Row
{
public:
    // Holds references, not copies, so a Row must not outlive the result and the values list it
    // was built from.
    Row(const localsql::SqlResult &result, const QVariantList &values) : m_result(result), m_values(values) {}

    QVariant value(QStringView column) const { return m_values.value(m_result.columnIndex(column)); }
    QString text(QStringView column) const { return value(column).toString(); }
    qint64 integer(QStringView column) const
    {
        const QVariant v = value(column);
        // Doubles are rounded to the nearest whole number (2.6 reads as 3); other types convert
        // through toLongLong.
        return v.typeId() == QMetaType::Double ? qint64(std::llround(v.toDouble())) : v.toLongLong();
    }
    // A number as its field shows it: no decimals for a whole number, nothing for a blank field.
    QString numberText(QStringView column) const
    {
        const QVariant v = value(column);
        if (v.isNull())
            return {};
        // With 'g' and 15 digits, 12.0 prints as "12" and 12.5 as "12.5"; non-double values come
        // back as trimmed text.
        return v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString().trimmed();
    }
    QDate date(QStringView column) const { return value(column).toDate(); }

private:
    const localsql::SqlResult &m_result;
    const QVariantList &m_values;
};

// The reference rows a registry shows beside the codes of a stay.
struct References
{
    QHash<qint64, QString> documents; // LST_DOC: KOD -> NAME
    QHash<QString, QString> profiles; // lst_koiki: TIP -> PROFIL, the first row of a TIP
    QHash<qint64, qint64> mesTerms;   // MES: KOD -> SROK
    db::Holidays holidays;
    QString institution;
};

QString resultText(qint64 result)
{
    static const QStringList texts{u"Выздоровление"_s, u"Улучшение"_s, u"Без перемен"_s,
                                   u"Ухудшение"_s,     u"Здоров"_s,    u"Смерть"_s};
    // Codes 1..6 pick a text, so 6 gives the last one; 0 or 7 gives empty text.
    return result >= 1 && result <= texts.size() ? texts.at(int(result - 1)) : QString();
}

// The treatment actions of an accompanying disease, a bit set: 4 medicinal, 2 conservative, 1 diagnostic.
QString treatmentActions(qint64 bits)
{
    // Example: bits 5 (4 + 1) give "ле.ди."; the parts always come in the order 4, 2, 1.
    QString code;
    if (bits & 4)
        code += u"ле."_s;
    if (bits & 2)
        code += u"ко."_s;
    if (bits & 1)
        code += u"ди."_s;
    return code;
}

// An empty text leaves the cell empty, as the spreadsheet does with one.
void putText(Sheet &sheet, int row, int col, const QString &text)
{
    if (!text.isEmpty())
        sheet.setText(row, col, text);
}

// The statements' results in the order of RegistryCompiler::statements().
enum StatementResult { Documents, Profiles, Standards, Institutions, Stays };

bool loadReferences(const QList<localsql::SqlResult> &results, db::TData &data, References &refs, QString *error)
{
    // In documents and mesTerms a later row with the same KOD replaces an earlier one, whereas
    // profiles keeps the first row of each TIP.
    for (const QVariantList &values : results[Documents].rows) {
        const Row row(results[Documents], values);
        refs.documents.insert(row.integer(u"KOD"), row.text(u"NAME").trimmed());
    }
    for (const QVariantList &values : results[Profiles].rows) {
        const Row row(results[Profiles], values);
        const QString tip = row.text(u"TIP").trimmed();
        if (!refs.profiles.contains(tip))
            refs.profiles.insert(tip, row.text(u"PROFIL").trimmed());
    }
    for (const QVariantList &values : results[Standards].rows) {
        const Row row(results[Standards], values);
        refs.mesTerms.insert(row.integer(u"KOD"), row.integer(u"SROK"));
    }
    // The Init "lpu" value is compared with KOD_LPU as numberText shows it, so a stored 123.0
    // matches "123". With no lpu value the institution name stays empty.
    const QString code = data.initValue(u"lpu"_s);
    for (const QVariantList &values : results[Institutions].rows) {
        const Row row(results[Institutions], values);
        if (!code.isEmpty() && row.numberText(u"KOD_LPU") == code) {
            refs.institution = row.text(u"NAIM").trimmed();
            break;
        }
    }
    // The holidays are needed for counting bed days; failing to load them ends the whole compile.
    auto holidays = db::loadHolidays(data.spravDir());
    if (!holidays) {
        *error = holidays.errorString();
        return false;
    }
    refs.holidays = holidays.value();
    return true;
}

void writeStay(Sheet &sheet, int r, int position, const Row &stay, const References &refs, int hospitalType)
{
    sheet.setNumber(r, 1, position);

    // An unknown document code shows the "no documents" text, followed by a line break, the series
    // and the number.
    const auto document = refs.documents.constFind(stay.integer(u"DOKUMENT"));
    sheet.setText(r, 2,
                  (document != refs.documents.cend() ? *document : u"Нет документов"_s) + u"\n "_s +
                      stay.text(u"D_SERIA").trimmed() + u' ' + stay.text(u"D_NOMBER").trimmed());
    // One cell holds the family name, two initials, a line break and the birth date.
    sheet.setText(r, 3,
                  stay.text(u"FAMILY").trimmed() + u' ' + stay.text(u"NAME").left(1) + u'.' +
                      stay.text(u"FATHER").left(1) + u".\n "_s + stay.date(u"DR").toString(ShortDate));
    putText(sheet, r, 4, stay.text(u"STAC_DIAG").trimmed());
    const QString mes = stay.numberText(u"KOD_MES");
    putText(sheet, r, 5, mes);

    // Bed days come from db::Day_Kalc using the stay's times, dates and TIP_STAC, the hospital
    // type and the holidays; wholeDays gives the number shown.
    const qint64 days =
        db::Day_Kalc(stay.text(u"OUT_STAC_T"), stay.text(u"IN_STAC_T"), stay.date(u"OUT_STAC"), stay.date(u"IN_STAC"),
                     1, int(stay.integer(u"TIP_STAC")), hospitalType, refs.holidays);
    sheet.setNumber(r, 6, db::wholeDays(days));
    // The norm and the difference are filled only when the MES code text is longer than two
    // characters. A code missing from MES gives a norm of 0. Column 8 is days minus norm: 12 days
    // against a norm of 10 gives 2.
    if (mes.size() > 2) {
        sheet.setNumber(r, 7, double(refs.mesTerms.value(stay.integer(u"KOD_MES"), 0)));
        sheet.setNumber(r, 8, sheet.value(r, 6).toNumber() - sheet.value(r, 7).toNumber());
    }
    // A profile missing from lst_koiki shows "-".
    sheet.setText(r, 9, refs.profiles.value(stay.numberText(u"PROFILE"), u"-"_s));
    putText(sheet, r, 10, resultText(stay.integer(u"RES_LECEN")));
    for (int i = 1; i <= 3; ++i) {
        // Each accompanying disease takes three columns: i=1 fills 11 to 13, i=2 fills 14 to 16,
        // i=3 fills 17 to 19.
        const int col = 8 + 3 * i;
        const QString n = QString::number(i);
        putText(sheet, r, col, stay.text(u"ACCOMP"_s + n).trimmed());
        putText(sheet, r, col + 1, stay.numberText(u"MES_ACC"_s + n));
        putText(sheet, r, col + 2, treatmentActions(stay.integer(u"ACCOMP_L"_s + n)));
    }
}

void writeTotals(Sheet &sheet, int lastDataRow)
{
    const int f = lastDataRow + 1;
    // The patient count is read from the last row's position number, so the data rows must be
    // written before this.
    sheet.setText(f + 1, 1, u"Итого больных: "_s + sheet.shownText(lastDataRow, 1));
    sheet.setText(f + 2, 1, u"Проведено койко-дней (фактически): "_s);
    // The formula, placed in column 4, sums column F (bed days) from the first data row to the
    // last; were they 10 and 24, it would read "sum(F10:F24)".
    sheet.setFormula(f + 2, 4,
                     u"sum(F"_s + QString::number(RegistryTemplate::FirstDataRow) + u":F"_s +
                         QString::number(lastDataRow) + u')');
    sheet.setText(f + 2, 14, u"Дата составления реестра: "_s + QDate::currentDate().toString(ShortDate));
    sheet.setText(f + 6, 2, u"Главный врач: _________________________ / ____________________"_s);
    sheet.setText(f + 7, 2, QString(32, u' ') + u"(подпись)"_s + QString(17, u' ') + u"(расшифровка подписи)"_s);
    sheet.setText(f + 8, 2, QString(16, u' ') + u"М.П."_s);
}

} // namespace

// This order must match StatementResult, because loadReferences and compile index the results by
// those names.
QList<RegistryCompiler::Statement> RegistryCompiler::statements(const RegistryRequest &request)
{
    return {{Directory::Reference, u"select KOD, NAME from LST_DOC"_s},
            {Directory::Reference, u"select TIP, PROFIL from lst_koiki"_s},
            {Directory::Data, u"select KOD, SROK from MES"_s},
            {Directory::Institutions, u"select KOD_LPU, NAIM from lpu"_s},
            {Directory::Data, selectionStatement(request)}};
}

QString RegistryCompiler::directory(Directory directory) const
{
    switch (directory) {
    case Directory::Reference:
        return m_data.spravDir();
    case Directory::Institutions:
        // lpu is read wherever TData finds lpu.dbf; when none is found it falls back to the data
        // directory like the Data statements.
        if (const QString dir = m_data.baseDirectory(u"lpu.dbf"_s); !dir.isEmpty())
            return dir;
        break;
    case Directory::Data:
        break;
    }
    return m_data.dataDir();
}

QString RegistryCompiler::selectionStatement(const RegistryRequest &request)
{
    const QString d1 = u'"' + request.from.toString(ShortDate) + u'"';
    const QString d2 = u'"' + request.to.toString(ShortDate) + u'"';
    // A stay is taken when it ended in the period with a result other than 6, or has result 6 and
    // a dz date in the period. Only tip_stac 1 and the chosen payment code are taken. Rows are
    // sorted by obl, payment, name, MES code and birth date.
    return u"select stacion.* from stacion where ("_s + u"(out_stac >= "_s + d1 + u" and out_stac <= "_s + d2 +
           u" and RES_LECEN <> 6)"_s + u" or (dz >=  "_s + d1 + u" and dz<= "_s + d2 + u" and RES_LECEN = 6))"_s +
           u" and tip_stac = 1"_s + u" and oplat="_s + QString::number(request.payment) +
           u" order by obl, oplat, FAMILY, NAME, FATHER, kod_mes, dr"_s;
}

QString RegistryCompiler::noDataMessage()
{
    return u"Отсутствуют данные с заданными параметрами для составления реестров"_s;
}

QString RegistryCompiler::workbookFileName(const QString &typed)
{
    return QFileInfo(typed).suffix().isEmpty() ? typed + u".xlsx"_s : typed;
}

RegistryCompiler::Result RegistryCompiler::compile(const RegistryRequest &request, Sheet &sheet,
                                                   const Progress &progress)
{
    Result result;
    QList<localsql::SqlResult> results;
    for (const Statement &statement : statements(request)) {
        // Each statement opens its own database on its directory, so the five can read tables from
        // different places.
        localsql::SqlDatabase database(directory(statement.directory));
        results.append(database.exec(statement.text));
        if (!results.last().ok()) {
            result.error = results.last().errorString();
            return result;
        }
    }
    References refs;
    if (!loadReferences(results, m_data, refs, &result.error))
        return result;

    // The header is written before the empty check, so even with no stays the sheet shows the
    // institution, period and payer.
    sheet.setText(RegistryTemplate::InstitutionRow, RegistryTemplate::InstitutionColumn, refs.institution + u' ');
    sheet.setText(RegistryTemplate::PeriodRow, RegistryTemplate::PeriodColumn,
                  u"с "_s + request.from.toString(ShortDate) + u" по "_s + request.to.toString(ShortDate));
    sheet.setText(RegistryTemplate::PaymentRow, RegistryTemplate::PaymentColumn,
                  RegistryRequest::paymentCaption(request.payment));

    const localsql::SqlResult &stays = results[Stays];
    if (stays.rows.isEmpty()) {
        result.outcome = Outcome::NoData;
        return result;
    }

    constexpr int first = RegistryTemplate::FirstDataRow;
    constexpr int columns = RegistryTemplate::Columns;
    // Rows left from the previous compile are cleared; max(first, lastRow) keeps the range valid
    // when the sheet ends above the first data row.
    sheet.clearRange(CellRange::of(first, 1, std::max(first, sheet.lastRow()), columns));
    // The last row is set to 65536 while rows are written and cut back to the data plus totals
    // afterwards.
    sheet.setLastRow(65536);
    const qsizetype count = stays.rows.size();
    int r = first;
    for (qsizetype i = 0; i < count; ++i, ++r) {
        writeStay(sheet, r, int(i + 1), Row(stays, stays.rows.at(i)), refs, request.hospitalType);
        if (progress)
            progress(int(std::lround(double(i + 1) / double(count) * 100)));
    }
    const int lastDataRow = r - 1;
    const CellRange data = CellRange::of(first, 1, lastDataRow, columns);
    sheet.setBorders(data, true, true);
    // The document and the name take two lines each.
    sheet.setWrap(data, true);
    sheet.setAlignment(data, spreadsheet::CellFormat::HAlign::General, spreadsheet::CellFormat::VAlign::Top);
    // writeTotals fills rows f+1 to f+8, with f the row after the data, so the sheet ends at
    // lastDataRow + 9.
    sheet.setLastRow(lastDataRow + 1 + 8);
    writeTotals(sheet, lastDataRow);

    result.outcome = Outcome::Compiled;
    result.stays = int(count);
    return result;
}

} // namespace registry
