/*
 * Turns a sheet row and its stay row into lists of message lines, one per problem, in the order
 * the checks are made. Small helpers read trimmed text, integers and dates; emptyCode treats null
 * and zero alike, and after() orders an empty date before every date. careSheetFindings and
 * serviceSheetFindings produce the closing checks of the two kinds of sheet. sheetPostProblems and
 * serviceProblems give what a row's before-post rule refuses, and messageText joins any such list
 * into one text. Reference lookups arrive through the callbacks in SheetReferences, so these
 * functions read nothing else.
 */
#include "SheetChecks.h"

#include "SheetCodes.h"

#include "CardEdits.h"
#include "CardRoutines.h"
#include "HomeTerritory.h"
#include "Sootw.h"

#include "DataSet.h"
#include "Field.h"

using namespace Qt::Literals::StringLiterals;

namespace sheet {

namespace {

// Trimmed, so a field holding only blanks counts as empty.
QString text(const dataset::DataSet &ds, const QString &name)
{
    return ds.field(name).asString().trimmed();
}

int number(const dataset::DataSet &ds, const QString &name)
{
    return ds.field(name).asInteger();
}

// Null and zero both count as missing, so no check built on this accepts a code of 0.
bool emptyCode(const dataset::DataSet &ds, const QString &name)
{
    return ds.field(name).isNull() || ds.field(name).asInteger() == 0;
}

QDate date(const dataset::DataSet &ds, const QString &name)
{
    return ds.field(name).asDate();
}

// An empty date comes before every date.
bool after(const QDate &a, const QDate &b)
{
    // An empty a is never after anything, while a valid a is after an empty b. For example, a
    // valid sheet end against a stay with no discharge date makes after() return true.
    return a.isValid() && (!b.isValid() || a > b);
}

QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : QString();
}

} // namespace

bool mesFitsHospitalType(double mesCode, int type)
{
    // Uses the first character of the code's integer part: a code of 3.5 becomes "3", and '3' must
    // be among mesFirstDigits(type).
    return staycard::mesFirstDigits(type).contains(QString::number(qint64(mesCode)).at(0));
}

QStringList careSheetFindings(const dataset::DataSet &sheet, const dataset::DataSet &stay,
                              const SheetReferences &references)
{
    QStringList lines;
    const int type = number(stay, u"TIP_STAC"_s);
    // Slot 0 pairs KOD_MES with STAC_DIAG; slots 1 to 3 pair MES_ACCn with ACCOMPn.
    for (int n = 0; n <= 3; ++n) {
        const QString mesField = n == 0 ? u"KOD_MES"_s : u"MES_ACC%1"_s.arg(n);
        const QString diagnosisField = n == 0 ? u"STAC_DIAG"_s : u"ACCOMP%1"_s.arg(n);
        // A slot with no MES code is skipped completely and gives no line.
        if (text(sheet, mesField).isEmpty())
            continue;
        const double code = sheet.field(mesField).asFloat();
        const auto diagnoses = references.mesDiagnoses(code);
        // An unknown code skips the diagnosis match, but the hospital-type check below still runs
        // for it.
        if (!diagnoses)
            lines << u"Несуществующий код МЭС"_s;
        else if (!db::Sootw(*diagnoses, text(sheet, diagnosisField)))
            lines << (n == 0
                          ? u"Несоответствие кода МЭС и диагноза стационара основного заболевания"_s
                          : u"Несоответствие кода МЭС и диагноза стационара сопутствующего заболевания №%1"_s.arg(n));
        if (!mesFitsHospitalType(code, type))
            lines << (n == 0 ? u"Несоответствие кода МЭС основного заболевания типу стационара"_s
                             : u"Несоответствие кода МЭС сопутствующего заболевания №%1 типу стационара"_s.arg(n));
        // Only the accompanying slots need a nonzero ACCOMP_Ln.
        if (n > 0 && number(sheet, u"ACCOMP_L%1"_s.arg(n)) == 0)
            lines << u"Отсутствует код лечебных действий для сопутствующего забелевания №%1"_s.arg(n);
    }
    const std::pair<const char16_t *, const char16_t *> standards[] = {
        {u"KURACIA", u"Не указана категория сложности курации"},
        {u"STAN_OBSL", u"Не указан стандарт обследования"},
        {u"STAN_LECEN", u"Не указан стандарт лечения"},
        {u"KACH_MES", u"Не указано достигнуто ли качество МЭС"}};
    for (const auto &[field, message] : standards)
        if (emptyCode(sheet, QString::fromUtf16(field)))
            lines << QString::fromUtf16(message);
    const QDate start = date(sheet, u"START"_s);
    const QDate end = date(sheet, u"END"_s);
    if (!end.isValid())
        lines << u"Не указано дата завершения МТЛ"_s;
    if (emptyCode(sheet, u"RES_LECHEN"_s))
        lines << u"Не указан результат лечения"_s;
    if (emptyCode(sheet, u"ISHOD_LECE"_s))
        lines << u"Не указан исход лечения"_s;
    if (number(sheet, u"PROFILE"_s) < 1)
        lines << u"Не указан профиль коек"_s;
    // In the code tables, RES_LECHEN 6 is "смерть" and ISHOD_LECE 1 is "выписан".
    if (number(sheet, u"RES_LECHEN"_s) == 6 && number(sheet, u"ISHOD_LECE"_s) != 1)
        lines << u"Исход лечения умершего может быть только \"Выписан\"!"_s;
    const QDate discharge = date(stay, u"OUT_STAC"_s);
    if (after(end, discharge))
        lines << u"Дата завершения МТЛ превышает дату выписки"_s;
    if (after(start, end))
        lines << u"Дата начала МТЛ превышает дату завершения МТЛ"_s;
    const int reanim = number(sheet, u"REANIM"_s);
    // The resuscitation code is looked up only when it is positive and the discharge date is set
    // and not before kReanimCheckedFrom; a stay not yet discharged skips this check.
    if (reanim > 0 && discharge.isValid() && discharge >= kReanimCheckedFrom && !references.reanimKnown(reanim))
        lines << u"Указан несуществующий код МЭС по реанимации"_s;
    // With APPEND at 1, a zero or negative day count is reported as missing. Otherwise it must not
    // exceed the whole bed days that Day_Kalc gives for the sheet's dates: for example, 5 joint
    // days against 4 bed days adds a line.
    if (number(sheet, u"APPEND"_s) == 1) {
        const int jointDays = number(sheet, u"APP_KD"_s);
        if (jointDays <= 0)
            lines << u"Не указано кол-во дней совместного нахождения с ребенком одного из родителей"_s;
        else if (db::wholeDays(db::Day_Kalc({}, {}, end, start, 1, type, references.programType, references.holidays)) <
                 jointDays)
            lines << u"Кол-во дней совместного нахождения с ребенком родителя превышает кол-во к/д по МТЛ"_s;
    }
    // The doctor's specialty is required only when all of these hold: a discharge not before
    // kSpecialtyFrom, POL_OBL other than kHomeTerritory, and OPLAT equal to 1.
    if (discharge.isValid() && discharge >= kSpecialtyFrom && text(stay, u"POL_OBL"_s) != db::kHomeTerritory &&
        number(stay, u"OPLAT"_s) == 1 && text(sheet, u"VR_SPEC"_s).isEmpty())
        lines << u"Не указана специальность врача"_s;
    return lines;
}

QStringList serviceSheetFindings(const dataset::DataSet &sheet, const dataset::DataSet &stay, bool hasServices)
{
    QStringList lines;
    const QDate start = date(sheet, u"START"_s);
    const QDate end = date(sheet, u"END"_s);
    // Unlike the standard sheet, a service sheet also needs a start date.
    if (!start.isValid())
        lines << u"Не указана дата начала МТЛ"_s;
    if (!end.isValid())
        lines << u"Не указано дата завершения МТЛ"_s;
    if (after(end, date(stay, u"OUT_STAC"_s)))
        lines << u"Дата завершения МТЛ превышает дату выписки"_s;
    if (after(start, end))
        lines << u"Дата начала МТЛ превышает дату завершения МТЛ"_s;
    if (emptyCode(sheet, u"OTDELENIE"_s))
        lines << u"Не указано отделение"_s;
    if (text(sheet, u"STAC_DIAG"_s).isEmpty())
        lines << u"Не указан диагноз"_s;
    if (emptyCode(sheet, u"PROFILE"_s))
        lines << u"Не указан профиль койки"_s;
    if (!hasServices)
        lines << u"Не была добавлена ни одна услуга"_s;
    return lines;
}

QStringList sheetPostProblems(const dataset::DataSet &sheet, const SheetReferences &references)
{
    QStringList lines;
    const QString mes = text(sheet, u"KOD_MES"_s);
    const QString diagnosis = text(sheet, u"STAC_DIAG"_s);
    if (!mes.isEmpty()) {
        // A code missing from MES.DBF covers no diagnosis at all.
        const auto diagnoses = references.mesDiagnoses(sheet.field(u"KOD_MES"_s).asFloat());
        if (!db::Sootw(diagnoses.value_or(QString()), diagnosis))
            lines << u"Несоответствие кода МЭС (%1) и диагноза стационара (%2)"_s.arg(mes, diagnosis);
    }
    if (diagnosis.isEmpty())
        lines << u"Не указан диагноз!"_s;
    // The four standards, the two marks and the doctor fields are required only on a kSheetCare
    // sheet.
    if (number(sheet, u"VIDMTL"_s) == staycard::kSheetCare) {
        const std::pair<const char16_t *, const char16_t *> required[] = {
            {u"KURACIA", u"Не указана категория сложности курации!"},
            {u"STAN_OBSL", u"Не указан стандарт обследования!"},
            {u"STAN_LECEN", u"Не указан стандарт лечения!"},
            {u"KACH_MES", u"Не указаны критерии качества МЭС!"}};
        for (const auto &[field, message] : required)
            if (emptyCode(sheet, QString::fromUtf16(field)))
                lines << QString::fromUtf16(message);
        // Zero is a value of these two: only a missing one is refused.
        if (sheet.field(u"INTENSIV"_s).isNull())
            lines << u"Не указана интенсивная терапия!"_s;
        if (sheet.field(u"INTERRUPT"_s).isNull())
            lines << u"Не указана законченность случая !"_s;
        // A surname shorter than three characters after trimming counts as missing.
        if (text(sheet, u"VR_FIO"_s).size() < 3)
            lines << u"Не указана фамилия лечащего врача!"_s;
        if (text(sheet, u"VR_SPEC"_s).isEmpty())
            lines << u"Не указана специальность лечащего врача!"_s;
    }
    return lines;
}

QString identityStamp(const dataset::DataSet &stay)
{
    // Empty parts keep their place, so a stay without a patronymic gives two adjacent colons, such
    // as "F:N::dd.MM.yyyy:dd.MM.yyyy:NOMIB".
    return QStringList{text(stay, u"FAMILY"_s),
                       text(stay, u"NAME"_s),
                       text(stay, u"FATHER"_s),
                       dateText(date(stay, u"DR"_s)),
                       dateText(date(stay, u"IN_STAC"_s)),
                       text(stay, u"NOMIB"_s)}
        .join(u':');
}

QStringList serviceProblems(const ServiceRow &row, bool duplicate)
{
    QStringList lines;
    // An empty service date comes before any start, an empty end before any service date.
    if (!row.date.isValid() || (row.sheetStart.isValid() && row.sheetStart > row.date) || !row.sheetEnd.isValid() ||
        row.sheetEnd < row.date)
        lines << u"Неверная дата оказания услуги"_s;
    if (row.service.trimmed().isEmpty())
        lines << u"Не выбрано наименование услуги"_s;
    if (row.count == 0)
        lines << u"Количество услуг указано или равно нулю"_s;
    // The caller decides what counts as a duplicate; this only adds the line.
    if (duplicate)
        lines << u"В указанную дату данная услуга уже оказывалась"_s;
    return lines;
}

QString messageText(const QStringList &lines)
{
    QString text;
    // The last line also gets the separator, so {"a","b"} gives "a\n\rb\n\r".
    for (const QString &line : lines)
        text += line + u"\n\r"_s;
    return text;
}

QString wrappedDiagnosisName(const QString &name)
{
    constexpr int kLine = 78;
    // A 100-character name becomes 78 characters, a break, then the other 22; only one break is
    // ever inserted, and names of 78 or fewer characters pass through unchanged.
    return name.size() > kLine ? name.left(kLine) + u"\n\r"_s + name.mid(kLine) : name;
}

} // namespace sheet
