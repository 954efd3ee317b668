#include "TData.h"

#include "DatabaseUpgrade.h"
#include "DbfTable.h"
#include "FileNames.h"

#include <QDir>
#include <QSettings>

namespace db {

using xbase::DbfOpenMode;
using xbase::DbfTable;
using xbase::FileNames;

namespace {

QString withSeparator(QString directory)
{
    if (!directory.isEmpty() && !directory.endsWith(u'/') && !directory.endsWith(u'\\') && !directory.endsWith(u':'))
        directory += u'/';
    return directory;
}

} // namespace

TData::TData(QString dataDir) : m_dataDir(withSeparator(QDir::fromNativeSeparators(std::move(dataDir))))
{
}

TData::~TData()
{
    DataModuleDestroy();
}

QString TData::spravDir() const
{
    return m_dataDir + QStringLiteral("sprav/");
}

QString TData::initPath() const
{
    return FileNames::resolve(m_dataDir + QStringLiteral("Init.dbf"));
}

void TData::status(const QString &text)
{
    if (m_status)
        m_status(text);
}

bool TData::fail(const QString &text)
{
    m_error = text;
    return false;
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

QList<TData::InitRow> TData::initRows(QString *error) const
{
    QList<InitRow> rows;
    DbfTable init;
    if (const auto opened = init.open(initPath(), DbfOpenMode::ReadOnly); !opened) {
        if (error)
            *error = opened.errorString();
        return rows;
    }
    const int select = init.fieldIndex(u"SELECT");
    const int id = init.fieldIndex(u"ID");
    const int path = init.fieldIndex(u"PATH");
    for (qint64 recno = 1; recno <= init.recordCount(); ++recno) {
        const auto record = init.readRecord(recno);
        if (!record || record.value().isDeleted())
            continue;
        rows.append({recno, int(record.value().value(select).toLongLong()), record.value().value(id).toString(),
                     record.value().value(path).toString()});
    }
    return rows;
}

QString TData::initValue(const QString &id, bool anyCase) const
{
    for (const InitRow &row : initRows())
        if (row.id.trimmed().compare(id, anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return row.path.trimmed().isNull() ? QStringLiteral("") : row.path.trimmed();
    return {};
}

bool TData::setInitPath(qint64 recno, const QString &path)
{
    DbfTable init;
    if (const auto opened = init.open(initPath()); !opened)
        return fail(opened.errorString());
    auto record = init.readRecord(recno);
    if (!record)
        return fail(record.errorString());
    if (const auto set = record.value().setValue(u"PATH", path); !set)
        return fail(set.errorString());
    if (const auto written = init.writeRecord(recno, record.value()); !written)
        return fail(written.errorString());
    return bool(init.flush());
}

bool TData::storeHospitalType(const QString &type)
{
    for (const InitRow &row : initRows())
        if (row.select == 9)
            return setInitPath(row.recno, type);
    return false;
}

bool TData::DetectSprav()
{
    for (const InitRow &row : initRows()) {
        if (row.select != 1)
            continue;
        const QString name = row.id.trimmed();
        bool found = FileNames::exists(FileNames::resolve(m_dataDir + name));
        for (QString dir : row.path.trimmed().split(u';', Qt::SkipEmptyParts)) {
            if (found)
                break;
            if (!dir.endsWith(u':') && !dir.endsWith(u'\\') && !dir.endsWith(u'/'))
                dir += u'\\';
            QString candidate = FileNames::join(dir, name);
            if (QDir::isRelativePath(FileNames::normalize(candidate)))
                candidate = m_dataDir + candidate;
            found = FileNames::exists(FileNames::resolve(candidate));
        }
        if (!found)
            return false;
    }
    return true;
}

QString TData::baseDirectory(const QString &file) const
{
    QString dir = QDir::fromNativeSeparators(initValue(file, true));
    if (!dir.isEmpty() && QDir::isRelativePath(dir))
        dir = m_dataDir + dir;
    return dir;
}

bool TData::openTable(const QString &name, const QString &directory, const QString &file)
{
    close(name);
    auto table = std::make_unique<DbfTable>();
    const QString path = FileNames::resolve(FileNames::join(withSeparator(directory), file));
    if (const auto opened = table->open(path); !opened)
        return fail(opened.errorString());
    m_tables[name] = std::move(table);
    return true;
}

void TData::close(const QString &name)
{
    m_tables.erase(name);
}

bool TData::isOpen(const QString &table) const
{
    return m_tables.count(table) > 0;
}

DbfTable *TData::table(const QString &name) const
{
    const auto it = m_tables.find(name);
    return it == m_tables.end() ? nullptr : it->second.get();
}

QStringList TData::openTables() const
{
    QStringList names;
    for (const auto &entry : m_tables)
        names << entry.first;
    return names;
}

bool TData::OpenFileBase()
{
    const struct
    {
        const char16_t *file;
        const char16_t *table;
    } bases[] = {{u"nozolog.dbf", u"Nozolog"}, {u"company.dbf", u"Company"}, {u"terr.dbf", u"Terr"},
                 {u"lpu.dbf", u"Lpu"},         {u"socium.dbf", u"Socium"},   {u"polis.dbf", u"Polis"},
                 {u"koiki.dbf", u"Koiki"}};
    for (const auto &base : bases) {
        const QString file = QString::fromUtf16(base.file);
        const QString name = QString::fromUtf16(base.table);
        const QString dir = baseDirectory(file);
        if (name == u"Terr") {
            QString error;
            if (!m_sql.exec(dir, QStringLiteral("select naim, Trim(kod_t) as KOD_T from terr order by NAIM"), &error))
                return fail(error);
        }
        if (name == u"Polis") {
            DatabaseUpgrade upgrade(m_dataDir, m_sql, m_status);
            if (!upgrade.upgradePolis(dir))
                return fail(upgrade.errorString());
        }
        if (!openTable(name, dir, file))
            return false;
        if (name == u"Polis") {
            for (const char16_t *ntx : {u"Polis.ntx", u"polis_fio.ntx"}) {
                const QString path = FileNames::resolve(FileNames::join(withSeparator(dir), QString::fromUtf16(ntx)));
                if (const auto attached = table(name)->attachNtx(path); !attached)
                    return fail(attached.errorString());
            }
        }
    }
    return OpenBaza();
}

bool TData::OpenBaza()
{
    m_stayWindow = false;
    if (!openTable(QStringLiteral("Init"), m_dataDir, QStringLiteral("Init.dbf")))
        return false;
    status(QStringLiteral("Открытие справочных файлов"));
    m_settings = std::make_unique<DataFile>(m_dataDir + QStringLiteral("medarok.ini"));

    DatabaseUpgrade upgrade(m_dataDir, m_sql, m_status);
    const auto step = [&](bool ok) { return ok || fail(upgrade.errorString()); };
    const QString sprav = spravDir();
    if (!openTable(QStringLiteral("Naprav"), sprav, QStringLiteral("Naprav.DBF")) || !step(upgrade.upgradeHoliday()) ||
        !openTable(QStringLiteral("Holiday"), sprav, QStringLiteral("holiday.DBF")))
        return false;
    const struct
    {
        const char16_t *name;
        const char16_t *file;
    } first[] = {{u"Kategory", u"KATEGORY.DBF"}, {u"Otdel", u"OTDEL.DBF"}, {u"LstOper", u"LST_OPER.DBF"}};
    for (const auto &t : first)
        if (!openTable(QString::fromUtf16(t.name), sprav, QString::fromUtf16(t.file)))
            return false;
    if (!step(upgrade.checkAnestIndex()))
        return false;
    const struct
    {
        const char16_t *name;
        const char16_t *file;
    } second[] = {{u"Anest", u"Anest.dbf"},      {u"Compoper", u"compoper.dbf"}, {u"Travma", u"TRAVMA.DBF"},
                  {u"LstDoc", u"LST_DOC.DBF"},   {u"LstBl", u"LST_BL.DBF"},      {u"LstKoiki", u"lst_koiki.DBF"},
                  {u"Nastr", u"nastr.dbf"},      {u"Forms", u"Forms.dbf"},       {u"Zapoln", u"zapoln.dbf"},
                  {u"Strings", u"strings.DBF"},  {u"Consent", u"consent.dbf"},   {u"LstUsl", u"lst_usl.dbf"},
                  {u"FStreet", u"f_street.DBF"}, {u"FStatus", u"f_status.dbf"},  {u"FOksm", u"f_oksm.dbf"},
                  {u"FNpunkt", u"f_npunkt.DBF"}, {u"FDocs", u"f_docs.dbf"},      {u"FDelegat", u"f_delegat.DBF"},
                  {u"VrSpec", u"vr_spec.dbf"}};
    for (const auto &t : second)
        if (!openTable(QString::fromUtf16(t.name), sprav, QString::fromUtf16(t.file)))
            return false;
    if (!openTable(QStringLiteral("Reanim"), m_dataDir, QStringLiteral("reanim.dbf")) ||
        !openTable(QStringLiteral("Mo"), m_dataDir + QStringLiteral("sprav_OMS/xml/"), QStringLiteral("mo.dbf")))
        return false;

    using Tag = DatabaseUpgrade::TagSpec;
    if (!step(upgrade.upgradeStacion()) || !step(upgrade.upgradeParentsAndStacionPolicy()) ||
        !step(upgrade.checkStacionIndex()) || !step(upgrade.deleteStaysWithoutId()) ||
        !step(upgrade.reconcileCounter(QStringLiteral("select max(id) as maxid from \"stacion.dbf\""))) ||
        !openTable(QStringLiteral("Stacion"), m_dataDir, QStringLiteral("STACION.DBF")))
        return false;
    if (!step(upgrade.checkIndex(QStringLiteral("Otpusk.dbf"), QStringLiteral("Otpusk.mdx"),
                                 {Tag{QStringLiteral("id"), QStringLiteral("id")},
                                  Tag{QStringLiteral("nom_mtl"), QStringLiteral("nom_mtl")}},
                                 QStringLiteral("Восстановление индексов Otpusk.dbf"))) ||
        !step(upgrade.checkIndex(QStringLiteral("MTLUSL.dbf"), QStringLiteral("MTLUSL.mdx"),
                                 {Tag{QStringLiteral("id"), QStringLiteral("id")},
                                  Tag{QStringLiteral("nom_mtl"), QStringLiteral("nom_mtl")}},
                                 QStringLiteral("Восстановление индексов MTLUSL.dbf"))))
        return false;
    status({});
    if (!step(upgrade.checkIndex(QStringLiteral("Parents.dbf"), QStringLiteral("Parents.mdx"),
                                 {Tag{QStringLiteral("Parents"), QStringLiteral("id")}},
                                 QStringLiteral("Восстановление индексов Parents.dbf"))))
        return false;
    status({});
    if (!openTable(QStringLiteral("Parents"), m_dataDir, QStringLiteral("parents.dbf")))
        return false;

    status(QStringLiteral("Открытие файла Operat.dbf"));
    if (!step(upgrade.checkIndex(QStringLiteral("operat.dbf"), QStringLiteral("operat.mdx"),
                                 {Tag{QStringLiteral("operat"), QStringLiteral("id")}},
                                 QStringLiteral("Восстановление индексов Operat.dbf"))) ||
        !step(upgrade.reconcileCounter(QStringLiteral("select max(id) as maxid from \"operat.dbf\""))) ||
        !openTable(QStringLiteral("Operat"), m_dataDir, QStringLiteral("OPERAT.DBF")))
        return false;
    status({});

    if (!step(upgrade.upgradeDeath()))
        return false;
    status(QStringLiteral("Открытие файла Death.dbf"));
    if (!step(upgrade.checkIndex(QStringLiteral("death.dbf"), QStringLiteral("death.mdx"),
                                 {Tag{QStringLiteral("death"), QStringLiteral("id")}},
                                 QStringLiteral("Восстановление индексов Death.dbf"))) ||
        !step(upgrade.reconcileCounter(QStringLiteral("select max(id) as maxid from \"death.dbf\""))) ||
        !openTable(QStringLiteral("Death"), m_dataDir, QStringLiteral("DEATH.DBF")))
        return false;
    status({});

    status(QStringLiteral("Открытие файла ToDay.dbf"));
    if (!step(upgrade.checkIndex(QStringLiteral("today.dbf"), QStringLiteral("today.mdx"),
                                 {Tag{QStringLiteral("otdelenie"), QStringLiteral("otdelenie")},
                                  Tag{QStringLiteral("t_day"), QStringLiteral("t_day")},
                                  Tag{QStringLiteral("tip_stac"), QStringLiteral("tip_stac")}},
                                 QStringLiteral("Восстановление индексов ToDay.dbf"))) ||
        !openTable(QStringLiteral("ToDay"), m_dataDir, QStringLiteral("ToDay.dbf")))
        return false;
    status({});

    if (!step(upgrade.upgradeMtl()) ||
        !step(upgrade.checkIndex(QStringLiteral("mtl.dbf"), QStringLiteral("mtl.mdx"),
                                 {Tag{QStringLiteral("id"), QStringLiteral("id")}},
                                 QStringLiteral("Восстановление индексов Mtl.dbf"))))
        return false;
    close(QStringLiteral("MTL"));
    if (!step(upgrade.reconcileCounter(QStringLiteral("select max(id) as maxid from \"mtl.dbf\""))) ||
        !openTable(QStringLiteral("MTL"), m_dataDir, QStringLiteral("MTL.DBF")))
        return false;
    status({});

    status(QStringLiteral("Открытие файла MES.dbf"));
    if (!step(upgrade.checkIndex(QStringLiteral("mes.dbf"), QStringLiteral("mes.mdx"),
                                 {Tag{QStringLiteral("kod"), QStringLiteral("kod"), true}},
                                 QStringLiteral("Восстановление индексов MES.dbf"))) ||
        !openTable(QStringLiteral("Mes"), m_dataDir, QStringLiteral("MES.DBF")))
        return false;
    status({});
    return openTable(QStringLiteral("Mtlusl"), m_dataDir, QStringLiteral("mtlusl.dbf")) &&
           openTable(QStringLiteral("Otpusk"), m_dataDir, QStringLiteral("Otpusk.dbf"));
}

void TData::DataModuleDestroy()
{
    for (const char16_t *name : {u"Operat", u"Stacion", u"Death"})
        close(QString::fromUtf16(name));
}

bool TData::reindex()
{
    const struct
    {
        const char16_t *name;
        const char16_t *file;
    } tables[] = {{u"Death", u"Death.DBF"}, {u"Operat", u"Operat.DBF"}, {u"Stacion", u"stacion.DBF"},
                  {u"ToDay", u"ToDay.DBF"}, {u"MTL", u"MTL.dbf"}};
    for (const auto &t : tables)
        close(QString::fromUtf16(t.name));
    bool ok = true;
    for (const auto &t : tables) {
        DbfTable table;
        const QString path = FileNames::resolve(m_dataDir + QString::fromUtf16(t.file));
        if (const auto opened = table.open(path, DbfOpenMode::Exclusive); !opened) {
            ok = fail(opened.errorString());
            break;
        }
        if (const auto rebuilt = table.reindex(); !rebuilt) {
            ok = fail(rebuilt.errorString());
            break;
        }
    }
    for (const auto &t : tables)
        if (!openTable(QString::fromUtf16(t.name), m_dataDir, QString::fromUtf16(t.file)))
            return false;
    return ok;
}

QString TData::institutionName() const
{
    const QString code = initValue(QStringLiteral("lpu"), false);
    if (code.isEmpty())
        return {};
    DbfTable *lpu = table(QStringLiteral("Lpu"));
    if (!lpu)
        return {};
    const int kod = lpu->fieldIndex(u"KOD_LPU");
    const int naim = lpu->fieldIndex(u"NAIM");
    if (kod < 0 || naim < 0)
        return {};
    for (qint64 recno = 1; recno <= lpu->recordCount(); ++recno) {
        const auto record = lpu->readRecord(recno);
        if (record && !record.value().isDeleted() &&
            record.value().value(kod).toString().trimmed() == code)
            return record.value().value(naim).toString().trimmed();
    }
    return {};
}

} // namespace db
