/*
 * Brings the dBase tables of a data directory up to the structure the program expects, mostly
 * through SQL statements run by the SqlRunner and partly through DbfTable operations on the files.
 * Most steps test first (whether a field is present, a field's width, an index file or a header
 * byte), so running them on an upgraded table changes nothing. Every step stops at its first
 * failure, returns false and leaves the message in m_error through fail; statements already run
 * stay applied. Widenings go through the work column f_tmp in ChRazmField, so each table's upgrade
 * calls finishInterruptedChange before widenAll.
 */
#include "DatabaseUpgrade.h"

#include "DbfRawFile.h"
#include "DbfTable.h"
#include "FileNames.h"

#include <QFile>
#include <QFileInfo>

namespace db {

using xbase::DbfOpenMode;
using xbase::DbfTable;
using xbase::FileNames;

namespace {

// The width a column type of the working query gives: "CHAR(7)" 7, "NUMERIC(12,0)" 12.
int widthOf(const char16_t *type)
{
    // Keeps the text between the first '(' and the next ',' or ')': "NUMERIC(12,0)" becomes
    // "12,0)" and then "12". A type with no '(' gives 0.
    return QString::fromUtf16(type).section(u'(', 1).section(u',', 0, 0).section(u')', 0, 0).trimmed().toInt();
}

QString quoted(const QString &table)
{
    // Table names are file names such as stacion.dbf, so the statements need them in double
    // quotes.
    return u'"' + table + u'"';
}

} // namespace

DatabaseUpgrade::DatabaseUpgrade(QString dataDir, SqlRunner &sql, StatusSink status)
    : m_dataDir(std::move(dataDir)), m_sql(sql), m_status(std::move(status))
{
}

QString DatabaseUpgrade::spravDir() const
{
    return FileNames::join(m_dataDir, QStringLiteral("/sprav"));
}

QString DatabaseUpgrade::pathIn(const QString &directory, const QString &file) const
{
    // An empty directory means the data directory, and a missing separator is added, so a
    // directory with or without a trailing slash gives the same path.
    QString dir = directory.isEmpty() ? m_dataDir : directory;
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return FileNames::resolve(FileNames::join(dir, file));
}

void DatabaseUpgrade::status(const QString &text)
{
    // Kept even without a sink, so that upgradePolis can restore the previous text after its
    // rebuild message.
    m_lastStatus = text;
    if (m_status)
        m_status(text);
}

// Always returns false, so a step can end with return fail(...).
bool DatabaseUpgrade::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool DatabaseUpgrade::run(const QString &statement, const QString &directory)
{
    QString error;
    // Statements run against the data directory unless another directory is given, and the
    // runner's error text becomes m_error.
    if (!m_sql.exec(directory.isEmpty() ? m_dataDir : directory, statement, &error))
        return fail(error);
    return true;
}

bool DatabaseUpgrade::addIfMissing(const QString &tableFile, const QString &field, const QStringList &statements,
                                   const QString &directory)
{
    // A present field skips every statement, so an add followed by an update that fills a default
    // runs only once. When a statement fails, the statements before it stay applied.
    if (xbase::FindFieldDBFFile(pathIn(directory, tableFile), field))
        return true;
    for (const QString &statement : statements)
        if (!run(statement, directory))
            return false;
    return true;
}

bool DatabaseUpgrade::widenAll(const QString &table, std::initializer_list<Widening> widenings)
{
    // Only a field still of its old width is changed: an upgraded table is left alone.
    for (const Widening &w : widenings) {
        const QString field = QString::fromUtf16(w.field);
        // The current width is compared with the old width in the list: napravlen at width 2
        // becomes NUMERIC(3,0), and once it reads 3 it is skipped. Widenings run in list order and
        // stop at the first failure.
        if (xbase::ShowDBFFile(pathIn({}, table), field) == w.width &&
            !ChRazmField({}, table, field, QString::fromUtf16(w.type)))
            return false;
    }
    return true;
}

// A field change cut short (the program killed, the power gone) leaves the values in the work column
// "f_tmp", and the next change begins by dropping that column: they would be lost. So before a table's
// upgrade touches it, an unfinished change is completed. The column belongs to the field added again right
// after it (the last field), or, when it is itself the last field, to a field of the table's changes that is
// gone and whose new width it has. With f_tmp last and every field there, nothing was dropped yet.
bool DatabaseUpgrade::finishInterruptedChange(const QString &table, std::initializer_list<Widening> widenings)
{
    const QString path = pathIn({}, table);
    QStringList names;
    {
        // Scoped so that this DbfTable is destroyed before the statements below run on the table.
        DbfTable t;
        if (!t.open(path, DbfOpenMode::ReadOnly))
            return true; // the upgrade steps report an unreadable table
        // Upper-cased for comparison with the upper-cased field names of the widenings.
        for (const xbase::DbfField &f : t.fields())
            names.append(f.name.toUpper());
    }
    const qsizetype work = names.indexOf(QStringLiteral("F_TMP"));
    if (work < 0)
        return true;
    const int workWidth = xbase::ShowDBFFile(path, QStringLiteral("f_tmp"));
    const Widening *owner = nullptr;
    for (const Widening &w : widenings) {
        const QString field = QString::fromUtf16(w.field).toUpper();
        // Example: columns ending in F_TMP, COMP1 mean that COMP1 was dropped and added again, but
        // its values may not have been copied back yet.
        const bool readded = work == names.size() - 2 && names.last() == field;
        // Example: columns ending in F_TMP, with no COMP1 and an f_tmp of width 7, mean that COMP1
        // (CHAR(7)) was dropped after the copy. When several widenings match, the last in the list
        // is taken.
        const bool dropped = work == names.size() - 1 && !names.contains(field) && workWidth == widthOf(w.type);
        if (readded || dropped)
            owner = &w;
    }
    if (!owner)
        return true;
    const QString t = quoted(table);
    const QString field = QString::fromUtf16(owner->field);
    // The field is added again only in the dropped case; in the re-added case it already exists.
    if (!names.contains(field.toUpper()) && !run(QStringLiteral("alter table ") + t + QStringLiteral(" add ") + field +
                                                 u' ' + QString::fromUtf16(owner->type)))
        return false;
    // Only null or empty values are filled from f_tmp, so rows already copied back keep their
    // values.
    return run(QStringLiteral("update ") + t + QStringLiteral(" set ") + field + QStringLiteral(" = f_tmp where ") +
               field + QStringLiteral(" is null or ") + field + QStringLiteral(" = ''")) &&
           run(QStringLiteral("alter table ") + t + QStringLiteral(" drop f_tmp"));
}

// Widens a field by copying its values into f_tmp of the new type, dropping the field and adding
// it again with that type, copying the values back and dropping f_tmp. The field ends as the
// table's last column, the position finishInterruptedChange inspects. The steps stop at the first
// failure.
bool DatabaseUpgrade::ChRazmField(const QString &directory, const QString &table, const QString &field,
                                  const QString &type)
{
    const QString t = quoted(table);
    QString ignored;
    // A work column left by an interrupted change may or may not be there.
    m_sql.exec(directory.isEmpty() ? m_dataDir : directory, QStringLiteral("alter table ") + t + QStringLiteral(" drop f_tmp"),
               &ignored);
    const QStringList steps = {
        QStringLiteral("alter table ") + t + QStringLiteral(" add f_tmp ") + type,
        QStringLiteral("update ") + t + QStringLiteral(" set f_tmp = ") + field,
        QStringLiteral("alter table ") + t + QStringLiteral(" drop ") + field,
        QStringLiteral("alter table ") + t + QStringLiteral(" add ") + field + u' ' + type,
        QStringLiteral("update ") + t + QStringLiteral(" set ") + field + QStringLiteral(" = f_tmp"),
        QStringLiteral("alter table ") + t + QStringLiteral(" drop f_tmp"),
    };
    for (const QString &statement : steps)
        if (!run(statement, directory))
            return false;
    return true;
}

// Adds a date field through DbfTable, not SQL. The table must open exclusively; otherwise the
// message carries the open failure's text.
bool DatabaseUpgrade::AddFieldToTable(const QString &tableFile, const QString &fieldName)
{
    DbfTable table;
    if (const auto opened = table.open(pathIn({}, tableFile), DbfOpenMode::Exclusive); !opened) {
        // Without exclusive use the restructure cannot run.
        return fail(QStringLiteral("Таблица должна быть открыта для реструктуризации в монопольном режиме!") +
                    QStringLiteral("\n\r") + opened.errorString());
    }
    if (const auto added = table.addField(xbase::DbfField::date(fieldName)); !added)
        return fail(added.errorString());
    return true;
}

bool DatabaseUpgrade::upgradeHoliday()
{
    // Holiday.dbf is in the sprav subdirectory, and existing rows get IDENT 1.
    return addIfMissing(QStringLiteral("Holiday.dbf"), QStringLiteral("IDENT"),
                        {QStringLiteral("alter table \"Holiday.dbf\" add IDENT NUMERIC(1,0)"),
                         QStringLiteral("update \"Holiday.dbf\" set IDENT=1")},
                        spravDir());
}

// Nothing is done while Anest.mdx exists. Otherwise DeleteIndexDBFFile runs on the table, which is
// then opened exclusively and given a unique ID tag, and the status text is cleared.
bool DatabaseUpgrade::checkAnestIndex()
{
    const QString sprav = spravDir();
    if (FileNames::exists(pathIn(sprav, QStringLiteral("Anest.mdx"))))
        return true;
    const QString table = pathIn(sprav, QStringLiteral("Anest.dbf"));
    if (const auto cleared = xbase::DeleteIndexDBFFile(table); !cleared)
        return fail(cleared.errorString());
    status(QStringLiteral("Восстановление индексов ") + QStringLiteral("Anest.dbf"));
    QFile::remove(pathIn(sprav, QStringLiteral("Anest.mdx")));
    DbfTable anest;
    if (const auto opened = anest.open(table, DbfOpenMode::Exclusive); !opened)
        return fail(opened.errorString());
    if (const auto tagged = anest.addTag(QStringLiteral("ID"), QStringLiteral("ID"), true); !tagged)
        return fail(tagged.errorString());
    status({});
    return true;
}

bool DatabaseUpgrade::upgradeStacion()
{
    const QString s = QStringLiteral("stacion.dbf");
    status(QStringLiteral("Открытие файла Stacion.dbf"));
    struct Add
    {
        const char16_t *field;
        QStringList statements;
    };
    // The widths here are the old ones, and each field changes only while it still has that width.
    const std::initializer_list<Widening> numbers = {{u"napravlen", 2, u"NUMERIC(3,0)"},
                                                     {u"kategor", 2, u"NUMERIC(3,0)"}};
    const std::initializer_list<Widening> codes = {
        {u"NAPR_DIAG", 6, u"CHAR(7)"}, {u"COMP1", 6, u"CHAR(7)"},     {u"COMP2", 6, u"CHAR(7)"},
        {u"COMP3", 6, u"CHAR(7)"},     {u"ACCOMP1", 6, u"CHAR(7)"},   {u"ACCOMP2", 6, u"CHAR(7)"},
        {u"ACCOMP3", 6, u"CHAR(7)"},   {u"STAC_DIAG", 6, u"CHAR(7)"}, {u"NOMIB", 10, u"NUMERIC(12,0)"},
        {u"NUMBER", 10, u"CHAR(16)"},  {u"SERIA", 6, u"CHAR(9)"}};
    // Both lists are checked for a leftover f_tmp before any widening, because ChRazmField drops
    // that column together with its values. The number fields are widened before the adds, the
    // code fields after them.
    if (!finishInterruptedChange(s, numbers) || !finishInterruptedChange(s, codes) || !widenAll(s, numbers))
        return false;
    // num_karta and vov are set to 0 in existing rows when they are added.
    const Add adds[] = {
        {u"D_SERIA", {QStringLiteral("alter table \"stacion.dbf\" add d_seria CHAR(10)")}},
        {u"D_NOMBER", {QStringLiteral("alter table \"stacion.dbf\" add d_nomber CHAR(10)")}},
        {u"MES_ACC1", {QStringLiteral("alter table \"stacion.dbf\" add mes_acc1 NUMERIC(10, 0)")}},
        {u"MES_ACC2", {QStringLiteral("alter table \"stacion.dbf\" add mes_acc2 NUMERIC(10, 0)")}},
        {u"MES_ACC3", {QStringLiteral("alter table \"stacion.dbf\" add mes_acc3 NUMERIC(10, 0)")}},
        {u"pol_obl", {QStringLiteral("alter table \"stacion.dbf\" add pol_obl CHAR(4)")}},
        {u"kod_lpu", {QStringLiteral("alter table \"stacion.dbf\" add kod_lpu CHAR(3)")}},
        {u"num_karta",
         {QStringLiteral("alter table \"stacion.dbf\" add num_karta NUMERIC(2, 0)"),
          QStringLiteral("update \"stacion.dbf\" set num_karta=0")}},
    };
    for (const auto &add : adds)
        if (!addIfMissing(s, QString::fromUtf16(add.field), add.statements))
            return false;
    if (!widenAll(s, codes))
        return false;
    const Add later[] = {
        {u"CONSENT", {QStringLiteral("alter table \"stacion.dbf\" add consent CHAR(1)")}},
        {u"DATE_CONS", {QStringLiteral("alter table \"stacion.dbf\" add date_cons DATE")}},
        {u"F_STREET", {QStringLiteral("alter table \"stacion.dbf\" add f_street NUMERIC (2,0)")}},
        {u"F_NPUNKT", {QStringLiteral("alter table \"stacion.dbf\" add f_npunkt NUMERIC (2,0)")}},
        {u"F_OKSM", {QStringLiteral("alter table \"stacion.dbf\" add f_oksm CHAR(3)")}},
        {u"F_DELEGAT", {QStringLiteral("alter table \"stacion.dbf\" add f_delegat NUMERIC (2,0)")}},
        {u"F_STATUS", {QStringLiteral("alter table \"stacion.dbf\" add f_status NUMERIC (2,0)")}},
        {u"F_DOCS", {QStringLiteral("alter table \"stacion.dbf\" add f_docs NUMERIC (2,0)")}},
        {u"F_PLACEW", {QStringLiteral("alter table \"stacion.dbf\" add f_placew CHAR(150)")}},
        {u"VOV",
         {QStringLiteral("alter table \"stacion.dbf\" add vov NUMERIC (1,0)"),
          QStringLiteral("update \"stacion.dbf\" set vov=0")}},
    };
    for (const auto &add : later)
        if (!addIfMissing(s, QString::fromUtf16(add.field), add.statements))
            return false;
    return true;
}

// Adds run in list order across three tables and stop at the first failure, leaving the rest for
// the next run.
bool DatabaseUpgrade::upgradeParentsAndStacionPolicy()
{
    const QString p = QStringLiteral("parents.dbf");
    const QString s = QStringLiteral("stacion.dbf");
    const QString m = QStringLiteral("mtl.dbf");
    const struct
    {
        // References to the local names above, which live for the whole function.
        const QString &table;
        const char16_t *field;
        QStringList statements;
    } adds[] = {
        {p, u"DOC_S", {QStringLiteral("alter table \"parents.dbf\" add doc_s CHAR(10)")}},
        {p, u"DOC_N", {QStringLiteral("alter table \"parents.dbf\" add doc_n CHAR(10)")}},
        {p, u"ADR", {QStringLiteral("alter table \"parents.dbf\" add adr CHAR(250)")}},
        {s, u"DATE_N", {QStringLiteral("alter table \"stacion.dbf\" add date_n DATE")}},
        {s, u"DATE_E", {QStringLiteral("alter table \"stacion.dbf\" add date_e DATE")}},
        {s, u"VPOLIS", {QStringLiteral("alter table \"stacion.dbf\" add vpolis NUMERIC(1,0)")}},
        {s, u"MCOD", {QStringLiteral("alter table \"stacion.dbf\" add MCOD CHAR(6)")}},
        {s, u"HASH", {QStringLiteral("alter table \"stacion.dbf\" add HASH CHAR(32)")}},
        {m,
         u"APPEND",
         {QStringLiteral("alter table \"mtl.dbf\" add append NUMERIC(1,0)"),
          QStringLiteral("update \"mtl.dbf\" set append=0")}},
        {m,
         u"APP_KD",
         {QStringLiteral("alter table \"mtl.dbf\" add app_kd NUMERIC(3,0)"),
          QStringLiteral("update \"mtl.dbf\" set app_kd=0")}},
        {m, u"VR_SPEC", {QStringLiteral("alter table \"mtl.dbf\" add vr_spec CHAR(9)")}},
        {m, u"VR_FIO", {QStringLiteral("alter table \"mtl.dbf\" add vr_fio CHAR(20)")}},
        {p, u"OBL", {QStringLiteral("alter table \"parents.dbf\" add obl CHAR(4)")}},
    };
    for (const auto &add : adds)
        if (!addIfMissing(add.table, QString::fromUtf16(add.field), add.statements))
            return false;
    return true;
}

// When the index file is gone, DeleteIndexDBFFile runs on the table first. A nonzero byte at
// offset 28 of the table header ends the check with no rebuild; a header of 28 bytes or fewer, or
// a zero byte there, leads to removing the index file and adding each tag in order on an
// exclusively opened table.
bool DatabaseUpgrade::checkIndex(const QString &tableFile, const QString &mdxFile, const QList<TagSpec> &tags,
                                 const QString &rebuildText, const QString &directory)
{
    const QString table = pathIn(directory, tableFile);
    const QString mdx = pathIn(directory, mdxFile);
    if (!FileNames::exists(mdx)) {
        if (const auto cleared = xbase::DeleteIndexDBFFile(table); !cleared)
            return fail(cleared.errorString());
    }
    const auto header = xbase::ReadDBFHeader(table);
    if (!header)
        return fail(header.errorString());
    if (header.value().size() > 28 && header.value().at(28) != 0)
        return true;
    // The rebuild text stays as the status; it is not cleared here.
    status(rebuildText);
    QFile::remove(mdx);
    DbfTable t;
    if (const auto opened = t.open(table, DbfOpenMode::Exclusive); !opened)
        return fail(opened.errorString());
    for (const TagSpec &tag : tags)
        if (const auto added = t.addTag(tag.name, tag.expression, tag.unique); !added)
            return fail(added.errorString());
    return true;
}

bool DatabaseUpgrade::checkStacionIndex()
{
    const QString table = pathIn({}, QStringLiteral("stacion.dbf"));
    const QString mdx = pathIn({}, QStringLiteral("stacion.mdx"));
    const auto header = xbase::ReadDBFHeader(table);
    // Only when the index file exists and that header byte is set is the tag count checked. Every
    // other case goes to checkIndex, which also reports a failed header read.
    if (FileNames::exists(mdx) && header && header.value().size() > 28 && header.value().at(28) != 0) {
        // Earlier versions kept a third tag, "ident", that the program no longer maintains. The tags are
        // counted without exclusive use, so a second running copy of the program can still start.
        int tags = 0;
        {
            DbfTable reader;
            if (const auto opened = reader.open(table, DbfOpenMode::ReadOnly); !opened)
                return fail(opened.errorString());
            tags = int(reader.tagNames().size());
        }
        // Three tags means the old ident tag is still present, and any other count is left alone.
        if (tags != 3)
            return true;
        DbfTable t;
        if (const auto opened = t.open(table, DbfOpenMode::Exclusive); !opened)
            return fail(opened.errorString());
        if (const auto dropped = t.deleteTag(QStringLiteral("ident")); !dropped)
            return fail(dropped.errorString());
        return true;
    }
    // The rebuilt index holds a unique id tag and a non-unique tip_stac tag.
    return checkIndex(QStringLiteral("stacion.dbf"), QStringLiteral("stacion.mdx"),
                      {{QStringLiteral("id"), QStringLiteral("id"), true},
                       {QStringLiteral("tip_stac"), QStringLiteral("tip_stac"), false}},
                      QStringLiteral("Восстановление индексов Stacion.dbf"));
}

bool DatabaseUpgrade::deleteStaysWithoutId()
{
    // Removes every row whose id is below 1 or null.
    return run(QStringLiteral("delete from \"stacion.dbf\" where (id < 1) or (id is null)"));
}

bool DatabaseUpgrade::upgradeDeath()
{
    const QString d = QStringLiteral("Death.dbf");
    const std::initializer_list<Widening> codes = {{u"DEATH", 6, u"CHAR(7)"},
                                                   {u"DISEASE", 6, u"CHAR(7)"},
                                                   {u"OSN_DISEAS", 6, u"CHAR(7)"},
                                                   {u"OTHER_DIS", 6, u"CHAR(7)"}};
    // The widening runs only after the leftover-column check has succeeded.
    return finishInterruptedChange(d, codes) && widenAll(d, codes);
}

bool DatabaseUpgrade::upgradeMtl()
{
    const QString m = QStringLiteral("mtl.dbf");
    status(QStringLiteral("Открытие файла MTL.dbf"));
    const std::initializer_list<Widening> intensity = {{u"intensiv", 1, u"NUMERIC(2,0)"}};
    const std::initializer_list<Widening> codes = {{u"COMP1", 6, u"CHAR(7)"},     {u"COMP2", 6, u"CHAR(7)"},
                                                   {u"COMP3", 6, u"CHAR(7)"},     {u"ACCOMP1", 6, u"CHAR(7)"},
                                                   {u"ACCOMP2", 6, u"CHAR(7)"},   {u"ACCOMP3", 6, u"CHAR(7)"},
                                                   {u"STAC_DIAG", 6, u"CHAR(7)"}, {u"DREANIM", 6, u"CHAR(7)"}};
    // Same order as in upgradeStacion: a leftover f_tmp is handled for both lists, intensiv is
    // widened first and the code fields last.
    if (!finishInterruptedChange(m, intensity) || !finishInterruptedChange(m, codes) || !widenAll(m, intensity))
        return false;
    const QString table = pathIn({}, m);
    // A migration cut short after its new column was added must not stop every later opening on the
    // column that is already there: the column is added only when missing, then filled again.
    if (xbase::FindFieldDBFFile(table, QStringLiteral("standart"))) {
        // Renames standart to kod_mes by adding, copying and dropping. The branch runs only while
        // standart exists, so it does nothing after the drop.
        if (!addIfMissing(m, QStringLiteral("kod_mes"),
                          {QStringLiteral("alter table \"mtl.dbf\" add kod_mes numeric(15,0)")}) ||
            !run(QStringLiteral("update \"mtl.dbf\" set kod_mes = standart")) ||
            !run(QStringLiteral("alter table \"mtl.dbf\" drop standart")))
            return false;
    }
    // The same rename from diagnoz to stac_diag at width 6; the final widenAll widens the new
    // column to CHAR(7) in the same run.
    if (xbase::FindFieldDBFFile(table, QStringLiteral("diagnoz"))) {
        if (!addIfMissing(m, QStringLiteral("stac_diag"),
                          {QStringLiteral("alter table \"mtl.dbf\" add stac_diag char(6)")}) ||
            !run(QStringLiteral("update \"mtl.dbf\" set stac_diag = diagnoz")) ||
            !run(QStringLiteral("alter table \"mtl.dbf\" drop diagnoz")))
            return false;
    }
    // START is added through SQL, while End is added by AddFieldToTable as a date field written
    // directly to the file.
    if (!addIfMissing(m, QStringLiteral("START"), {QStringLiteral("alter table \"mtl.dbf\" add start date")}))
        return false;
    if (!xbase::FindFieldDBFFile(table, QStringLiteral("end")) && !AddFieldToTable(m, QStringLiteral("End")))
        return false;
    if (!addIfMissing(m, QStringLiteral("nom_mtl"), {QStringLiteral("alter table \"mtl.dbf\" add nom_mtl numeric(1,0)")}))
        return false;
    const struct
    {
        const char16_t *field;
        const char16_t *type;
    } simple[] = {{u"accomp1", u"char(6)"},      {u"mes_acc1", u"numeric(15,0)"}, {u"accomp_l1", u"numeric(1,0)"},
                  {u"accomp2", u"char(6)"},      {u"mes_acc2", u"numeric(15,0)"}, {u"accomp_l2", u"numeric(1,0)"},
                  {u"accomp3", u"char(6)"},      {u"mes_acc3", u"numeric(15,0)"}, {u"accomp_l3", u"numeric(1,0)"},
                  {u"res_lechen", u"numeric(1,0)"}, {u"ishod_lece", u"numeric(1,0)"}, {u"extren", u"numeric(1,0)"},
                  {u"profile", u"numeric(2,0)"}, {u"detect", u"char(100)"},      {u"reanim", u"NUMERIC(5, 0)"},
                  {u"oplat", u"NUMERIC(1, 0)"},  {u"otdelenie", u"NUMERIC(2, 0)"}, {u"comp1", u"char(6)"},
                  {u"comp2", u"char(6)"},        {u"comp3", u"char(6)"},        {u"Dreanim", u"char(6)"},
                  {u"VIDMTL", u"NUMERIC(1,0)"}};
    // Each field is added only when missing, with no default filled in.
    for (const auto &f : simple) {
        const QString field = QString::fromUtf16(f.field);
        if (!addIfMissing(m, field,
                          {QStringLiteral("alter table \"mtl.dbf\" add ") + field + u' ' + QString::fromUtf16(f.type)}))
            return false;
    }
    // Runs last, so the comp, accomp, stac_diag and Dreanim fields just added as char(6) are
    // widened to CHAR(7) at once, because they read the old width 6 from the list.
    return widenAll(m, codes);
}

// Raises the PATH of the Init.dbf record whose ID is "recno" to the query's maximum and never
// lowers it: with a maximum of 120, a PATH of "100" becomes "120" and "150" is kept. A null
// maximum changes nothing.
bool DatabaseUpgrade::reconcileCounter(const QString &maxQuery)
{
    QString error;
    const auto max = m_sql.scalar(m_dataDir, maxQuery, &error);
    if (!max)
        return fail(error);
    if (max->isNull())
        return true;
    // The scalar is read as a double and truncated to an integer.
    const qint64 maxId = qint64(max->toDouble());
    DbfTable init;
    if (const auto opened = init.open(pathIn({}, QStringLiteral("Init.dbf"))); !opened)
        return fail(opened.errorString());
    const int idField = init.fieldIndex(u"ID");
    const int pathField = init.fieldIndex(u"PATH");
    if (idField < 0 || pathField < 0)
        return fail(QStringLiteral("Init.dbf: нет полей ID и PATH"));
    // Record numbers start at 1; deleted records are skipped, and only the first "recno" record is
    // handled.
    for (qint64 recno = 1; recno <= init.recordCount(); ++recno) {
        auto record = init.readRecord(recno);
        if (!record)
            return fail(record.errorString());
        if (record.value().isDeleted() || record.value().value(idField).toString().trimmed() != u"recno")
            continue;
        // A PATH that is not a number reads as 0, so it gets replaced.
        if (maxId <= record.value().value(pathField).toString().trimmed().toLongLong())
            return true;
        if (const auto set = record.value().setValue(pathField, QString::number(maxId)); !set)
            return fail(set.errorString());
        if (const auto written = init.writeRecord(recno, record.value()); !written)
            return fail(written.errorString());
        if (const auto flushed = init.flush(); !flushed)
            return fail(flushed.errorString());
        return true;
    }
    return true;
}

// polisDir is the directory of polis.dbf, used for every path and statement here.
bool DatabaseUpgrade::upgradePolis(const QString &polisDir)
{
    const QString polis = QStringLiteral("polis.dbf");
    if (!addIfMissing(polis, QStringLiteral("MCOD"), {QStringLiteral("alter table \"polis.dbf\" add MCOD CHAR(6)")},
                      polisDir) ||
        !addIfMissing(polis, QStringLiteral("DATE_PRIK"),
                      {QStringLiteral("alter table \"polis.dbf\" add DATE_PRIK DATE")}, polisDir))
        return false;
    const QString table = pathIn(polisDir, polis);
    // Read after the field adds above, so each index is compared with the table's current
    // modification time.
    const QDateTime tableTime = QFileInfo(table).lastModified();
    const struct
    {
        const char16_t *file;
        const char16_t *key;
    } indexes[] = {{u"Polis.ntx", u"Seria+Number"}, {u"polis_fio.ntx", u"Family+Name+Father"}};
    for (const auto &index : indexes) {
        const QString file = QString::fromUtf16(index.file);
        // The directory and the name are joined with a separator even when the stored directory lacks
        // its trailing one, so a present index is not rebuilt at every start.
        const QString path = pathIn(polisDir, file);
        // An index is kept only when it exists and is not older than polis.dbf; an index written
        // before the table's last change is rebuilt.
        if (FileNames::exists(path) && QFileInfo(path).lastModified() >= tableTime)
            continue;
        // The current status is saved and restored after the build, so the rebuild message does
        // not replace the caller's text.
        const QString previous = m_lastStatus;
        status(QStringLiteral("Восстановление индекса ") + file.toLower() + QStringLiteral("..."));
        if (const auto built = xbase::Sost_clipper_index(path, table, QString::fromUtf16(index.key)); !built)
            return fail(built.errorString());
        status(previous);
    }
    return true;
}

// Only adds type_polis when it is missing; no index is checked here.
bool DatabaseUpgrade::addPolisType(const QString &polisDir)
{
    return addIfMissing(QStringLiteral("polis.dbf"), QStringLiteral("TYPE_POLIS"),
                        {QStringLiteral("alter table \"polis.dbf\" add type_polis NUMERIC(1,0)")}, polisDir);
}

} // namespace db
