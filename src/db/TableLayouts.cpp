/*
 * Builds the field and tag layouts of the data directory's DBF tables, in both their current and
 * their older form, from compact text specs. Each layout function passes a file name, spec strings
 * and tags to the local layout helper, which turns the specs into DbfField values through
 * fieldsFromSpecs. withHead puts the shared stay fields in front, so the current and old STACION
 * layouts differ only in what follows them. fieldsFromSpecs and specOf convert between spec text
 * and a DbfField, and dataDirectoryLayouts collects the current layouts into one list.
 */
#include "TableLayouts.h"

namespace db {

using xbase::DbfField;
using xbase::DbfTagInfo;

// The parse is all or nothing: the first bad spec empties the result and, when `error` is given,
// writes the reason there, so a caller never gets part of a field list. Example: "ID:N:10" splits
// into three parts and gives name ID, type N, width 10, decimals 0; "DR:D" gives width and
// decimals 0.
QList<DbfField> fieldsFromSpecs(const QStringList &specs, QString *error)
{
    QList<DbfField> fields;
    for (const QString &spec : specs) {
        // Only the whole spec is trimmed, not each part, so "ID : N" yields the type part " N" of
        // two characters and is rejected below.
        const QStringList parts = spec.trimmed().split(u':');
        // Each failure path is a single return of an empty list; the message quotes the spec as it
        // was given, untrimmed.
        const auto fail = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("bad field spec \"%1\": %2").arg(spec, why);
            return QList<DbfField>{};
        };
        // The type must be exactly one character; any parts after the fourth are ignored.
        if (parts.size() < 2 || parts[0].isEmpty() || parts[1].size() != 1)
            return fail(QStringLiteral("expected NAME:TYPE[:WIDTH[:DECIMALS]]"));
        // Name and type are upper-cased, so "id:n:10" is read as ID:N:10.
        const QString name = parts[0].toUpper();
        const QChar type = parts[1].at(0).toUpper();
        bool okWidth = true;
        bool okDecimals = true;
        // An absent width or decimals part counts as 0, but a present and empty one fails toInt:
        // "ID:N:" is rejected.
        const int width = parts.size() > 2 ? parts[2].toInt(&okWidth) : 0;
        const int decimals = parts.size() > 3 ? parts[3].toInt(&okDecimals) : 0;
        if (!okWidth || !okDecimals)
            return fail(QStringLiteral("width and decimals are numbers"));
        DbfField field;
        // D and L take no width or decimals from the spec, and C takes no decimals, whatever the
        // spec says.
        if (type == u'C')
            field = DbfField::character(name, width);
        else if (type == u'N')
            field = DbfField::numeric(name, width, decimals);
        else if (type == u'D')
            field = DbfField::date(name);
        else if (type == u'L')
            field = DbfField::logical(name);
        else
            return fail(QStringLiteral("unknown type"));
        // Whatever DbfField::validate rejects ends the whole parse, with validate's own message as
        // the reason.
        if (const auto valid = field.validate(); !valid)
            return fail(valid.errorString());
        fields.append(field);
    }
    return fields;
}

// Writes a field back as spec text. D and L give "NAME:T"; every other type carries width and
// decimals. Example: a character field FAMILY of width 20 gives "FAMILY:C:20:0", which
// fieldsFromSpecs accepts again.
QString specOf(const DbfField &field)
{
    if (field.type == 'D' || field.type == 'L')
        return field.name + u':' + QChar::fromLatin1(field.type);
    return QStringLiteral("%1:%2:%3:%4").arg(field.name, QChar::fromLatin1(field.type)).arg(field.width).arg(field.decimals);
}

namespace {

// No error pointer is passed because the specs here are fixed literals; a spec the parser rejected
// would leave this layout with no fields.
TableLayout layout(const char16_t *file, std::initializer_list<const char16_t *> specs,
                   std::initializer_list<DbfTagInfo> tags = {})
{
    QStringList list;
    for (const auto *s : specs)
        list << QString::fromUtf16(s);
    return {QString::fromUtf16(file), fieldsFromSpecs(list), QList<DbfTagInfo>(tags)};
}

// A tag is non-unique unless asked; only STACION's ID tag and MES's KOD tag are made unique.
DbfTagInfo tag(const char16_t *name, const char16_t *expression, bool unique = false)
{
    DbfTagInfo t;
    t.name = QString::fromUtf16(name);
    t.expression = QString::fromUtf16(expression);
    t.unique = unique;
    return t;
}

// The stay table up to its policy fields; the old and the current layout share it.
const std::initializer_list<const char16_t *> stacionHead = {
    u"ID:N:10", u"TIP_STAC:N:1", u"UROV:C:1", u"FAMILY:C:20", u"NAME:C:20", u"FATHER:C:20", u"POL:N:1", u"DR:D",
    u"RESP:C:20", u"OBL:N:4", u"RAION:C:20", u"PUNCT:C:20", u"STRIT:C:30", u"HOUSE:C:4", u"COURP:C:2",
    u"FLAT:C:4", u"G_S:N:1", u"DOKUMENT:N:2", u"POLIS:C:4", u"OPLAT:N:1", u"SOCIUM:C:2", u"INVALID:N:1",
    u"INTOXICAT:N:1", u"OTDELENIE:N:3", u"PROFILE:N:3", u"EMERGENCY:N:1", u"DISE_TIME:N:1", u"IN_STAC:D",
    u"IN_STAC_T:C:5", u"OUT_STAC:D", u"OUT_STAC_T:C:5", u"PROF_DIAG:N:1", u"FIRST:N:1", u"ACCOMP_L1:N:1",
    u"ACCOMP_L2:N:1", u"ACCOMP_L3:N:1", u"RW_DATE:D", u"RW_RESULT:N:1", u"AIDS_RESUL:N:1", u"TRAVMA:N:2",
    u"KOD_MES:N:10", u"KURACIA:N:1", u"STAN_OBSL:N:1", u"STAN_LECEN:N:1", u"RES_LECEN:N:1", u"ISHOD_LECE:N:1",
    u"KACH_MES:N:1", u"SOOTVTSTV:N:1", u"RUN_STAND:N:1", u"BL1_START:D", u"BL1_END:D", u"BL1_FIRST:N:1",
    u"BL1_POVOD:N:2", u"BL1_POL:N:1", u"BL1_VOZR:N:3", u"FIO:C:20", u"DATA_ZAPOL:D", u"DZ:D"};

// The head is parsed on each call and placed before the layout's own fields, matching the physical
// order of the file: shared stay fields first, then the fields particular to the layout.
TableLayout withHead(TableLayout l, const std::initializer_list<const char16_t *> &head)
{
    QStringList list;
    for (const auto *s : head)
        list << QString::fromUtf16(s);
    l.fields = fieldsFromSpecs(list) + l.fields;
    return l;
}

} // namespace

// The current stay layout has seven-character diagnosis codes and the later fields up to HASH
// after the shared head, with a unique ID tag and a TIP_STAC tag.
TableLayout stacionLayout()
{
    return withHead(layout(u"STACION.DBF",
                           {u"NAPRAVLEN:N:3", u"D_SERIA:C:10", u"D_NOMBER:C:10", u"MES_ACC1:N:10", u"MES_ACC2:N:10",
                            u"MES_ACC3:N:10", u"POL_OBL:C:4", u"KATEGOR:N:3", u"KOD_LPU:C:3", u"NUM_KARTA:N:2",
                            u"NAPR_DIAG:C:7", u"COMP1:C:7", u"COMP2:C:7", u"COMP3:C:7", u"ACCOMP1:C:7",
                            u"ACCOMP2:C:7", u"ACCOMP3:C:7", u"STAC_DIAG:C:7", u"NOMIB:N:12", u"NUMBER:C:16",
                            u"SERIA:C:9", u"CONSENT:C:1", u"DATE_CONS:D", u"F_STREET:N:2", u"F_NPUNKT:N:2",
                            u"F_OKSM:C:3", u"F_DELEGAT:N:2", u"F_STATUS:N:2", u"F_DOCS:N:2", u"F_PLACEW:C:150",
                            u"VOV:N:1", u"DATE_N:D", u"DATE_E:D", u"VPOLIS:N:1", u"MCOD:C:6", u"HASH:C:32"},
                           {tag(u"ID", u"ID", true), tag(u"TIP_STAC", u"TIP_STAC")}),
                    stacionHead);
}

// The OPERAT tag on ID is not unique, so several operation rows can carry the same stay ID.
TableLayout operatLayout()
{
    return layout(u"OPERAT.DBF",
                  {u"ID:N:10", u"OPERATION:N:4", u"COMPLIC:C:6", u"ANAESTHES:N:2", u"DATA_OPER:D", u"TIME_OPER:C:5",
                   u"FIO:C:20", u"APP_ENDOK:N:1", u"APP_LASER:N:1", u"APP_KRIOG:N:1"},
                  {tag(u"OPERAT", u"ID")});
}

TableLayout deathLayout()
{
    return layout(u"DEATH.DBF",
                  {u"ID:N:10", u"OPENING:D", u"KONF_KPA:D", u"DEATH:C:7", u"DISEASE:C:7", u"OSN_DISEAS:C:7",
                   u"OTHER_DIS:C:7"},
                  {tag(u"DEATH", u"ID")});
}

TableLayout mtlLayout()
{
    return layout(u"MTL.DBF",
                  {u"ID:N:10",        u"KURACIA:N:1",   u"STAN_OBSL:N:1",  u"STAN_LECEN:N:1", u"KACH_MES:N:1",
                   u"INTENSIV:N:2",   u"INTERRUPT:N:1", u"RUN_STAND:N:1",  u"START:D",        u"END:D",
                   u"NOM_MTL:N:1",    u"KOD_MES:N:15",  u"STAC_DIAG:C:7",  u"ACCOMP1:C:7",    u"ACCOMP2:C:7",
                   u"ACCOMP3:C:7",    u"MES_ACC1:N:15", u"MES_ACC2:N:15",  u"MES_ACC3:N:15",  u"ACCOMP_L1:N:1",
                   u"ACCOMP_L2:N:1",  u"ACCOMP_L3:N:1", u"RES_LECHEN:N:1", u"ISHOD_LECE:N:1", u"EXTREN:N:1",
                   u"PROFILE:N:2",    u"DETECT:C:100",  u"REANIM:N:5",     u"OPLAT:N:1",      u"OTDELENIE:N:2",
                   u"COMP1:C:7",      u"COMP2:C:7",     u"COMP3:C:7",      u"DREANIM:C:7",    u"VIDMTL:N:1",
                   u"APPEND:N:1",     u"APP_KD:N:3",    u"VR_SPEC:C:9",    u"VR_FIO:C:20"},
                  {tag(u"ID", u"ID")});
}

TableLayout mtlUslLayout()
{
    // Both tags here and in Otpusk are lower-case names over upper-case fields, the names just as
    // they stand.
    return layout(u"mtlusl.dbf", {u"ID:N:10", u"NOM_MTL:N:5", u"DOKAZ:D", u"USLUG:C:9", u"KOLVO:N:5"},
                  {tag(u"id", u"ID"), tag(u"nom_mtl", u"NOM_MTL")});
}

TableLayout otpuskLayout()
{
    return layout(u"Otpusk.dbf", {u"ID:N:10", u"NOM_MTL:N:1", u"NACH:D", u"KON:D"},
                  {tag(u"id", u"ID"), tag(u"nom_mtl", u"NOM_MTL")});
}

TableLayout parentsLayout()
{
    return layout(u"parents.dbf",
                  {u"ID:N:10", u"SERIA:C:9", u"NUMBER:C:16", u"FAMILY:C:20", u"NAME:C:20", u"FATHER:C:20", u"DR:D",
                   u"POLIS:C:4", u"DOC_S:C:10", u"DOC_N:C:10", u"ADR:C:250", u"OBL:C:4"},
                  {tag(u"Parents", u"ID")});
}

// Three separate single-field tags, on department, day and stay type.
TableLayout todayLayout()
{
    return layout(u"ToDay.dbf",
                  {u"T_DAY:D",  u"OTDELENIE:N:10", u"TIP_STAC:N:1", u"KOIKI:N:4", u"N1:N:10",  u"N2:N:10",
                   u"N3:N:10",  u"N4:N:10",        u"N5:N:10",      u"N6:N:10",   u"N7:N:10",  u"N8:N:10",
                   u"N9:N:10",  u"N10:N:10",       u"N11:N:10",     u"N12:N:10",  u"N13:N:10", u"N14:N:10",
                   u"N15:N:10", u"N16:N:10"},
                  {tag(u"OTDELENIE", u"OTDELENIE"), tag(u"T_DAY", u"T_DAY"), tag(u"TIP_STAC", u"TIP_STAC")});
}

// Init.dbf has no tags; its rows pair a SELECT group and an ID with a PATH, and the data module
// reads the "recno" counter among them.
TableLayout initLayout()
{
    return layout(u"Init.dbf", {u"SELECT:N:2", u"ID:C:20", u"PATH:C:200"});
}

TableLayout mesLayout()
{
    return layout(u"MES.DBF", {u"KOD:N:10", u"NOZOLOG:C:200", u"KURACIA:N:1", u"SROK:N:3"}, {tag(u"KOD", u"KOD", true)});
}

TableLayout reanimLayout()
{
    return layout(u"reanim.dbf", {u"KOD:N:5"});
}

// Gives the eleven current layouts in this fixed order, and none of the old ones.
QList<TableLayout> dataDirectoryLayouts()
{
    return {stacionLayout(), operatLayout(), deathLayout(), mtlLayout(), mtlUslLayout(), otpuskLayout(),
            parentsLayout(), todayLayout(), initLayout(), mesLayout(), reanimLayout()};
}

// The older stay layout keeps the same head but has six-character diagnosis codes, two-digit
// NAPRAVLEN and KATEGOR, narrower NOMIB, NUMBER and SERIA, none of the later fields, and no tags.
TableLayout oldStacionLayout()
{
    return withHead(layout(u"STACION.DBF",
                           {u"NAPRAVLEN:N:2", u"KATEGOR:N:2", u"NAPR_DIAG:C:6", u"COMP1:C:6", u"COMP2:C:6",
                            u"COMP3:C:6", u"ACCOMP1:C:6", u"ACCOMP2:C:6", u"ACCOMP3:C:6", u"STAC_DIAG:C:6",
                            u"NOMIB:N:10", u"NUMBER:C:10", u"SERIA:C:6"}),
                    stacionHead);
}

// The older MTL has STANDART and DIAGNOZ, which the current layout lacks, a one-digit INTENSIV,
// and no tag.
TableLayout oldMtlLayout()
{
    return layout(u"MTL.DBF",
                  {u"ID:N:10", u"KURACIA:N:1", u"STAN_OBSL:N:1", u"STAN_LECEN:N:1", u"KACH_MES:N:1", u"INTENSIV:N:1",
                   u"INTERRUPT:N:1", u"RUN_STAND:N:1", u"STANDART:N:15", u"DIAGNOZ:C:6"});
}

// The fields of the current DEATH layout, but with six-character codes and no tag.
TableLayout oldDeathLayout()
{
    return layout(u"DEATH.DBF", {u"ID:N:10", u"OPENING:D", u"KONF_KPA:D", u"DEATH:C:6", u"DISEASE:C:6",
                                 u"OSN_DISEAS:C:6", u"OTHER_DIS:C:6"});
}

// The first eight fields of the current parents layout, without DOC_S, DOC_N, ADR and OBL, and
// with no tag.
TableLayout oldParentsLayout()
{
    return layout(u"parents.dbf", {u"ID:N:10", u"SERIA:C:9", u"NUMBER:C:16", u"FAMILY:C:20", u"NAME:C:20",
                                   u"FATHER:C:20", u"DR:D", u"POLIS:C:4"});
}

} // namespace db
