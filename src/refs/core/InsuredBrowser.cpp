/*
 * Reads polis.dbf read-only with two NTX indexes beside it. The policy index sets the browsing
 * order, and every place returned is an NtxCursor on it. The name index serves only findName,
 * whose hit is turned back into a policy-order place by placeOf. Callers open the directory, get a
 * place from firstPlace, lastPlace, placeAt or a search, and then pull a screenful with rowsFrom,
 * which reads only the records it returns. Each failure goes through fail, which turns the xbase
 * error and the file involved into user text.
 */
#include "InsuredBrowser.h"

#include "PatientLookup.h"

#include <Codepage.h>
#include <FileNames.h>
#include <KeyExpression.h>
#include <XbaseErrorText.h>

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace refs {

namespace {

const QString kPolicyIndex = u"Polis.ntx"_s;
const QString kNameIndex = u"polis_fio.ntx"_s;

// A name part as the base keeps it: a capital, the rest small, blank-padded to its field's width.
QString namePart(const QString &typed, int width)
{
    const QString part = typed.trimmed();
    const QString written = part.left(1).toUpper() + part.mid(1).toLower();
    return written.leftJustified(width, u' ', true);
}

} // namespace

const QList<InsuredBrowser::Column> &InsuredBrowser::columns()
{
    // These are the fields read from each record and their grid titles; InsuredRow::values follows
    // this order.
    static const QList<Column> list = {{u"SERIA"_s, u"Серия"_s},    {u"NUMBER"_s, u"Номер"_s},
                                       {u"FAMILY"_s, u"Фамилия"_s}, {u"NAME"_s, u"Имя"_s},
                                       {u"FATHER"_s, u"Отчество"_s}, {u"SEX"_s, u"Пол"_s},
                                       {u"BIRTHDAY"_s, u"День рождения"_s}};
    return list;
}

InsuredBrowser::InsuredBrowser() = default;

InsuredBrowser::~InsuredBrowser() = default;

bool InsuredBrowser::fail(const xbase::XbaseError &error, const QString &file, QString *out) const
{
    *out = xbase::userErrorText(error, file);
    return false;
}

bool InsuredBrowser::open(const QString &directory, QString *error)
{
    // Earlier files are closed first so a failed open never leaves the previous base half
    // attached.
    close();
    // Slashes are made forward and a trailing one is added, so "C:\base" becomes "C:/base/" before
    // the file names are joined.
    QString dir = QDir::fromNativeSeparators(directory);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    const QString table = xbase::FileNames::resolve(xbase::FileNames::join(dir, u"polis.dbf"_s));
    if (const auto opened = m_table.open(table, xbase::DbfOpenMode::ReadOnly); !opened)
        return fail(opened.error(), table, error);
    // Both indexes must open. If either fails, everything is closed again, so isOpen (which asks
    // only the table) is false after a failed open.
    for (const auto &[index, name] : {std::pair{&m_policyIndex, kPolicyIndex}, std::pair{&m_nameIndex, kNameIndex}}) {
        const QString path = xbase::FileNames::resolve(xbase::FileNames::join(dir, name));
        if (const auto opened = index->open(path, true); !opened) {
            close();
            return fail(opened.error(), path, error);
        }
    }
    return true;
}

void InsuredBrowser::close()
{
    m_policyIndex.close();
    m_nameIndex.close();
    m_table.close();
}

qint64 InsuredBrowser::recordCount()
{
    if (!isOpen())
        return 0;
    (void)m_table.refresh();
    return m_table.recordCount();
}

std::optional<xbase::NtxCursor> InsuredBrowser::firstPlace(QString *error)
{
    xbase::NtxCursor place(m_policyIndex);
    if (const auto moved = place.first(); !moved) {
        fail(moved.error(), m_policyIndex.fileName(), error);
        return std::nullopt;
    }
    return place;
}

std::optional<xbase::NtxCursor> InsuredBrowser::lastPlace(QString *error)
{
    xbase::NtxCursor place(m_policyIndex);
    if (const auto moved = place.last(); !moved) {
        fail(moved.error(), m_policyIndex.fileName(), error);
        return std::nullopt;
    }
    return place;
}

std::optional<xbase::NtxCursor> InsuredBrowser::placeAt(double share, QString *error)
{
    xbase::NtxCursor place(m_policyIndex);
    if (const auto moved = place.toShare(share); !moved) {
        fail(moved.error(), m_policyIndex.fileName(), error);
        return std::nullopt;
    }
    return place;
}

std::optional<QList<InsuredRow>> InsuredBrowser::rowsFrom(const xbase::NtxCursor &place, int count, QString *error)
{
    QList<InsuredRow> rows;
    // An invalid place, such as the first place of an empty base, gives an empty list, not an
    // error.
    if (!place.isValid())
        return rows;
    // The walk is a copy, so the caller's place stays where it was.
    xbase::NtxCursor walk = place;
    for (int i = 0; i < count; ++i) {
        // The first row is the place itself, and each later one needs a skip of one entry. A skip
        // that moves zero entries means the end of the index, so fewer than count rows come back.
        if (i > 0) {
            const auto moved = walk.skip(1);
            if (!moved) {
                fail(moved.error(), m_policyIndex.fileName(), error);
                return std::nullopt;
            }
            if (moved.value() == 0)
                break;
        }
        const qint64 recno = walk.entry().recno;
        const auto record = m_table.readRecord(recno);
        if (!record) {
            fail(record.error(), m_table.fileName(), error);
            return std::nullopt;
        }
        InsuredRow row{recno, {}};
        for (const Column &column : columns())
            row.values.append(record.value().value(column.field).toString().trimmed());
        rows.append(row);
    }
    return rows;
}

QString InsuredBrowser::policyKey(const QString &seria, const QString &number) const
{
    const xbase::DbfField *seriaField = m_table.field(u"SERIA");
    // The series width is taken from the table's SERIA field, falling back to 6 when that field is
    // not found.
    return staycard::policyKey(seria, number, staycard::kPatientNumberWidth, seriaField ? seriaField->width : 6);
}

QString InsuredBrowser::nameKey(const QString &family, const QString &name, const QString &father)
{
    // Widths 30, 15 and 20 build the name-index key. For example, "петров", "ив" and "" give
    // "Петров" padded to 30, "Ив" padded to 15 and 20 blanks: 65 characters in all.
    return namePart(family, 30) + namePart(name, 15) + namePart(father, 20);
}

std::optional<xbase::NtxCursor> InsuredBrowser::seekIn(xbase::NtxFile &index, const QString &key, QString *error)
{
    xbase::NtxCursor place(index);
    // The key text is encoded into the base's code page before the seek.
    if (const auto found = place.seek(xbase::Codepage::encode(key)); !found) {
        fail(found.error(), index.fileName(), error);
        return std::nullopt;
    }
    return place;
}

// The record's policy key is rebuilt by evaluating the index's own key expression on the raw
// record. The seek then uses that key together with the record number, so among people with the
// same series and number it lands on this exact record.
std::optional<xbase::NtxCursor> InsuredBrowser::placeOf(qint64 recno, QString *error)
{
    const auto record = m_table.readRecord(recno);
    if (!record) {
        fail(record.error(), m_table.fileName(), error);
        return std::nullopt;
    }
    const auto expression = xbase::KeyExpression::parse(QString::fromLatin1(m_policyIndex.keyExpression()),
                                                         m_table.fields());
    if (!expression) {
        fail(expression.error(), m_policyIndex.fileName(), error);
        return std::nullopt;
    }
    const auto key = expression.value().evaluate(record.value().data());
    if (!key) {
        fail(key.error(), m_table.fileName(), error);
        return std::nullopt;
    }
    xbase::NtxCursor place(m_policyIndex);
    if (const auto found = place.seekEntry(key.value(), quint32(recno)); !found) {
        fail(found.error(), m_policyIndex.fileName(), error);
        return std::nullopt;
    }
    return place;
}

std::optional<xbase::NtxCursor> InsuredBrowser::findPolicy(const QString &seria, const QString &number,
                                                           QString *error)
{
    error->clear();
    // An empty number returns nullopt with the error cleared; callers tell this apart from a
    // failure by the empty error text.
    if (number.trimmed().isEmpty())
        return std::nullopt;
    return seekIn(m_policyIndex, policyKey(seria, number), error);
}

std::optional<xbase::NtxCursor> InsuredBrowser::findName(const QString &family, const QString &name,
                                                         const QString &father, QString *error)
{
    error->clear();
    const auto found = seekIn(m_nameIndex, nameKey(family, name, father), error);
    // A failed seek or an invalid cursor is passed through unchanged; only a valid hit is
    // translated into the policy order.
    if (!found || !found->isValid())
        return found;
    // The grid goes on in the policy order from the person found.
    return placeOf(found->entry().recno, error);
}

} // namespace refs
