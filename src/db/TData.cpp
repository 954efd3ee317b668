/*
 * Builds the main data module: every table, query and memory table under its name, the data
 * sources that tie detail tables to the stay table, the lookup fields, and the record rules bound
 * to data-set events. Opening has a fixed order: Init.dbf first, for base directories and
 * counters, then the external bases in OpenFileBase, then OpenBaza, which upgrades or re-indexes
 * each data file before it opens and raises the ID counter to each table's largest ID. Failures
 * return false with the reason in m_error. The record rules change the current stay and, when a
 * stay card view is registered, update it.
 */
#include "TData.h"

#include "BedDays.h"
#include "CensusBalance.h"
#include "CalculatedFields.h"
#include "CensusView.h"
#include "DatabaseUpgrade.h"
#include "DbfRawFile.h"
#include "DbfTable.h"
#include "FileNames.h"
#include "HomeDistricts.h"
#include "HomeTerritory.h"
#include "Icd10Index.h"
#include "IdentificationStamp.h"
#include "Lookups.h"
#include "ReplacementFile.h"
#include "SharedHelpers.h"
#include "StayCardView.h"
#include "StayDates.h"
#include "TDM.h"
#include "TableLayouts.h"
#include "XbaseErrorText.h"

#include "DataSource.h"
#include "MemTable.h"
#include "Query.h"
#include "Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace db {

using dataset::DataSet;
using dataset::FieldDef;
using dataset::FieldType;
using xbase::FileNames;

namespace {

// Appends a slash unless the directory already ends in a slash, backslash or drive colon, so a
// file name can be joined by plain concatenation. "C:" and "data/" stay as they are, and "data"
// becomes "data/". An empty directory stays empty, so a name joined to it is the name alone.
QString withSeparator(QString directory)
{
    if (!directory.isEmpty() && !directory.endsWith(u'/') && !directory.endsWith(u'\\') && !directory.endsWith(u':'))
        directory += u'/';
    return directory;
}

} // namespace

// The data directory is kept with forward slashes and a trailing separator, which spravDir, omsDir
// and every m_dataDir + name concatenation rely on. All data sets are created here, but none is
// opened.
TData::TData(QString dataDir, QObject *parent)
    : QObject(parent), m_dataDir(withSeparator(QDir::fromNativeSeparators(std::move(dataDir)))),
      m_icd10(std::make_unique<Icd10Index>())
{
    setObjectName(QStringLiteral("Data"));
    createComponents();
}

// Only the stay table and its operation and death tables are closed explicitly; the other data
// sets are Qt children of the module and are deleted with it.
TData::~TData()
{
    DataModuleDestroy();
}

// Reference files live in the sprav subdirectory of the data directory; for example "D:/base/"
// gives "D:/base/sprav/".
QString TData::spravDir() const
{
    return m_dataDir + QStringLiteral("sprav/");
}

QString TData::omsDir() const
{
    return m_dataDir + QStringLiteral("sprav_OMS/xml/");
}

// Pending table repairs are reported before the text, so they reach the status line first. Without
// a sink the repairs are still taken from the engine and dropped.
void TData::status(const QString &text)
{
    reportRepairs();
    if (m_status)
        m_status(text);
}

// Each repair is taken only once, so a later call reports only the repairs noted since then.
void TData::reportRepairs()
{
    // Whichever step opened the table first mended it; the user learns of it on the status line.
    for (const xbase::DbfRepair &repair : xbase::DbfTable::takeRepairs()) {
        if (m_status)
            m_status(xbase::repairText(repair));
    }
}

// Keeps the reason in m_error and returns false, so callers can write `return fail(...)` or `ok ||
// fail(...)`. m_error is never cleared on success, so it only describes the latest failure.
bool TData::fail(const QString &text)
{
    m_error = text;
    return false;
}

// Registers the table both in the name map and in m_order, which keeps creation order for
// dataSetNames and openDataSets. Only the file name and index tag are set; the directory comes
// when the table is opened.
dataset::Table *TData::addTable(const QString &name, const QString &file, const QString &index)
{
    auto *t = new dataset::Table(this);
    t->setObjectName(name);
    t->setTableName(file);
    if (!index.isEmpty())
        t->setIndexName(index);
    m_dataSets.insert(name, t);
    m_order << name;
    return t;
}

// The query gets no directory here; OpenBaza, OpenFileBase or the code that runs the query sets
// one before it opens.
dataset::Query *TData::addQuery(const QString &name, const QStringList &lines)
{
    auto *q = new dataset::Query(this);
    q->setObjectName(name);
    // A text stored in several lines is joined with line breaks.
    q->setSql(lines.join(u'\n'));
    m_dataSets.insert(name, q);
    m_order << name;
    return q;
}

// A memory table has no file or directory; the caller defines its fields before it opens.
dataset::MemTable *TData::addMemTable(const QString &name)
{
    auto *m = new dataset::MemTable(this);
    m->setObjectName(name);
    m_dataSets.insert(name, m);
    m_order << name;
    return m;
}

// The data sets are created in a fixed order. A lookup field needs its reference data set to exist
// already, and attachRules finds data sets by name, so the lookup loop and attachRules run last,
// after every name is registered. Nothing is opened here.
void TData::createComponents()
{
    // Creates a data source over a data set and registers it under its own name for source(); the
    // data set itself is not registered again.
    const auto source = [this](const QString &name, DataSet *of) {
        auto *s = new dataset::DataSource(of, this);
        s->setObjectName(name);
        m_sources.insert(name, s);
        return s;
    };

    // Data directory.
    auto *stacion = addTable(QStringLiteral("Stacion"), QStringLiteral("STACION.DBF"), QStringLiteral("TIP_STAC"));
    // StacSource is the master of the operation, death, sheet and representative tables. Each of
    // them shows only the rows whose ID equals the current stay's ID, and it follows the stay
    // cursor.
    auto *stacSource = source(QStringLiteral("StacSource"), stacion);
    auto *operat = addTable(QStringLiteral("Operat"), QStringLiteral("OPERAT.DBF"), QStringLiteral("OPERAT"));
    // The three operation texts are calculated fields, filled by OperatCalcFields from LstOper,
    // Compoper and Anest.
    operat->addField(FieldDef::calculated(QStringLiteral("textOper"), FieldType::String, 40));
    operat->addField(FieldDef::calculated(QStringLiteral("textComplic"), FieldType::String, 170));
    operat->addField(FieldDef::calculated(QStringLiteral("textAnaest"), FieldType::String, 150));
    auto *death = addTable(QStringLiteral("Death"), QStringLiteral("DEATH.DBF"), QStringLiteral("DEATH"));
    auto *mtl = addTable(QStringLiteral("MTL"), QStringLiteral("MTL.DBF"), QStringLiteral("ID"));
    auto *parents = addTable(QStringLiteral("Parents"), QStringLiteral("parents.dbf"), QStringLiteral("Parents"));
    for (DataSet *detail : {static_cast<DataSet *>(operat), static_cast<DataSet *>(death),
                            static_cast<DataSet *>(mtl), static_cast<DataSet *>(parents)})
        detail->setMasterSource(stacSource, QStringLiteral("ID"));
    source(QStringLiteral("OperatSource"), operat);
    source(QStringLiteral("DeathSource"), death);
    source(QStringLiteral("MTLSource"), mtl);
    source(QStringLiteral("ParentsSource"), parents);
    addTable(QStringLiteral("Mtlusl"), QStringLiteral("mtlusl.dbf"));
    addTable(QStringLiteral("Otpusk"), QStringLiteral("Otpusk.dbf"));
    addTable(QStringLiteral("ToDay"), QStringLiteral("ToDay.dbf"), QStringLiteral("OTDELENIE"));
    // Init.dbf holds the configuration rows read by initValue, the directories of the external
    // bases and the ID counters.
    auto *init = addTable(QStringLiteral("Init"), QStringLiteral("Init.dbf"));
    source(QStringLiteral("InitSource"), init);
    addTable(QStringLiteral("Mes"), QStringLiteral("MES.DBF"), QStringLiteral("KOD"));
    addTable(QStringLiteral("Reanim"), QStringLiteral("reanim.dbf"));

    // Reference directory.
    addTable(QStringLiteral("Naprav"), QStringLiteral("Naprav.DBF"));
    addTable(QStringLiteral("Holiday"), QStringLiteral("holiday.DBF"));
    addTable(QStringLiteral("Kategory"), QStringLiteral("KATEGORY.DBF"), QStringLiteral("VALUES"));
    auto *otdel = addTable(QStringLiteral("Otdel"), QStringLiteral("OTDEL.DBF"), QStringLiteral("TIP"));
    // Id_RecNo gets the record number in OtdelCalcFields. Only departments whose detect field is
    // 'true' are shown, and that filter is on from creation.
    otdel->addField(FieldDef::calculated(QStringLiteral("Id_RecNo"), FieldType::Integer));
    otdel->setFilter(QStringLiteral("detect='true'"));
    otdel->setFiltered(true);
    source(QStringLiteral("OtdelSource"), otdel);
    addTable(QStringLiteral("LstOper"), QStringLiteral("LST_OPER.DBF"), QStringLiteral("ID"));
    addTable(QStringLiteral("Anest"), QStringLiteral("Anest.dbf"), QStringLiteral("ID"));
    addTable(QStringLiteral("Compoper"), QStringLiteral("compoper.dbf"), QStringLiteral("ID"));
    addTable(QStringLiteral("Travma"), QStringLiteral("TRAVMA.DBF"), QStringLiteral("ID"));
    addTable(QStringLiteral("LstDoc"), QStringLiteral("LST_DOC.DBF"));
    addTable(QStringLiteral("LstBl"), QStringLiteral("LST_BL.DBF"));
    addTable(QStringLiteral("LstKoiki"), QStringLiteral("lst_koiki.DBF"), QStringLiteral("TIP"));
    addTable(QStringLiteral("Nastr"), QStringLiteral("nastr.dbf"), QStringLiteral("ID_OTDEL"));
    addTable(QStringLiteral("Forms"), QStringLiteral("Forms.dbf"));
    addTable(QStringLiteral("Zapoln"), QStringLiteral("zapoln.dbf"), QStringLiteral("ID"));
    addTable(QStringLiteral("Strings"), QStringLiteral("strings.DBF"));
    addTable(QStringLiteral("Consent"), QStringLiteral("consent.dbf"));
    addTable(QStringLiteral("LstUsl"), QStringLiteral("lst_usl.dbf"));
    addTable(QStringLiteral("FStreet"), QStringLiteral("f_street.DBF"));
    addTable(QStringLiteral("FNpunkt"), QStringLiteral("f_npunkt.DBF"));
    addTable(QStringLiteral("VrSpec"), QStringLiteral("vr_spec.dbf"));
    addTable(QStringLiteral("FStatus"), QStringLiteral("f_status.dbf"));
    addTable(QStringLiteral("FDocs"), QStringLiteral("f_docs.dbf"));
    addTable(QStringLiteral("FDelegat"), QStringLiteral("f_delegat.DBF"));

    // External bases.
    addTable(QStringLiteral("Nozolog"), QStringLiteral("nozolog.dbf"));
    addTable(QStringLiteral("Company"), QStringLiteral("company.dbf"));
    addTable(QStringLiteral("Lpu"), QStringLiteral("lpu.dbf"));
    addTable(QStringLiteral("Socium"), QStringLiteral("socium.dbf"));
    addTable(QStringLiteral("Polis"), QStringLiteral("polis.dbf"));
    addTable(QStringLiteral("Koiki"), QStringLiteral("koiki.dbf"));

    // Named queries.
    addQuery(QStringLiteral("Query2"), {QStringLiteral("select * from init where upper(id)= upper(:par)")});
    auto *queryStac = addQuery(QStringLiteral("Query_Stac"),
                               {QStringLiteral("select * from stacion "), QStringLiteral(" where tip_stac <> 1")});
    // These fields are the per-row figures filled by Query_StacCalcFields: age, day counts and the
    // operation count.
    for (const char16_t *name : {u"vozr", u"k_day", u"vozr_day", u"oper", u"kolvo_oper", u"k_day_oms"})
        queryStac->addField(FieldDef::calculated(QString::fromUtf16(name), FieldType::Integer));
    queryStac->addField(FieldDef::calculated(QStringLiteral("naim_koika"), FieldType::String, 79));
    queryStac->addField(FieldDef::calculated(QStringLiteral("stoimost"), FieldType::Float));
    queryStac->addField(FieldDef::calculated(QStringLiteral("Full_stoim"), FieldType::Float));
    auto *queryStacSource = source(QStringLiteral("Query_StacSource"), queryStac);
    // Query_MTL takes its :id parameter from the current row of Query_Stac through that query's
    // data source.
    addQuery(QStringLiteral("Query_MTL"), {QStringLiteral("select * from mtl"), QStringLiteral("where id = :id")})
        ->setDataSource(queryStacSource);
    auto *terr = addQuery(QStringLiteral("Terr_Query"),
                          {QStringLiteral("select naim, Trim(kod_t) as KOD_T from terr order by NAIM")});
    // Polis_TerrQuery follows Terr_Query through Terr_QuerySource. Its :kod_t comes from the
    // current territory row, and the company row named "НЕ ЗАСТРАХОВАННОЕ НАСЕЛЕНИЕ" is left out
    // of the list.
    addQuery(QStringLiteral("Polis_TerrQuery"),
             {QStringLiteral("select * from company where terr=:kod_t and Trim(Upper(company)) <> \"НЕ ЗАСТРАХОВАННОЕ "
                             "НАСЕЛЕНИЕ\"")})
        ->setDataSource(source(QStringLiteral("Terr_QuerySource"), terr));
    addQuery(QStringLiteral("QKoiki"),
             {QStringLiteral("select distinct tip, profil from lst_koiki where tip_stac=1 order by profil")});
    auto *queryRep = addQuery(QStringLiteral("Query_Rep"), {QStringLiteral("select * from operat where id=9")});
    // Query_Rep carries its own lookup fields: the operation and complication names are looked up
    // by ID in LstOper and Compoper.
    queryRep->addField(FieldDef::lookup(QStringLiteral("TextOper"), FieldType::String, 88, QStringLiteral("OPERATION"),
                                        table(QStringLiteral("LstOper")), QStringLiteral("ID"),
                                        QStringLiteral("NAME")));
    queryRep->addField(FieldDef::lookup(QStringLiteral("TextComp"), FieldType::String, 90, QStringLiteral("COMPLIC"),
                                        table(QStringLiteral("Compoper")), QStringLiteral("ID"),
                                        QStringLiteral("NAME")));
    // Query4's text ends at "id="; Query_StacCalcFields replaces the whole text with a stay ID
    // appended each time it runs.
    addQuery(QStringLiteral("Query4"), {QStringLiteral("select count(id) as kolvo from operat where id=")});
    addQuery(QStringLiteral("Day_form"), {})->addField(FieldDef::calculated(QStringLiteral("End_day"), FieldType::Integer));
    addQuery(QStringLiteral("Oper_from"), {})->addField(FieldDef::calculated(QStringLiteral("vozr"), FieldType::Integer));
    addQuery(QStringLiteral("Form_Header"),
             {QStringLiteral("select min(col) as MinCol, max(col) as MaxCol, min(row) as MinRow, max(row) as MaxRow "
                             "from forms"),
              QStringLiteral("where forms=14"), QStringLiteral("group by tabl")});
    // ToDayQuery keeps its edits in a cache, and its end_day field is filled by
    // ToDayQueryCalcFields.
    auto *todayQuery = addQuery(QStringLiteral("ToDayQuery"), {});
    todayQuery->setCachedUpdates(true);
    todayQuery->addField(FieldDef::calculated(QStringLiteral("end_day"), FieldType::Integer));
    addQuery(QStringLiteral("MTLUSL"),
             {QStringLiteral("select * from MTLUSL "), QStringLiteral(" where ID=:id and NOM_MTL=:nom_mtl")});
    addQuery(QStringLiteral("delMTLUSL"), {QStringLiteral("delete from MTLUSL"), QStringLiteral(" where ID=:id")});
    addQuery(QStringLiteral("checkMTLUSL"),
             {QStringLiteral("select ID from MTLUSL"), QStringLiteral(" where ID=:id and DOKAZ=:dokaz and "),
              QStringLiteral("           USLUG=:uslug and NOM_MTL=:nom_mtl")});
    auto *otpusk = addQuery(QStringLiteral("otpusk"), {});
    otpusk->setCachedUpdates(true);
    // Cached edits of otpusk are written back with this statement, which finds each row by its old
    // ID and sheet number, so a changed key still updates the row it came from. The other two
    // statements passed are empty.
    otpusk->setUpdateSql({QStringList{QStringLiteral("update otpusk"), QStringLiteral("set"),
                                      QStringLiteral("  NACH = :NACH,"), QStringLiteral("  KON = :KON"),
                                      QStringLiteral("where"), QStringLiteral("  ID = :OLD_ID and"),
                                      QStringLiteral("  NOM_MTL = :OLD_NOM_MTL")}
                              .join(u'\n'),
                          {},
                          {}});
    addQuery(QStringLiteral("F4000"), {QStringLiteral("select SOOT from F4000.dbf"),
                                       QStringLiteral(" where TBL=:tbl and KOD=:kod")});
    // Created without text; their users set the text before opening them.
    for (const char16_t *name : {u"selDeath", u"selStac", u"fm2100", u"fm2200", u"fmOperat"})
        addQuery(QString::fromUtf16(name), {});
    addQuery(QStringLiteral("F_DELEGAT"), {QStringLiteral("select * from f_delegat "), QStringLiteral(" where CODE<>0")});
    addQuery(QStringLiteral("F_STATUS"), {QStringLiteral("select * from f_status.dbf"), QStringLiteral(" where KOD<=3"),
                                          QStringLiteral("order by KOD ")});
    addQuery(QStringLiteral("F_DOCS"), {QStringLiteral("select * from f_docs.dbf"),
                                        QStringLiteral(" where C_DOC in (1,2,6,8,9,14,15,16)")});
    addQuery(QStringLiteral("ValidDoc"),
             {QStringLiteral("select * from F_DOCS.dbf"), QStringLiteral(" where C_DOC=:c_doc")});
    addQuery(QStringLiteral("F_OKSM"), {QStringLiteral("select * from f_oksm"), QStringLiteral("order by kod2")});
    addQuery(QStringLiteral("del_parents"),
             {QStringLiteral("delete from parents.dbf"), QStringLiteral(" where id=:id")});
    addQuery(QStringLiteral("selComp"), {QStringLiteral("select * from company")});
    addQuery(QStringLiteral("Nast_Query"), {QStringLiteral("delete from nastr where ID_OTDEL=")});
    for (const char16_t *name : {u"Query1", u"Query3", u"Query6", u"PolisUp", u"ExQuery"})
        addQuery(QString::fromUtf16(name), {});

    // Memory tables.
    auto *koika = addMemTable(QStringLiteral("Koika"));
    // Koika's id_koika joins TIP and UROV in KoikaCalcFields, and its TIP index orders the rows.
    koika->setFieldDefs({FieldDef::data(QStringLiteral("TIP_STAC"), FieldType::SmallInt),
                         FieldDef::data(QStringLiteral("TIP"), FieldType::String, 3),
                         FieldDef::data(QStringLiteral("PROFIL"), FieldType::String, 79),
                         FieldDef::data(QStringLiteral("OMS"), FieldType::String, 3),
                         FieldDef::data(QStringLiteral("DNEVN"), FieldType::SmallInt),
                         FieldDef::data(QStringLiteral("UROV"), FieldType::String, 1)});
    koika->addField(FieldDef::calculated(QStringLiteral("id_koika"), FieldType::String, 10));
    koika->addIndex(QStringLiteral("TIP"), QStringLiteral("TIP"));
    koika->setIndexName(QStringLiteral("TIP"));
    addMemTable(QStringLiteral("MemKoika"))
        ->setFieldDefs({FieldDef::data(QStringLiteral("id"), FieldType::Integer),
                        FieldDef::data(QStringLiteral("id_koika"), FieldType::String, 10)});
    QList<FieldDef> stayFields;
    // The copy keeps the stay's own types: a case-history number of 12 digits does not fit a 32-bit integer.
    for (const auto &f : stacionLayout().fields)
        stayFields << FieldDef::data(f.name, dataset::fieldTypeForDbase(f.type, f.width, f.decimals), f.width,
                                     f.decimals);
    // MemStacion takes the data fields of the stay table's layout, each with its dBase type, width
    // and decimals mapped to a field type.
    addMemTable(QStringLiteral("MemStacion"))->setFieldDefs(stayFields);

    // Each lookup whose text is not a calculated field becomes a lookup field of its data set.
    // dataSet() gives null for a name never registered, so every reference must be created above.
    for (const LookupDef &lookup : lookupDefs())
        if (lookup.addsField)
            dataSet(lookup.dataSet)->addField(FieldDef::lookup(lookup.lookupField, FieldType::String, lookup.size,
                                                             lookup.field, dataSet(lookup.reference), lookup.keyField,
                                                             lookup.shownField));
    // attachRules looks data sets up by name, so it must come after every one is created.
    attachRules();
}

// Gives null for a name that was never registered. table, query and memTable also give null when
// the data set is of another kind, through qobject_cast.
DataSet *TData::dataSet(const QString &name) const
{
    return m_dataSets.value(name);
}

dataset::Table *TData::table(const QString &name) const
{
    return qobject_cast<dataset::Table *>(dataSet(name));
}

dataset::Query *TData::query(const QString &name) const
{
    return qobject_cast<dataset::Query *>(dataSet(name));
}

dataset::MemTable *TData::memTable(const QString &name) const
{
    return qobject_cast<dataset::MemTable *>(dataSet(name));
}

dataset::DataSource *TData::source(const QString &name) const
{
    return m_sources.value(name);
}

QStringList TData::dataSetNames() const
{
    return m_order;
}

// The names of the data sets that are open now, in creation order.
QStringList TData::openDataSets() const
{
    QStringList names;
    for (const QString &name : m_order)
        if (m_dataSets.value(name)->isActive())
            names << name;
    return names;
}

void TData::DataModuleCreate()
{
    // The engine's persistent configuration; our engine reads code page 866 from each table itself, so the
    // entries only record the setting. A failing entry stops the rest and is not reported.
    QSettings engine(QStringLiteral("Medarok"), QStringLiteral("engine"));
    const struct
    {
        const char16_t *key;
        const char16_t *value;
    } entries[] = {{u"System/INIT/MAXFILEHANDLES", u"100"},
                   {u"DRIVERS/DBASE/INIT/LANGDRIVER", u"db866ru0"},
                   {u"DRIVERS/PARADOX/INIT/LANGDRIVER", u"ancyrr"}};
    for (const auto &entry : entries) {
        engine.setValue(QString::fromUtf16(entry.key), QString::fromUtf16(entry.value));
        if (engine.status() != QSettings::NoError)
            break;
    }
}

// Closes the data set first, so the new directory takes effect even for one already open from
// somewhere else. Memory tables get no directory and are only reopened.
bool TData::openIn(const QString &name, const QString &directory)
{
    DataSet *ds = dataSet(name);
    ds->close();
    if (auto *t = qobject_cast<dataset::Table *>(ds))
        t->setDatabaseName(directory);
    else if (auto *q = qobject_cast<dataset::Query *>(ds))
        q->setDatabaseName(directory);
    if (!ds->open())
        return fail(ds->errorString().isEmpty() ? m_error : ds->errorString()); // a rule may have said why
    return true;
}

// Init is opened once. Later callers use it as it stands, with its cursor and filter, which is why
// each reader here turns the filter off before locating.
bool TData::openInitIfClosed()
{
    return init()->isActive() || openIn(QStringLiteral("Init"), m_dataDir);
}

// Checks that every Init row with SELECT = 1 names a file that exists. The file is looked for
// first in the data directory, then in each directory of its ";"-separated PATH, stopping at the
// first hit. A directory with no trailing separator gets a backslash, and a relative result is
// taken from the data directory. All missing files go into one message instead of stopping at the
// first.
bool TData::DetectSprav()
{
    if (!openInitIfClosed())
        return false;
    dataset::Table *t = init();
    t->setFiltered(false);
    QStringList missing;
    // The loop tests emptiness after first(), so an empty table runs no iteration.
    for (bool more = t->first() && !t->isEmpty(); more; more = t->next()) {
        if (t->fieldByName(QStringLiteral("SELECT"))->asInteger() != 1)
            continue;
        const QString name = t->fieldByName(QStringLiteral("ID"))->asString().trimmed();
        const QString paths = t->fieldByName(QStringLiteral("PATH"))->asString().trimmed();
        bool found = FileNames::exists(FileNames::resolve(m_dataDir + name));
        for (QString dir : paths.split(u';', Qt::SkipEmptyParts)) {
            if (found)
                break;
            if (!dir.endsWith(u':') && !dir.endsWith(u'\\') && !dir.endsWith(u'/'))
                dir += u'\\';
            QString candidate = FileNames::normalize(FileNames::join(dir, name));
            if (QDir::isRelativePath(candidate))
                candidate = m_dataDir + candidate;
            found = FileNames::exists(FileNames::resolve(candidate));
        }
        if (!found)
            missing << (paths.isEmpty() ? name : QStringLiteral("%1 (каталог %2)").arg(name, paths));
    }
    if (missing.isEmpty())
        return true;
    return fail(QStringLiteral("Не найдены файлы, которые Init.dbf отмечает как обязательные: ") +
                missing.join(QStringLiteral(", ")) + u'.');
}

// Reads PATH of the Init row whose ID matches in any letter case, through a separate SQL query
// rather than the open Init table. A missing row or a failed query gives a null string. A found
// row gives a non-null string, at least an empty one, so callers can tell "no row" from "empty
// path".
QString TData::initValueAnyCase(const QString &id)
{
    dataset::Query *q = query(QStringLiteral("Query2"));
    q->close();
    q->setDatabaseName(m_dataDir);
    q->setParam(QStringLiteral("par"), id);
    if (!q->open() || q->isEmpty())
        return {};
    const QString path = q->fieldByName(QStringLiteral("PATH"))->asString().trimmed();
    q->close();
    return path.isNull() ? QStringLiteral("") : path;
}

// Like initValueAnyCase, but it uses locate on the open Init table, which moves Init's cursor. A
// null result means there is no row or Init could not open.
QString TData::initValue(const QString &id)
{
    if (!openInitIfClosed())
        return {};
    dataset::Table *t = init();
    t->setFiltered(false);
    if (!t->locate(QStringLiteral("ID"), {id}))
        return {};
    const QString path = t->fieldByName(QStringLiteral("PATH"))->asString().trimmed();
    return path.isNull() ? QStringLiteral("") : path;
}

// Writes the type into PATH of the Init row whose SELECT is 9. Without such a row it returns false
// and leaves m_error as it was. An edit already under way on that row is reused instead of started
// again.
bool TData::storeHospitalType(const QString &type)
{
    if (!openInitIfClosed())
        return false;
    dataset::Table *t = init();
    t->setFiltered(false);
    if (!t->locate(QStringLiteral("SELECT"), {9}))
        return false;
    if (!t->isEditing() && !t->edit())
        return fail(t->errorString());
    t->fieldByName(QStringLiteral("PATH"))->setAsString(type);
    return t->post() || fail(t->errorString());
}

// Runs a max(id) query over one data file and raises the shared ID counter to that value, so no
// number handed out later repeats an ID already stored. A null maximum, which an empty table
// gives, leaves the counter alone. The value goes through double, so 1234 stays 1234.
bool TData::reconcileCounter(const QString &maxQuery)
{
    QString error;
    const auto max = m_sql.scalar(m_dataDir, maxQuery, &error);
    if (!max)
        return fail(error);
    return max->isNull() || raiseCounter(qint64(max->toDouble()));
}

// Gives the directory Init names for an external base under the base's file name. A relative
// directory is taken from the data directory, so "bases/" becomes m_dataDir + "bases/". With no
// row the result is empty.
QString TData::baseDirectory(const QString &file)
{
    QString dir = QDir::fromNativeSeparators(initValueAnyCase(file));
    if (!dir.isEmpty() && QDir::isRelativePath(dir))
        dir = m_dataDir + dir;
    return dir;
}

// Opens the seven external bases from the directories Init gives them, then the data directory
// through OpenBaza. Leftover index files are removed before each base opens. Polis is also closed,
// cleaned of a half-finished load and upgraded first, because that work needs it in exclusive use.
// Nozolog opens ordered by CODE and feeds the ICD-10 index. Opening the territories also opens the
// company list that follows them. The first failure stops the rest.
bool TData::OpenFileBase()
{
    if (!openInitIfClosed())
        return false;
    init()->setFiltered(false);
    const struct
    {
        const char16_t *file;
        const char16_t *name;
    } bases[] = {{u"nozolog.dbf", u"Nozolog"}, {u"company.dbf", u"Company"}, {u"terr.dbf", u"Terr_Query"},
                 {u"lpu.dbf", u"Lpu"},         {u"socium.dbf", u"Socium"},   {u"polis.dbf", u"Polis"},
                 {u"koiki.dbf", u"Koiki"}};
    for (const auto &base : bases) {
        const QString name = QString::fromUtf16(base.name);
        const QString dir = baseDirectory(QString::fromUtf16(base.file));
        xbase::DbfTable::removeIndexLeftovers(dir);
        if (name == u"Polis") {
            // A load of the base killed before it finished left its new base behind.
            xbase::ReplacementFile::removeLeftovers(FileNames::resolve(FileNames::normalize(dir)),
                                                    {QStringLiteral("polis.dbf")});
            // Its upgrade and index rebuilds need it in exclusive use, also when it is open from a former opening.
            dataSet(name)->close();
            DatabaseUpgrade upgrade(m_dataDir, m_sql, m_status);
            if (!upgrade.upgradePolis(dir))
                return fail(upgrade.errorString());
        }
        if (name == u"Nozolog")
            table(name)->setIndexFieldNames(QStringLiteral("CODE"));
        if (!openIn(name, dir))
            return false;
        // The ICD-10 index is built from the whole of Nozolog right after it opens; on failure the
        // reason is already in m_error.
        if (name == u"Nozolog" && !m_icd10->build(*table(name), &m_error))
            return false;
        if (name == u"Terr_Query" && !openIn(QStringLiteral("Polis_TerrQuery"), dir))
            return false;
        // Clipper-compatible programs share the ICD-10 base; the insured-persons base gets their scheme with its
        // indexes below.
        if (name == u"Nozolog")
            (void)table(name)->dbfTable().setLockScheme(xbase::DbfLockScheme::Clipper);
        if (name == u"Polis" && !attachPolisIndexes(dir))
            return false;
    }
    // Repairs are reported once more after OpenBaza, which covers tables opened after its last
    // status call.
    const bool opened = OpenBaza();
    reportRepairs();
    return opened;
}

// Attaches each NTX index file of the insured-persons base from the base's directory. The first
// file that fails stops the rest, and its path goes into the message.
bool TData::attachPolisIndexes(const QString &dir)
{
    auto &engine = table(QStringLiteral("Polis"))->dbfTable();
    for (const DatabaseUpgrade::NtxIndex &ntx : DatabaseUpgrade::polisIndexes()) {
        const QString path = FileNames::resolve(FileNames::join(withSeparator(dir), ntx.file));
        if (const auto attached = engine.attachNtx(path); !attached)
            return fail(xbase::userErrorText(attached.error(), path));
    }
    return true;
}

// Reopens Polis from the directory Init names now and attaches its NTX indexes again, the same way
// OpenFileBase does.
bool TData::reopenInsuredBase()
{
    const QString dir = baseDirectory(QStringLiteral("polis.dbf"));
    dataSet(QStringLiteral("Polis"))->close();
    return openIn(QStringLiteral("Polis"), dir) && attachPolisIndexes(dir);
}

// Opens the reference and data directories in a fixed order, and each upgrade or index check runs
// before the table it touches is opened. The first failure stops everything with its reason in
// m_error; tables opened so far stay open. The counter is reconciled with the stay, operation,
// death and sheet files before each of them opens.
bool TData::OpenBaza()
{
    // The stay window counts as not shown until it registers as shown again.
    m_stayWindow = false;
    if (!openInitIfClosed())
        return false;
    status(QStringLiteral("Открытие справочных файлов"));
    // The data directory's ini file is read again on each opening.
    m_settings = std::make_unique<DataFile>(m_dataDir + QStringLiteral("medarok.ini"));
    // Index rebuilds killed in the middle left their temporary files behind.
    for (const QString &dir : {m_dataDir, spravDir()})
        xbase::DbfTable::removeIndexLeftovers(dir);

    DatabaseUpgrade upgrade(m_dataDir, m_sql, m_status);
    // step turns an upgrade result into the module's failure convention by copying the upgrade's
    // error text into m_error.
    const auto step = [&](bool ok) { return ok || fail(upgrade.errorString()); };
    // openAll opens the named data sets from one directory, in order, and stops at the first that
    // fails.
    const auto openAll = [&](std::initializer_list<const char16_t *> names, const QString &dir) {
        for (const char16_t *name : names)
            if (!openIn(QString::fromUtf16(name), dir))
                return false;
        return true;
    };
    const QString sprav = spravDir();
    // Holidays are loaded right after the holiday table is upgraded and opened, because day counts
    // use them. The Anest index is checked before Anest opens.
    if (!openAll({u"Naprav"}, sprav) || !step(upgrade.upgradeHoliday()) ||
        !openAll({u"Holiday", u"Kategory", u"Otdel", u"LstOper"}, sprav) || !loadHolidays() || !step(upgrade.checkAnestIndex()) ||
        !openAll({u"Anest", u"Compoper", u"Travma", u"LstDoc", u"LstBl", u"LstKoiki", u"QKoiki", u"Nastr", u"Forms",
                  u"Zapoln", u"Strings", u"Consent", u"LstUsl"},
                 sprav) ||
        !loadBedProfiles())
        return false;
    loadHomeDistricts();
    // These queries are only pointed at their directories here; they open when their users run
    // them.
    for (const char16_t *name : {u"Nast_Query", u"Form_Header"})
        query(QString::fromUtf16(name))->setDatabaseName(sprav);
    for (const char16_t *name : {u"delMTLUSL", u"checkMTLUSL", u"Query3", u"del_parents"})
        query(QString::fromUtf16(name))->setDatabaseName(m_dataDir);
    query(QStringLiteral("F4000"))->setDatabaseName(sprav);
    query(QStringLiteral("ValidDoc"))->setDatabaseName(sprav);
    query(QStringLiteral("selComp"))->setDatabaseName(baseDirectory(QStringLiteral("company.dbf")));
    // The second data module, when one is attached, is pointed at the same data and reference
    // directories.
    if (m_dm)
        m_dm->setDirectories(m_dataDir, omsDir());
    if (!openAll({u"Reanim"}, m_dataDir) ||
        !openAll({u"FStreet", u"F_STATUS", u"F_OKSM", u"FNpunkt", u"F_DOCS", u"F_DELEGAT", u"VrSpec", u"FStatus",
                  u"FDocs", u"FDelegat"},
                 sprav))
        return false;

    using Tag = DatabaseUpgrade::TagSpec;
    // The stay file is upgraded, indexed and cleared of rows without an ID before the counter is
    // reconciled with it and before Stacion opens.
    if (!step(upgrade.releaseLostIndexes()) || !step(upgrade.upgradeStacion()) ||
        !step(upgrade.upgradeParentsAndStacionPolicy()) ||
        !step(upgrade.checkStacionIndex()) || !step(upgrade.deleteStaysWithoutId()) ||
        !reconcileCounter(QStringLiteral("select max(id) as maxid from \"stacion.dbf\"")) ||
        !openAll({u"Stacion"}, m_dataDir))
        return false;
    query(QStringLiteral("otpusk"))->setDatabaseName(m_dataDir);
    if (!step(upgrade.checkIndex(QStringLiteral("Otpusk.dbf"), QStringLiteral("Otpusk.mdx"),
                                 {Tag{QStringLiteral("id"), QStringLiteral("id")},
                                  Tag{QStringLiteral("nom_mtl"), QStringLiteral("nom_mtl")}},
                                 QStringLiteral("Восстановление индексов Otpusk.dbf"))) ||
        !step(upgrade.checkIndex(QStringLiteral("MTLUSL.dbf"), QStringLiteral("MTLUSL.mdx"),
                                 {Tag{QStringLiteral("id"), QStringLiteral("id")},
                                  Tag{QStringLiteral("nom_mtl"), QStringLiteral("nom_mtl")}},
                                 QStringLiteral("Восстановление индексов MTLUSL.dbf"))))
        return false;
    // status({}) clears the status line after a step and also reports any repairs noted since the
    // last call.
    status({});
    if (!step(upgrade.checkIndex(QStringLiteral("Parents.dbf"), QStringLiteral("Parents.mdx"),
                                 {Tag{QStringLiteral("Parents"), QStringLiteral("id")}},
                                 QStringLiteral("Восстановление индексов Parents.dbf"))))
        return false;
    status({});
    if (!openAll({u"Parents"}, m_dataDir))
        return false;

    status(QStringLiteral("Открытие файла Operat.dbf"));
    if (!step(upgrade.checkIndex(QStringLiteral("operat.dbf"), QStringLiteral("operat.mdx"),
                                 {Tag{QStringLiteral("operat"), QStringLiteral("id")}},
                                 QStringLiteral("Восстановление индексов Operat.dbf"))) ||
        !reconcileCounter(QStringLiteral("select max(id) as maxid from \"operat.dbf\"")) ||
        !openAll({u"Operat"}, m_dataDir))
        return false;
    query(QStringLiteral("Query_Rep"))->setDatabaseName(m_dataDir);
    status({});

    if (!step(upgrade.upgradeDeath()))
        return false;
    status(QStringLiteral("Открытие файла Death.dbf"));
    if (!step(upgrade.checkIndex(QStringLiteral("death.dbf"), QStringLiteral("death.mdx"),
                                 {Tag{QStringLiteral("death"), QStringLiteral("id")}},
                                 QStringLiteral("Восстановление индексов Death.dbf"))) ||
        !reconcileCounter(QStringLiteral("select max(id) as maxid from \"death.dbf\"")) ||
        !openAll({u"Death"}, m_dataDir))
        return false;
    status({});
    for (const char16_t *name : {u"Query_Stac", u"Query_MTL", u"Query4", u"Query1", u"Query6", u"ExQuery"})
        query(QString::fromUtf16(name))->setDatabaseName(m_dataDir);

    status(QStringLiteral("Открытие файла ToDay.dbf"));
    if (!step(upgrade.checkIndex(QStringLiteral("today.dbf"), QStringLiteral("today.mdx"),
                                 {Tag{QStringLiteral("otdelenie"), QStringLiteral("otdelenie")},
                                  Tag{QStringLiteral("t_day"), QStringLiteral("t_day")},
                                  Tag{QStringLiteral("tip_stac"), QStringLiteral("tip_stac")}},
                                 QStringLiteral("Восстановление индексов ToDay.dbf"))) ||
        !openAll({u"ToDay"}, m_dataDir))
        return false;
    status({});

    if (!step(upgrade.upgradeMtl()) ||
        !step(upgrade.checkIndex(QStringLiteral("mtl.dbf"), QStringLiteral("mtl.mdx"),
                                 {Tag{QStringLiteral("id"), QStringLiteral("id")}},
                                 QStringLiteral("Восстановление индексов Mtl.dbf"))))
        return false;
    // MTL is closed before its largest ID is read and the table is opened again.
    dataSet(QStringLiteral("MTL"))->close();
    if (!reconcileCounter(QStringLiteral("select max(id) as maxid from \"mtl.dbf\"")) || !openAll({u"MTL"}, m_dataDir))
        return false;
    status({});

    status(QStringLiteral("Открытие файла MES.dbf"));
    if (!step(upgrade.checkIndex(QStringLiteral("mes.dbf"), QStringLiteral("mes.mdx"),
                                 {Tag{QStringLiteral("kod"), QStringLiteral("kod"), true}},
                                 QStringLiteral("Восстановление индексов MES.dbf"))) ||
        !openAll({u"Mes"}, m_dataDir))
        return false;
    status({});
    for (const char16_t *name : {u"Day_form", u"Oper_from", u"ToDayQuery", u"MTLUSL", u"PolisUp"})
        query(QString::fromUtf16(name))->setDatabaseName(m_dataDir);
    // The sheet-service and leave tables open last; the result of the whole opening is theirs.
    return openAll({u"Mtlusl", u"Otpusk"}, m_dataDir);
}

// Closes the stay table together with its operation and death tables; a name that is not
// registered is skipped.
void TData::DataModuleDestroy()
{
    for (const char16_t *name : {u"Operat", u"Stacion", u"Death"})
        if (DataSet *ds = dataSet(QString::fromUtf16(name)))
            ds->close();
}

// Closes the five data tables and rebuilds each one's index in exclusive use. Without `repair`,
// the first failure stops the rest. With it, a table whose records read but whose index does not
// loses its index file instead, and failures are collected so that every table is tried. All
// errors go into m_error, one per line.
bool TData::rebuildIndexes(bool repair)
{
    const struct
    {
        const char16_t *name;
        const char16_t *file;
    } tables[] = {{u"Death", u"Death.DBF"}, {u"Operat", u"Operat.DBF"}, {u"Stacion", u"stacion.DBF"},
                  {u"ToDay", u"ToDay.DBF"}, {u"MTL", u"MTL.dbf"}};
    for (const auto &t : tables)
        dataSet(QString::fromUtf16(t.name))->close();
    QStringList errors;
    for (const auto &t : tables) {
        xbase::DbfTable engine;
        const QString path = FileNames::resolve(m_dataDir + QString::fromUtf16(t.file));
        // Opened through its index, so the rebuild keeps the tags' names and options; an index too damaged to
        // read is put aside in a repair, and the opening's index check builds the program's own tags anew.
        xbase::XbaseStatus done = engine.open(path, xbase::DbfOpenMode::Exclusive);
        if (done)
            done = engine.reindex();
        if (done || (repair && discardUnreadableIndex(path)))
            continue;
        errors << xbase::userErrorText(done.error(), path);
        if (!repair)
            break;
    }
    return errors.isEmpty() || fail(errors.join(u"\n"_s));
}

// Returns true only when the table's index was discarded. On any refusal the index file stays and
// the caller reports the rebuild error.
bool TData::discardUnreadableIndex(const QString &table)
{
    // Only when the records read well and the index alone fails: a damaged table keeps its index file.
    {
        xbase::DbfTable reader;
        const auto header = xbase::ReadDBFHeader(table);
        // The table must open read-only with no tags, and header byte 28, the dBASE flag for an
        // attached production index, must be set. Otherwise there is no unreadable index to
        // discard.
        if (!reader.open(table, xbase::DbfOpenMode::ReadOnly) || !header || header.value().size() <= 28 ||
            header.value().at(28) == 0 || !reader.tagNames().isEmpty())
            return false;
    }
    // The index holds nothing of its own; the opening's index check builds the tags anew.
    const QString mdx = FileNames::sibling(table, QStringLiteral("mdx"));
    // DeleteIndexDBFFile runs on the table first, then the .mdx is removed if it exists; a missing
    // .mdx counts as done.
    return xbase::DeleteIndexDBFFile(table).ok() && (!QFileInfo::exists(mdx) || QFile::remove(mdx));
}

// Rebuilds without repair, then reopens the five tables from the data directory whatever the
// result, so the module can be used again. The rebuild's error is saved and put back afterwards,
// because reopening may overwrite m_error. A failing reopen returns false with its own error.
bool TData::reindex()
{
    const bool ok = rebuildIndexes(false);
    const QString error = m_error;
    for (const char16_t *name : {u"Death", u"Operat", u"Stacion", u"ToDay", u"MTL"})
        if (!openIn(QString::fromUtf16(name), m_dataDir))
            return false;
    m_error = error;
    return ok;
}

// Scans Lpu for the row whose trimmed KOD_LPU equals Init's lpu value. The result is empty when
// the code is not set, Lpu is closed or no row matches. The scan moves Lpu's cursor.
QString TData::institutionName()
{
    const QString code = initValue(QStringLiteral("lpu"));
    dataset::Table *lpu = table(QStringLiteral("Lpu"));
    if (code.isEmpty() || !lpu->isActive())
        return {};
    for (bool more = lpu->first() && !lpu->isEmpty(); more; more = lpu->next())
        if (lpu->fieldByName(QStringLiteral("KOD_LPU"))->asString().trimmed() == code)
            return lpu->fieldByName(QStringLiteral("NAIM"))->asString().trimmed();
    return {};
}

// ---- record rules ----

namespace {


// For fields the data set is known to have; valueOf serves those it may lack.
dataset::Field *fieldOf(const DataSet &ds, const char16_t *name)
{
    return ds.fieldByName(QString::fromUtf16(name));
}

// A field the data set may lack: the texts of the working queries are set by their users.
QVariant valueOf(const DataSet &ds, const char16_t *name)
{
    const dataset::Field *field = ds.findField(QString::fromUtf16(name));
    return field ? field->value() : QVariant();
}

// 5 March 2001 gives "05.03.2001"; an invalid date gives an empty text.
QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(u"dd.MM.yyyy"_s) : QString();
}

// Out of region means the trimmed POL_OBL differs from the home territory code, and paid by the
// fund means OPLAT is 1; both must hold.
bool isOutOfRegionFundPatient(const DataSet &stay)
{
    return fieldOf(stay, u"POL_OBL")->asString().trimmed() != db::kHomeTerritory &&
           fieldOf(stay, u"OPLAT")->asInteger() == 1;
}

} // namespace

// Maps the trimmed SOCIUM code to a status by fixed groups; for example " 05 " gives 4. Any code
// outside the listed ones, the empty one included, gives 8.
int TData::statusFromSocium(const QString &socium)
{
    const QString code = socium.trimmed();
    if (code == u"01" || code == u"02" || code == u"03" || code == u"04")
        return 5;
    if (code == u"05" || code == u"06" || code == u"07")
        return 4;
    if (code == u"09" || code == u"11")
        return 6;
    if (code == u"10" || code == u"00")
        return 7;
    return 8;
}

// Puts each rule into its data set's event slot. A beforePost or beforeOpen rule that answers
// false aborts the operation. The stay's field rules are attached in afterOpen, so they are set
// again each time the stay table opens.
void TData::attachRules()
{
    dataset::Table *stay = stacion();
    auto &events = stay->events();
    events.onNewRecord = [this](DataSet &) { StacionNewRecord(); };
    events.afterEdit = [this](DataSet &) { StacionAfterEdit(); };
    events.beforePost = [this](DataSet &ds) {
        if (!StacionBeforePost())
            ds.abort();
    };
    events.afterScroll = [this](DataSet &) { StacionAfterScroll(); };
    events.afterOpen = [this](DataSet &) { attachStacionFieldRules(); };
    // Every data change of the current stay, reported through its data source, re-checks the
    // out-of-region button.
    connect(source(QStringLiteral("StacSource")), &dataset::DataSource::dataChanged, this,
            [this](dataset::Field *) { StacSourceDataChange(); });

    auto *operat = dataSet(QStringLiteral("Operat"));
    operat->events().afterInsert = [this](DataSet &) { OperatAfterEdit(); };
    operat->events().afterEdit = [this](DataSet &) { OperatAfterEdit(); };
    operat->events().onCalcFields = [this](DataSet &ds) { OperatCalcFields(ds); };
    dataSet(QStringLiteral("Death"))->events().afterEdit = [this](DataSet &) { DeathAfterEdit(); };
    // A representative is registered in the home region unless the staff say otherwise.
    dataSet(QStringLiteral("Parents"))->events().afterOpen = [](DataSet &ds) {
        if (dataset::Field *region = ds.findField(QStringLiteral("OBL")))
            region->setDefaultValue(QString::fromUtf16(kHomeTerritory));
    };
    // Day counts follow the holiday book as it is edited.
    auto *holiday = dataSet(QStringLiteral("Holiday"));
    holiday->events().afterPost = [this](DataSet &) { loadHolidays(); };
    holiday->events().afterDelete = [this](DataSet &) { loadHolidays(); };

    auto *otdel = dataSet(QStringLiteral("Otdel"));
    otdel->events().onNewRecord = [this](DataSet &ds) { OtdelNewRecord(ds); };
    otdel->events().beforeDelete = [this](DataSet &ds) { OtdelBeforeDelete(ds); };
    otdel->events().onCalcFields = [this](DataSet &ds) { OtdelCalcFields(ds); };

    dataSet(QStringLiteral("Query_Stac"))->events().onCalcFields = [this](DataSet &ds) { Query_StacCalcFields(ds); };
    auto *census = dataSet(QStringLiteral("ToDayQuery"));
    census->events().onCalcFields = [this](DataSet &ds) { ToDayQueryCalcFields(ds); };
    census->events().afterEdit = [this](DataSet &) { ToDayQueryAfterEdit(); };
    dataSet(QStringLiteral("Day_form"))->events().onCalcFields = [this](DataSet &ds) { ToDayQueryCalcFields(ds); };
    dataSet(QStringLiteral("Oper_from"))->events().onCalcFields = [this](DataSet &ds) { Oper_fromCalcFields(ds); };
    dataSet(QStringLiteral("Koika"))->events().onCalcFields = [this](DataSet &ds) { KoikaCalcFields(ds); };
    dataSet(QStringLiteral("Polis"))->events().beforeOpen = [this](DataSet &ds) {
        if (!PolisBeforeOpen(static_cast<dataset::Table &>(ds).databaseName()))
            ds.abort();
    };
}

// The birth-date, policy, social-group and document fields of the open stay each get a rule.
// SOCIUM changes pass fromSocium = true, so the child-status selector may appear.
void TData::attachStacionFieldRules()
{
    const DataSet &stay = *stacion();
    fieldOf(stay, u"DR")->setOnValidate([this](dataset::Field &field) { return StacionDRValidate(field.asDate()); });
    fieldOf(stay, u"POLIS")->setOnChange([this](dataset::Field &) { StacionPOLISChange(); });
    fieldOf(stay, u"SOCIUM")->setOnChange([this](dataset::Field &) { StacionSOCIUMChange(true); });
    fieldOf(stay, u"DOKUMENT")->setOnChange([this](dataset::Field &) { StacionDOKUMENTChange(); });
}

// Fills a new stay with today's date as its fill date and DZ, the module's hospital type and fixed
// default codes. For any hospital type but 1, the referral, department and profile start at -1.
// F_OKSM is set only when a stay card view is registered. DATE_E starts at 31.12.9999.
void TData::StacionNewRecord()
{
    const DataSet &stay = *stacion();
    const QDate today = QDate::currentDate();
    fieldOf(stay, u"TIP_STAC")->setAsInteger(m_hospitalType);
    fieldOf(stay, u"DATA_ZAPOL")->setAsDate(today);
    fieldOf(stay, u"DZ")->setAsDate(today);
    if (m_hospitalType != 1)
        for (const char16_t *name : {u"NAPRAVLEN", u"OTDELENIE", u"PROFILE"})
            fieldOf(stay, name)->setAsInteger(-1);
    if (m_view)
        fieldOf(stay, u"F_OKSM")->setAsString(u"643"_s);
    const struct
    {
        const char16_t *field;
        int value;
    } defaults[] = {{u"POL", 1},       {u"OBL", 1137},     {u"G_S", 1},        {u"OPLAT", 1},     {u"INTOXICAT", 0},
                    {u"EMERGENCY", 2}, {u"DISE_TIME", 1},  {u"PROF_DIAG", 0},  {u"FIRST", 1},     {u"RW_RESULT", 2},
                    {u"AIDS_RESUL", 2}, {u"SOOTVTSTV", 1}, {u"BL1_FIRST", 1},  {u"BL1_POL", 2},   {u"NUM_KARTA", 0},
                    {u"VOV", 0}};
    for (const auto &d : defaults)
        fieldOf(stay, d.field)->setAsInteger(d.value);
    fieldOf(stay, u"CONSENT")->setAsString(u"0"_s);
    fieldOf(stay, u"DATE_E")->setAsDate(QDate(9999, 12, 31));
}

// Edits of the stay, an operation or a death row only enable the card's save button, and only
// while a view is registered.
void TData::enableStaySave()
{
    if (m_view)
        m_view->enableSave();
}

void TData::StacionAfterEdit()
{
    enableStaySave();
}

void TData::OperatAfterEdit()
{
    enableStaySave();
}

void TData::DeathAfterEdit()
{
    enableStaySave();
}

// Edits in the census query enable the census window's save button when that window is registered.
void TData::ToDayQueryAfterEdit()
{
    if (m_census)
        m_census->enableSave();
}

// For an out-of-region fund patient, F_DELEGAT is cleared when the stay has no representative row,
// and an F_STATUS of 0 is derived from SOCIUM. Representatives are counted in the open Parents
// table, which shows the current stay's rows; when Parents is closed and the stay has an ID, they
// are looked up by SQL. DZ is copied from DATA_ZAPOL for every stay, and the post is never
// refused.
bool TData::StacionBeforePost()
{
    const DataSet &stay = *stacion();
    if (isOutOfRegionFundPatient(stay)) {
        DataSet *parents = dataSet(QStringLiteral("Parents"));
        bool hasRepresentative = parents->isActive() && !parents->isEmpty();
        if (!parents->isActive() && !fieldOf(stay, u"ID")->isNull()) {
            QString error;
            const auto found = m_sql.scalar(
                m_dataDir,
                u"select id from parents.dbf where id="_s + stayIdText(fieldOf(stay, u"ID")->asFloat()), &error);
            // A failed lookup counts as no representative.
            hasRepresentative = found && !found->isNull();
        }
        if (!hasRepresentative && fieldOf(stay, u"F_DELEGAT")->asInteger() != 0)
            fieldOf(stay, u"F_DELEGAT")->setAsInteger(0);
        if (fieldOf(stay, u"F_STATUS")->asInteger() == 0)
            fieldOf(stay, u"F_STATUS")->setAsInteger(statusFromSocium(fieldOf(stay, u"SOCIUM")->asString()));
    }
    fieldOf(stay, u"DZ")->setValue(fieldOf(stay, u"DATA_ZAPOL")->value());
    return true;
}

// While the stay is in edit, F_STATUS is derived from SOCIUM, and "08" sets it to 0. The place of
// work shows for status 4 or 5, read back from the field, so outside editing the stored status
// decides. For example, SOCIUM "05" gives 4, shows the place of work and sets VOV to 0, while "11"
// gives 6 and sets VOV to 1.
void TData::StacionSOCIUMChange(bool fromSocium)
{
    const DataSet &stay = *stacion();
    const QString socium = fieldOf(stay, u"SOCIUM")->asString().trimmed();
    int status = statusFromSocium(socium);
    if (socium == u"08")
        status = 0; // a child: the status is chosen by hand
    if (stay.isEditing())
        fieldOf(stay, u"F_STATUS")->setAsInteger(status);
    if (m_view) {
        const int shown = fieldOf(stay, u"F_STATUS")->asInteger();
        m_view->setPlaceOfWorkVisible(shown == 4 || shown == 5);
        m_view->setChildStatusVisible(fromSocium && socium == u"08");
    }
    if (stay.isEditing())
        fieldOf(stay, u"VOV")->setAsInteger(socium == u"11" ? 1 : 0);
}

// Looks up the company whose SHCOMPANY equals POLIS and copies its TERR, the second value
// returned, into POL_OBL. A stay already in edit just gets the field; otherwise the row is put
// into edit and posted at once. With Company closed or no row found, nothing changes.
void TData::StacionPOLISChange()
{
    DataSet *company = dataSet(QStringLiteral("Company"));
    dataset::Table *stay = stacion();
    if (!company->isActive())
        return;
    // Two result fields answer a list only for a row that exists, whatever its TERR holds.
    const QVariant found = company->lookup(QStringLiteral("SHCOMPANY"), {fieldOf(*stay, u"POLIS")->asString()},
                                           QStringLiteral("SHCOMPANY;TERR"));
    if (found.isNull())
        return;
    const QString territory = found.toList().value(1).toString();
    if (stay->isEditing()) {
        fieldOf(*stay, u"POL_OBL")->setAsString(territory);
    } else if (stay->edit()) {
        fieldOf(*stay, u"POL_OBL")->setAsString(territory);
        stay->post();
    }
}

// Document changes only go to the registered callback; with none set, nothing happens.
void TData::StacionDOKUMENTChange()
{
    if (m_documentChanged)
        m_documentChanged();
}

// The status-line text of the current stay; a date that is not set leaves its part empty after the
// label.
QString TData::stayDatesText() const
{
    const DataSet &stay = *stacion();
    return u"Дата рождения: "_s + dateText(fieldOf(stay, u"DR")->asDate()) + u"         Поступил: "_s +
           dateText(fieldOf(stay, u"IN_STAC")->asDate()) + u"         Выбыл: "_s +
           dateText(fieldOf(stay, u"OUT_STAC")->asDate());
}

// Accepts birth dates from 01.01.1900 to today inclusive. Outside that range it shows the message,
// sends the focus back to the editor and rejects the value. An accepted date refreshes the status
// line with the stay's dates.
bool TData::StacionDRValidate(const QDate &date)
{
    // Clearing the birth date is not a wrong date; the card check asks for it.
    if (!date.isValid())
        return true;
    const QDate today = QDate::currentDate();
    if (date > today || date < QDate(1900, 1, 1)) {
        if (m_message)
            m_message(u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!\n\rМинимальная дата:   01.01.1900\n\rМаксимальная дата: "_s +
                      dateText(today));
        if (m_view)
            m_view->focusBirthDate();
        return false;
    }
    status(stayDatesText());
    return true;
}

// Only while the stay window is shown and a view is registered: the button is enabled for
// out-of-region fund patients and re-checked on every data change.
void TData::StacSourceDataChange()
{
    const DataSet &stay = *stacion();
    if (m_stayWindow && m_view && stay.isActive())
        m_view->setForeignCheckEnabled(isOutOfRegionFundPatient(stay));
}

// Day_Kalc gives a scaled count: stayDayCountText divides it by 10000 and mesDurationWarning takes
// whole days, so 50000 is shown as "5". Fields missing from the data set are read as null values
// instead of failing.
qint64 TData::stayDayCount(const DataSet &stay) const
{
    return Day_Kalc(valueOf(stay, u"OUT_STAC_T").toString(), valueOf(stay, u"IN_STAC_T").toString(),
                    valueOf(stay, u"OUT_STAC").toDate(), valueOf(stay, u"IN_STAC").toDate(), 1,
                    valueOf(stay, u"TIP_STAC").toInt(), m_hospitalType, m_holidays);
}

QString TData::stayDayCountText() const
{
    return QString::number(double(stayDayCount(*stacion())) / 10000);
}

// Replaces the holiday list used by day counts. On failure the former list stays and m_error says
// why.
bool TData::loadHolidays()
{
    auto loaded = db::loadHolidays(spravDir());
    if (!loaded)
        return fail(loaded.errorString());
    m_holidays = loaded.value();
    return true;
}

void TData::loadHomeDistricts()
{
    // Without its list the card still takes a typed district: no reason to refuse the whole base.
    auto loaded = db::loadHomeDistricts(spravDir());
    m_homeDistricts = loaded.valueOr({});
    if (!loaded)
        status(loaded.errorString());
}

// Compares the stay's whole days with the SROK of its MES row. A stay without KOD_MES, with Mes
// closed, with no row found or within the term gives no warning. For example, 12 days against a
// term of 10 gives "... на 2 дн.".
QString TData::mesDurationWarning()
{
    const DataSet &stay = *stacion();
    DataSet *mes = dataSet(QStringLiteral("Mes"));
    if (fieldOf(stay, u"KOD_MES")->asString().trimmed().isEmpty() || !mes->isActive())
        return {};
    const qint64 days = wholeDays(stayDayCount(stay));
    const QVariant term = mes->lookup(QStringLiteral("KOD"), {fieldOf(stay, u"KOD_MES")->asFloat()}, QStringLiteral("SROK"));
    if (term.isNull() || term.toLongLong() >= days)
        return {};
    return u"Срок лечения превышает срок лечения по МЭС на "_s + QString::number(days - term.toLongLong()) + u" дн."_s;
}

// Passes sex 0 when the stay table is closed, and also passes whether the stay is being edited.
QString TData::MKB_Find(const QString &code)
{
    const DataSet &stay = *stacion();
    const int sex = stay.isActive() ? fieldOf(stay, u"POL")->asInteger() : 0;
    return m_icd10->MKB_Find(code, stay.isEditing(), sex);
}

// Refreshes the card for the new current stay, only while a view is registered and the operations
// table is open. The card is enabled only for a positive ID. INTOXICAT is a bit set, with 1 for
// alcohol and 2 for drugs, so 3 checks both boxes.
void TData::StacionAfterScroll()
{
    const DataSet &stay = *stacion();
    if (!m_view || !dataSet(QStringLiteral("Operat"))->isActive())
        return;
    StayCardView &view = *m_view;
    view.setCardEnabled(fieldOf(stay, u"ID")->asFloat() > 0);
    view.setSickLeaveIssued(sickLeaveIssued(fieldOf(stay, u"BL1_START")->asDate()));
    view.setDayCount(stayDayCountText());
    const int intoxication = fieldOf(stay, u"INTOXICAT")->asInteger();
    view.setIntoxication(intoxication & 1, intoxication & 2);
    view.setMesWarning(mesDurationWarning());
    view.setOperationsPresent(!dataSet(QStringLiteral("Operat"))->isEmpty());
    DataSet *sheets = dataSet(QStringLiteral("MTL"));
    view.setSheetsPresent(sheets->isActive() && !sheets->isEmpty());
    status(stayDatesText());
    DataSet *parents = dataSet(QStringLiteral("Parents"));
    view.setRepresentativeDeletable(parents->isActive() && !parents->isEmpty());
    view.setIdentification(identificationState());
}

// Works in steps, and each step can stop with a partly filled state. The strip is shown only if
// MTLIdent finds a sheet of this stay with oplat 1. The stay counts as identified only if its
// stored HASH equals the stamp computed again from ID, MCOD and POLIS, so a change to any of these
// shows the record as not identified. The organisation is looked up in mo only for an MCOD of six
// characters.
IdentificationState TData::identificationState()
{
    IdentificationState state;
    const DataSet &stay = *stacion();
    if (!m_dm || fieldOf(stay, u"ID")->isNull())
        return state;
    const QString id = stayIdText(fieldOf(stay, u"ID")->asFloat());
    dataset::Query *paid = m_dm->MTLIdent();
    paid->close();
    paid->setParam(QStringLiteral("id"), fieldOf(stay, u"ID")->asFloat());
    // The query is closed before its parameter is set and again after the answer is read.
    state.shown = paid->open() && !paid->isEmpty();
    paid->close();
    if (!state.shown)
        return state;
    const QString mcod = fieldOf(stay, u"MCOD")->asString().trimmed();
    const QString hash = fieldOf(stay, u"HASH")->asString().trimmed();
    state.identified = !hash.isEmpty() && hash == identificationStamp(id, mcod, fieldOf(stay, u"POLIS")->asString());
    if (!state.identified) {
        state.text = u"Запись не прошла идентификацию!"_s;
        return state;
    }
    state.text = u"Запись идентифицирована"_s;
    state.organisationShown = true;
    dataset::Table *mo = m_dm->Mo();
    if (!mo->isActive())
        mo->open();
    const QVariant name = mcod.size() == 6 && mo->isActive()
                              ? mo->lookup(QStringLiteral("MCOD"), {mcod}, QStringLiteral("MCOD;NAM_MOK"))
                              : QVariant();
    state.organisationKnown = !name.isNull();
    // The lookup returns the MCOD and NAM_MOK pair, and the name is the second of them.
    state.organisation = state.organisationKnown ? name.toList().value(1).toString().trimmed() : u"Не установлен!"_s;
    return state;
}

// The age fields are set only when stayFigures gives an age, and k_day and k_day_oms always get
// the same day count. The operation count runs Query4 afresh for each row, with the ID written in
// up to 15 significant digits, so ID 123456789012 is not put in exponent form. A failed count
// leaves the operation fields unset.
void TData::Query_StacCalcFields(DataSet &stays)
{
    const StayFigures figures = stayFigures({valueOf(stays, u"DR").toDate(), valueOf(stays, u"IN_STAC").toDate(),
                                             valueOf(stays, u"OUT_STAC").toDate(),
                                             valueOf(stays, u"IN_STAC_T").toString(),
                                             valueOf(stays, u"OUT_STAC_T").toString(),
                                             valueOf(stays, u"TIP_STAC").toInt()},
                                            m_hospitalType, m_holidays);
    if (figures.age) {
        fieldOf(stays, u"vozr")->setAsInteger(*figures.age);
        fieldOf(stays, u"vozr_day")->setAsInteger(*figures.ageDays);
    }
    const int days = figures.dayCount;
    fieldOf(stays, u"k_day")->setAsInteger(days);
    fieldOf(stays, u"k_day_oms")->setAsInteger(days);
    const QVariant id = valueOf(stays, u"ID");
    if (id.isNull())
        return;
    dataset::Query *count = query(QStringLiteral("Query4"));
    count->close();
    count->setSql(u"select count(id) as kolvo from operat where id="_s + QString::number(id.toDouble(), 'g', 15));
    if (!count->open())
        return;
    const int operations = count->fieldByName(QStringLiteral("kolvo"))->asInteger();
    count->close();
    fieldOf(stays, u"kolvo_oper")->setAsInteger(operations);
    fieldOf(stays, u"oper")->setAsInteger(operations >= 1 ? 1 : 0);
}

void TData::ToDayQueryCalcFields(DataSet &census)
{
    // Sums of the census come back as floating point; each count is a whole number of patients.
    const auto count = [&census](const char16_t *name) {
        const dataset::Field *f = census.findField(QString::fromUtf16(name));
        return f ? qint64(std::llround(f->asFloat())) : 0;
    };
    // A count field missing from the census counts as 0, and a sum of 2.9999 rounds to 3 before
    // the six counts are combined.
    const qint64 atStart = censusEndOfDay(count(u"N3"), count(u"N4"), count(u"N9"), count(u"N10"), count(u"N11"),
                                          count(u"N15"));
    if (dataset::Field *f = census.findField(QStringLiteral("end_day")))
        f->setAsInteger(int(atStart));
}

// The age at discharge is set only when both dates are valid; otherwise vozr is not set.
void TData::Oper_fromCalcFields(DataSet &stays)
{
    const QDate birth = valueOf(stays, u"DR").toDate();
    const QDate out = valueOf(stays, u"OUT_STAC").toDate();
    if (birth.isValid() && out.isValid())
        fieldOf(stays, u"vozr")->setAsInteger(platform::Age(birth, out));
}

// For each of the operation, complication and anaesthesia codes, the text is cleared first. It is
// filled with NAME from the reference row with that ID only when the code reads as a whole number
// and the reference is open. For example, OPERATION " 12" looks up ID 12 in LstOper, while "12a"
// leaves the text empty.
void TData::OperatCalcFields(DataSet &operat)
{
    const struct
    {
        const char16_t *code;
        const char16_t *text;
        const char16_t *reference;
    } names[] = {{u"OPERATION", u"textOper", u"LstOper"},
                 {u"COMPLIC", u"textComplic", u"Compoper"},
                 {u"ANAESTHES", u"textAnaest", u"Anest"}};
    for (const auto &n : names) {
        dataset::Field *text = fieldOf(operat, n.text);
        text->clear();
        bool whole = false;
        const int id = fieldOf(operat, n.code)->asString().trimmed().toInt(&whole);
        DataSet *reference = dataSet(QString::fromUtf16(n.reference));
        if (whole && reference->isActive())
            text->setAsString(reference->lookup(QStringLiteral("ID"), {id}, QStringLiteral("NAME")).toString());
    }
}

// Gives a new department its TIP from the "otdel" counter row of Init and stores the next number,
// posting and flushing at once. Any failure shows its reason, when there is one, and aborts the
// new record. For example, a counter of 7 gives TIP 7 and stores 8.
void TData::OtdelNewRecord(DataSet &otdel)
{
    const auto refuse = [&](const QString &why) {
        if (m_message && !why.isEmpty())
            m_message(why);
        otdel.abort();
    };
    if (!openInitIfClosed())
        return refuse(m_error);
    dataset::Table *t = init();
    t->setFiltered(false);
    int next = 0;
    // Init's cursor stays on the counter row, which the post below writes back.
    if (t->locate(QStringLiteral("ID"), {QStringLiteral("otdel")})) {
        // Read under the row's lock, so that two users never take the same number.
        if (!t->edit())
            return refuse(t->errorString());
        const QString text = t->fieldByName(QStringLiteral("PATH"))->asString().trimmed();
        bool whole = false;
        next = text.toInt(&whole);
        if (!whole) {
            t->cancel();
            return refuse(u"'%1' не является целым числом"_s.arg(text));
        }
    } else {
        // No counter yet: it starts after every department ever numbered, and from now on lives in its own row.
        QString error;
        // Without a counter row, max(tip) over the departments sets the start: a largest TIP of 12
        // gives 13, and no rows or a failed query give 1.
        const auto max = m_sql.scalar(spravDir(), u"select max(tip) from otdel"_s, &error);
        next = max && !max->isNull() ? max->toInt() + 1 : 1;
        if (!t->append())
            return refuse(t->errorString());
        t->fieldByName(QStringLiteral("ID"))->setAsString(u"otdel"_s);
    }
    fieldOf(otdel, u"TIP")->setAsInteger(next);
    // TIP and the counter are both set before the post, so the number given out and the counter
    // change are written together.
    t->fieldByName(QStringLiteral("PATH"))->setAsString(QString::number(next + 1));
    if (!t->post() || !t->flushBuffers()) {
        const QString why = t->errorString();
        if (t->isEditing())
            t->cancel();
        return refuse(why);
    }
}

// Deletes the department's rows from nastr before the department itself goes. If that fails, the
// delete is aborted and the reason is left in m_error. An open Nastr is refreshed so the removed
// rows disappear from it.
void TData::OtdelBeforeDelete(DataSet &otdel)
{
    QString error;
    if (!m_sql.exec(spravDir(), u"delete from nastr where ID_OTDEL="_s + fieldOf(otdel, u"TIP")->asString().trimmed(),
                    &error)) {
        m_error = error;
        otdel.abort();
        return;
    }
    if (DataSet *nastr = dataSet(QStringLiteral("Nastr")); nastr->isActive())
        nastr->refresh();
}

void TData::OtdelCalcFields(DataSet &otdel)
{
    fieldOf(otdel, u"Id_RecNo")->setAsInteger(otdel.calcRecNo());
}

// TIP "12" with UROV "1" gives "12:1".
void TData::KoikaCalcFields(DataSet &koika)
{
    fieldOf(koika, u"id_koika")
        ->setAsString(fieldOf(koika, u"TIP")->asString() + u":"_s + fieldOf(koika, u"UROV")->asString());
}

// Runs addPolisType on the directory Polis is about to open from; a false answer aborts the
// opening with the reason in m_error.
bool TData::PolisBeforeOpen(const QString &directory)
{
    DatabaseUpgrade upgrade(m_dataDir, m_sql, m_status);
    return upgrade.addPolisType(directory) || fail(upgrade.errorString());
}

} // namespace db
