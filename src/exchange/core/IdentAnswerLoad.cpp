/*
 * Loads the fund's identification answer, a dbf file, into the stays. run() points the module's
 * statements at the data directory, checks that the code in the file name matches the
 * institution's PATH, and reads and type-checks every live record into m_rows before writing
 * anything. It then writes the rows in file order. For each row, write() picks the stamp, builds
 * the patient or representative update, and for a representative also runs the parents statement.
 * m_message carries the window's text for every outcome; fail() sets it and returns false, so a
 * step can end with `return fail(...)`.
 */
#include "IdentAnswerLoad.h"

#include "IdentificationStamp.h"
#include "Query.h"
#include "TDM.h"
#include "Table.h"

#include <DbfTable.h>
#include <SqlDatabase.h>
#include <XbaseErrorText.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace exchange {

namespace {

// The fields the load reads, and whether each is a number.
struct AnswerField
{
    const char16_t *name;
    bool numeric;
};
// readAnswer requires each of these fields with the matching kind: a numeric one must be of type N
// or F, and a text one must be of type C, so a numeric field typed C or a text field typed D is
// refused.
constexpr AnswerField kAnswerFields[] = {{u"ID", true},       {u"POLIS", false},  {u"POL_OBL", false},
                                         {u"SERIA", false},   {u"NUMBER", false}, {u"VPOLIS", true},
                                         {u"PREDSTAV", true}, {u"MCOD", false},   {u"HASH", false}};

// Every text value of the answer is trimmed, so blank padding neither reaches the statements nor
// counts as a given policy.
QString text(const QVariant &value)
{
    return value.toString().trimmed();
}

} // namespace

IdentAnswerLoad::IdentAnswerLoad(db::TDM &dm, QString dataDir) : m_dm(dm), m_dataDir(std::move(dataDir)) {}

std::optional<int> IdentAnswerLoad::institutionInFileName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    // Without "_" the search gives -1, so the code is read from the name's start.
    const QString code = name.mid(name.indexOf(u'_') + 1, 3);
    bool ok = false;
    // For example, "ans_042.dbf" gives "042", which is 42; "ans_7.dbf" gives "7.d", which does not
    // parse, so the file names no institution.
    const int number = code.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// Without a policy number, only the stamp is written. With one, the keep-insurer code "1024"
// leaves POLIS as stored while the other policy fields are set. write() joins the lines with
// newlines, so each fragment's own spaces and commas shape the statement.
QStringList IdentAnswerLoad::patientStatement(const IdentAnswerRow &row)
{
    QStringList lines{u"update stacion.dbf"_s};
    if (!row.insurerGiven())
        return lines << u" set "_s << u"hash=:hash"_s << u"where id=:id"_s;
    lines << u" set pol_obl=:pol_obl,"_s;
    if (!row.keepsInsurer())
        lines << u"polis=:polis,"_s;
    return lines << u"seria=:seria,"_s << u"number=:number,"_s << u"mcod=:mcod,"_s << u"hash=:hash,"_s
                 << u"vpolis=:vpolis  "_s << u"where id=:id"_s;
}

// This has the same shape as the patient statement but omits SERIA and NUMBER, which write() sends
// to the parents statement instead.
QStringList IdentAnswerLoad::representativeStatement(const IdentAnswerRow &row)
{
    QStringList lines{u"update stacion.dbf "_s};
    if (!row.insurerGiven())
        return lines << u" set "_s << u"hash=:hash"_s << u"where id=:id"_s;
    lines << u" set pol_obl=:pol_obl,"_s;
    if (!row.keepsInsurer())
        lines << u"polis=:polis,"_s;
    return lines << u"vpolis=:vpolis,"_s << u"mcod=:mcod,"_s << u"hash=:hash"_s << u"where id=:id"_s;
}

QString IdentAnswerLoad::doneText(qint64 rows)
{
    return u"Успешно обновлено "_s + QString::number(rows) + u" записей"_s;
}

bool IdentAnswerLoad::fail(const QString &text)
{
    m_message = text;
    return false;
}

IdentAnswerLoad::Outcome IdentAnswerLoad::run(const QString &answerPath, int hospitalType)
{
    // These are cleared so that a second run on the same object starts without the rows or message
    // of the last one.
    m_message.clear();
    m_rows.clear();
    // All four statements are pointed at this data directory before any of them is opened or run.
    for (dataset::Query *q : {m_dm.identLpu(), m_dm.upStac(), m_dm.upStac2(), m_dm.upPar()})
        q->setDatabaseName(m_dataDir);
    bool failed = false;
    // `failed` separates a statement that could not open (Failed, with its error as the message)
    // from a file that names another institution (ForeignFile).
    if (!belongsToInstitution(answerPath, &failed)) {
        if (failed)
            return Outcome::Failed;
        m_message = u"Файл ответов не принадлежит текущему ЛПУ!"_s;
        return Outcome::ForeignFile;
    }
    // The whole file is read before anything is written, so a file that cannot be read changes nothing.
    if (!readAnswer(answerPath))
        return Outcome::Failed;
    // An answer with no live record, whether none exist or all are deleted, ends here with nothing
    // written.
    if (m_rows.isEmpty()) {
        m_dm.OUTF()->close();
        m_message = u"Файл ответов пуст"_s;
        return Outcome::EmptyFile;
    }
    for (const IdentAnswerRow &row : std::as_const(m_rows)) {
        if (!write(row, hospitalType))
            return Outcome::Failed;
    }
    // The count is of the rows read; for example, 3 live records give "Успешно обновлено 3
    // записей".
    m_message = doneText(m_rows.size());
    return Outcome::Done;
}

bool IdentAnswerLoad::belongsToInstitution(const QString &answerPath, bool *failed)
{
    dataset::Query *lpu = m_dm.identLpu();
    lpu->close();
    if (!lpu->open()) {
        *failed = true;
        return fail(lpu->errorString());
    }
    if (lpu->isEmpty()) {
        lpu->close();
        return true; // an installation without its institution code checks nothing
    }
    bool ok = false;
    // The institution's own code is the first row's PATH, trimmed and read as a whole number. For
    // example, PATH " 42" matches "ans_042.dbf".
    const int own = lpu->field(u"PATH"_s).asString().trimmed().toInt(&ok);
    lpu->close();
    const std::optional<int> named = institutionInFileName(answerPath);
    // A PATH that is not a number refuses every file, as a foreign file rather than a failure.
    return ok && named && *named == own;
}

bool IdentAnswerLoad::readAnswer(const QString &answerPath)
{
    // The module's OUTF table is pointed at the answer's own folder and file name and opened
    // read-only; on success it stays open after this method returns.
    dataset::Table *outf = m_dm.OUTF();
    outf->close();
    const QFileInfo file(answerPath);
    outf->setDatabaseName(file.absolutePath());
    outf->setTableName(file.fileName());
    outf->setReadOnly(true);
    if (!outf->open())
        return fail(outf->errorString());
    const xbase::DbfTable &table = outf->dbfTable();
    for (const AnswerField &wanted : kAnswerFields) {
        const QString name = QString::fromUtf16(wanted.name);
        const xbase::DbfField *field = table.field(name);
        if (!field) {
            outf->close();
            return fail(u"В файле ответов %1 нет поля %2"_s.arg(QDir::toNativeSeparators(answerPath), name));
        }
        const bool numeric = field->type == 'N' || field->type == 'F';
        // A field fails when its numeric kind differs from the expected one, or when it is not
        // numeric and also not C, for example a date.
        if (numeric != wanted.numeric || (!numeric && field->type != 'C')) {
            outf->close();
            return fail(
                u"Поле %1 файла ответов %2 имеет неверный тип"_s.arg(name, QDir::toNativeSeparators(answerPath)));
        }
    }
    const auto index = [&](const char16_t *name) { return table.fieldIndex(QStringView(name)); };
    const int id = index(u"ID"), polis = index(u"POLIS"), polObl = index(u"POL_OBL"), seria = index(u"SERIA"),
              number = index(u"NUMBER"), vpolis = index(u"VPOLIS"), predstav = index(u"PREDSTAV"),
              mcod = index(u"MCOD"), hash = index(u"HASH");
    // Record numbers start at 1 and run to the header's count.
    for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
        const auto record = table.readRecord(recno);
        if (!record)
            return fail(xbase::userErrorText(record.error(), answerPath));
        // Deleted records are skipped and not counted.
        if (record.value().isDeleted())
            continue;
        const xbase::DbfRecord &r = record.value();
        QVariantList values;
        // Only the three numeric fields go through checkedValue, so a value that does not read
        // stops the load with its record number and field name; text fields are read without that
        // check.
        for (const int field : {id, vpolis, predstav}) {
            const auto value = r.checkedValue(field);
            if (!value)
                return fail(u"Файл ответов %1, запись %2, поле %3: %4"_s.arg(QDir::toNativeSeparators(answerPath))
                                .arg(recno)
                                .arg(r.fields().at(field).name, value.errorString()));
            values.append(value.value());
        }
        IdentAnswerRow row;
        // Numbers arrive as doubles and are truncated, so an ID of 15.0 becomes 15.
        row.id = qint64(values.at(0).toDouble());
        // A null VPOLIS stays null, so the statement binds a null rather than 0.
        row.vpolis = values.at(1).isNull() ? QVariant() : QVariant(int(values.at(1).toDouble()));
        row.predstav = int(values.at(2).toDouble());
        row.polis = text(r.value(polis));
        row.polObl = text(r.value(polObl));
        row.seria = text(r.value(seria));
        row.number = text(r.value(number));
        row.mcod = text(r.value(mcod));
        row.hash = text(r.value(hash));
        m_rows.append(row);
    }
    return true;
}

std::optional<QString> IdentAnswerLoad::stampFor(const IdentAnswerRow &row, int hospitalType)
{
    const QString id = QString::number(row.id);
    // The fund's HASH is kept unless the row keeps its insurer and that HASH equals the stamp over
    // ID, MCOD and "1024" itself; only then is it recomputed with the stay's stored POLIS.
    if (!row.keepsInsurer() || row.hash != db::identificationStamp(id, row.mcod, row.polis))
        return row.hash;
    // The stay keeps its insurer, so the stamp the export checks is the one over that insurer; only the stays the
    // program shows are looked at.
    localsql::SqlDatabase sql(m_dataDir);
    const localsql::SqlResult stay = sql.exec(u"select polis from stacion.dbf where id=:id and tip_stac=:tip"_s,
                                              {{u"id"_s, row.id}, {u"tip"_s, hospitalType}});
    if (!stay.ok()) {
        fail(stay.errorString());
        // The message is set here; the empty result makes write() return false.
        return std::nullopt;
    }
    // When no stay of the shown type has this ID, the fund's HASH is written unchanged.
    if (stay.rows.isEmpty())
        return row.hash;
    return db::identificationStamp(id, row.mcod, stay.rows.first().value(0).toString());
}

bool IdentAnswerLoad::write(const IdentAnswerRow &row, int hospitalType)
{
    const std::optional<QString> stamp = stampFor(row, hospitalType);
    if (!stamp)
        return false;
    const bool representative = row.representativePolicy();
    // The SQL is set anew for each row because its lines depend on whether a policy is given and
    // whether the insurer is kept.
    dataset::Query *stays = representative ? m_dm.upStac2() : m_dm.upStac();
    stays->setSql((representative ? representativeStatement(row) : patientStatement(row)).join(u'\n'));
    // The previous row's bindings are dropped because the set of named parameters changes from row
    // to row.
    stays->clearParams();
    stays->setParam(u"id"_s, row.id);
    stays->setParam(u"hash"_s, *stamp);
    // The bindings mirror the statement's lines: POLIS only when the insurer is not kept, SERIA
    // and NUMBER only for a patient's own policy.
    if (row.insurerGiven()) {
        if (!row.keepsInsurer())
            stays->setParam(u"polis"_s, row.polis);
        stays->setParam(u"pol_obl"_s, row.polObl);
        stays->setParam(u"vpolis"_s, row.vpolis);
        stays->setParam(u"mcod"_s, row.mcod);
        if (!representative) {
            stays->setParam(u"seria"_s, row.seria);
            stays->setParam(u"number"_s, row.number);
        }
    }
    if (!stays->execSql())
        return fail(stays->errorString());
    if (!representative)
        return true;
    // The parents statement is the module's own, bound with the row's ID, SERIA and NUMBER; this
    // happens even when the answer gives no policy number.
    dataset::Query *parents = m_dm.upPar();
    parents->setParam(u"id"_s, row.id);
    parents->setParam(u"seria"_s, row.seria);
    parents->setParam(u"number"_s, row.number);
    return parents->execSql() || fail(parents->errorString());
}

} // namespace exchange
