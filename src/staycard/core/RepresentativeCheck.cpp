/*
 * Lists what the representative dialog still lacks, as one text with a line for each missing
 * required value. Two rules across the stay follow: a status is needed when the stay's insurer
 * territory is not the home one, and the child and the representative must share a region.
 */
#include "RepresentativeCheck.h"

#include "PatientLookup.h"

using namespace Qt::Literals::StringLiterals;

namespace staycard {

QString representativeProblems(const RepresentativeInput &input)
{
    const QString end = u"\n\r"_s;
    const struct
    {
        bool missing;
        QStringView text;
    } required[] = {{input.number.trimmed().isEmpty(), u"Не указан номер полиса"},
                    {input.passportSeria.trimmed().isEmpty(), u"Не заполнена серия паспорта"},
                    {input.passportNumber.trimmed().isEmpty(), u"Не заполнен номер паспорта"},
                    {input.address.trimmed().isEmpty(), u"Не заполнен адрес регистрации по месту жительства"},
                    {input.family.trimmed().isEmpty(), u"Не указана фамилия"},
                    {input.name.trimmed().isEmpty(), u"Не указано имя "},
                    {input.father.trimmed().isEmpty(), u"Не указано отчество "},
                    {!input.birthDate.isValid(), u"Не указана дата рождения"}};
    QString problems;
    for (const auto &r : required)
        if (r.missing)
            problems += r.text.toString() + end;
    if (input.stayInsurerTerritory != QString::fromUtf16(db::kHomeTerritory) && !input.statusChosen)
        problems += u"Не указан статус представителя пациента"_s;
    // Regions are compared as given, without trimming or case folding, so "34" and "34 " differ.
    if (input.stayRegion != input.representativeRegion)
        problems += u"Несовпадение области проживания ребенка и его представителя"_s;
    return problems;
}

} // namespace staycard
