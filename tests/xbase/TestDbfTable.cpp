/*
 * These tests cover the DbfTable file format and its table operations, using a seven-field table
 * with three sample rows built by makeSampleTable. Some tests check the file byte by byte against
 * fixed offsets of the header, the field descriptors and the records. Others check that external
 * tools such as dbfread, ogrinfo and python dbf read these files, or write files this code can
 * read. The rest cover record edits, pack and zap, structure changes, block scans,
 * case-insensitive file names, headers that disagree with the file size, damaged files, and the
 * raw header helpers. Every test builds its tables in a temporary directory of its own.
 */
#include "Codepage.h"
#include "DbfRawFile.h"
#include "DbfTable.h"
#include "XbaseTestSupport.h"

#include <QDate>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace xbase;

namespace {

// The byte offsets in headerLayout and damagedValues depend on this exact order and these widths.
// Changing the list means changing those offsets too.
QList<DbfField> stayFields()
{
    return {DbfField::numeric(u"ID"_s, 10), DbfField::numeric(u"TIP_STAC"_s, 1),
            DbfField::character(u"FAMILY"_s, 20), DbfField::date(u"DR"_s),
            DbfField::numeric(u"SUMMA"_s, 8, 2), DbfField::logical(u"PRIZN"_s),
            DbfField::character(u"NAPR_DIAG"_s, 6)};
}

// Holds the plain values for one sample record, in the same order as stayFields.
struct Row
{
    qint64 id;
    int type;
    QString family;
    QDate born;
    double sum;
    // An invalid QVariant stands for a logical value left null. roundTripOfEveryType and the
    // dbfread test both expect it to read back as null.
    QVariant flag;
    QString diag;
};

// The three rows cover Cyrillic names in cp866, an empty date, zero and negative sums, true, false
// and null flags, and an empty diagnosis.
const QList<Row> &sampleRows()
{
    static const QList<Row> rows{
        {1, 1, u"Иванов"_s, QDate(1950, 1, 31), 12.5, true, u"A01.1"_s},
        {2, 2, u"Щукина-Ёлкина"_s, QDate(), 0.0, false, u"J18.0"_s},
        {3, 4, u"Smith"_s, QDate(2001, 12, 1), -3.25, QVariant(), u""_s},
    };
    return rows;
}

// Sets the fields by name and stops at the first value setValue refuses. Only the status of the
// append is returned, not its record number.
XbaseStatus appendRow(DbfTable &table, const Row &row)
{
    DbfRecord record = table.newRecord();
    for (const auto &[name, value] : {std::pair{u"ID"_s, QVariant(row.id)}, {u"TIP_STAC"_s, QVariant(row.type)},
                                      {u"FAMILY"_s, QVariant(row.family)}, {u"DR"_s, QVariant(row.born)},
                                      {u"SUMMA"_s, QVariant(row.sum)}, {u"PRIZN"_s, row.flag},
                                      {u"NAPR_DIAG"_s, QVariant(row.diag)}}) {
        if (XbaseStatus set = record.setValue(name, value); !set)
            return set;
    }
    XbaseResult<qint64> appended = table.appendRecord(record);
    return appended ? XbaseStatus() : XbaseStatus(appended.error());
}

// Returns an empty string on any failure, so callers can check the result with isEmpty. The table
// is opened exclusive while the rows are added.
QString makeSampleTable(const QString &dir, const QString &name = u"STACION.DBF"_s)
{
    const QString path = dir + u'/' + name;
    if (!DbfTable::create(path, stayFields()))
        return {};
    DbfTable table;
    if (!table.open(path, DbfOpenMode::Exclusive))
        return {};
    for (const Row &row : sampleRows()) {
        if (!appendRow(table, row))
            return {};
    }
    return path;
}

} // namespace

class TestDbfTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripOfEveryType()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        QVERIFY(!path.isEmpty());
        DbfTable table;
        QVERIFY(table.open(path, DbfOpenMode::ReadOnly).ok());
        QCOMPARE(table.recordCount(), 3);
        const QList<Row> &rows = sampleRows();
        for (int i = 0; i < rows.size(); ++i) {
            XbaseResult<DbfRecord> r = table.readRecord(i + 1);
            QVERIFY(r.ok());
            const DbfRecord &rec = r.value();
            // ID is numeric with a width of 10 and comes back as a double, while TIP_STAC comes
            // back as a qint64. Both checks compare the variant's type as well as its value.
            QCOMPARE(rec.value(u"ID"), QVariant(double(rows[i].id)));
            QCOMPARE(rec.value(u"TIP_STAC"), QVariant(qint64(rows[i].type)));
            QCOMPARE(rec.value(u"FAMILY").toString(), rows[i].family);
            QCOMPARE(rec.value(u"DR").toDate(), rows[i].born);
            QCOMPARE(rec.value(u"DR").isNull(), !rows[i].born.isValid());
            QCOMPARE(rec.value(u"SUMMA").toDouble(), rows[i].sum);
            // When the flag is null, this line compares the value with itself and always passes.
            // The isNull check on the next line covers that case instead.
            QCOMPARE(rec.value(u"PRIZN"), rows[i].flag.isValid() ? rows[i].flag : rec.value(u"PRIZN"));
            QCOMPARE(rec.value(u"PRIZN").isNull(), !rows[i].flag.isValid());
            QCOMPARE(rec.value(u"NAPR_DIAG").toString(), rows[i].diag);
        }
        // Both record 0 and the record past the last one are refused.
        QVERIFY(!table.readRecord(4).ok());
        QVERIFY(!table.readRecord(0).ok());
    }

    // The bytes other programs rely on: header fields, cp866 language driver, terminator and end marker.
    void headerLayout()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        const QByteArray bytes = xbasetest::readFile(path);
        const int fields = int(stayFields().size());
        // The header is 32 bytes, plus a 32-byte descriptor for each field, plus the terminator
        // byte: 32 + 7*32 + 1 = 257.
        const int headerLength = 32 + 32 * fields + 1;
        // A record is one flag byte followed by the field widths: 1 + 10 + 1 + 20 + 8 + 8 + 1 + 6
        // = 55.
        const int recordLength = 1 + 10 + 1 + 20 + 8 + 8 + 1 + 6;
        QCOMPARE(uchar(bytes[0]), uchar(0x03));
        // Offset 4 holds the record count as a little-endian 32-bit number.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), 3u);
        QCOMPARE(int(qFromLittleEndian<quint16>(bytes.constData() + 8)), headerLength);
        QCOMPARE(int(qFromLittleEndian<quint16>(bytes.constData() + 10)), recordLength);
        QCOMPARE(uchar(bytes[28]), uchar(0));
        QCOMPARE(uchar(bytes[29]), uchar(0x65));
        QCOMPARE(bytes[headerLength - 1], '\x0D');
        // The file is 257 + 3*55 + 1 = 423 bytes. The final byte is the end marker.
        QCOMPARE(bytes.size(), headerLength + 3 * recordLength + 1);
        QCOMPARE(bytes.back(), '\x1A');
        // The first field descriptor starts at offset 32, with the name padded with zero bytes.
        QCOMPARE(bytes.mid(32, 3), QByteArray("ID\0", 3));
        // The name survives in cp866 inside the record.
        QCOMPARE(bytes.mid(headerLength + 1 + 10 + 1, 6), Codepage::encode(u"Иванов"_s));
    }

    void readByPythonDbfread()
    {
        if (!xbasetest::pythonHasModule(u"dbfread"_s))
            QSKIP("python3-dbfread is not installed");
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        DbfTable table;
        QVERIFY(table.open(path).ok());
        // Record 2 is deleted so the script can check that dbfread lists it under deleted and not
        // among the records.
        QVERIFY(table.deleteRecord(2).ok());
        table.close();
        const auto result = xbasetest::runPython(
            u"import sys, dbfread\n"
            "t = dbfread.DBF(sys.argv[1], load=True)\n"
            "for r in t.records: print('%s|%s|%s|%s|%s|%s|%s' % (r['ID'], r['TIP_STAC'], r['FAMILY'], r['DR'], "
            "r['SUMMA'], r['PRIZN'], r['NAPR_DIAG']))\n"
            "for r in t.deleted: print('deleted', r['FAMILY'])\n"_s,
            {path});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QCOMPARE(QString::fromUtf8(result.out),
                 u"1|1|Иванов|1950-01-31|12.5|True|A01.1\n"
                 "3|4|Smith|2001-12-01|-3.25|None|\n"
                 "deleted Щукина-Ёлкина\n"_s);
    }

    void readByOgrinfo()
    {
        if (QStandardPaths::findExecutable(u"ogrinfo"_s).isEmpty())
            QSKIP("ogrinfo (gdal-bin) is not installed");
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        const auto result = xbasetest::runProcess(u"ogrinfo"_s, {u"-ro"_s, u"-al"_s, path});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const QString out = QString::fromUtf8(result.out);
        QVERIFY2(out.contains(u"Feature Count: 3"_s), qPrintable(out));
        QVERIFY2(out.contains(u"FAMILY (String) = Щукина-Ёлкина"_s), qPrintable(out));
        QVERIFY2(out.contains(u"DR (Date) = 1950/01/31"_s), qPrintable(out));
        QVERIFY2(out.contains(u"SUMMA (Real) = -3.25"_s), qPrintable(out));
    }

    void readsWhatPythonDbfWrites()
    {
        if (!xbasetest::pythonHasModule(u"dbf"_s))
            QSKIP("python3-dbf is not installed");
        QTemporaryDir dir;
        const QString path = dir.path() + u"/Polis.dbf"_s;
        const auto result = xbasetest::runPython(
            u"import sys, dbf, datetime\n"
            "t = dbf.Table(sys.argv[1], 'SERIA C(6); NUMBER C(16); FAMILY C(20); DR D; N N(4,0); S N(9,2); OK L',"
            " dbf_type='db3', codepage=0x65)\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append(('АБ', '123456', 'Пётр', datetime.date(1980, 2, 29), 42, 1234.5, True))\n"
            "t.append(('', '', '', None, None, None, None))\n"
            "t.close()\n"_s,
            {path});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        DbfTable table;
        // The file was written as Polis.dbf and is opened as POLIS.DBF. The open only succeeds
        // because file names are looked up without regard to case.
        QVERIFY(table.open(dir.path() + u"/POLIS.DBF"_s, DbfOpenMode::ReadOnly).ok());
        QCOMPARE(table.recordCount(), 2);
        XbaseResult<DbfRecord> first = table.readRecord(1);
        QVERIFY(first.ok());
        QCOMPARE(first.value().value(u"SERIA").toString(), u"АБ"_s);
        QCOMPARE(first.value().value(u"FAMILY").toString(), u"Пётр"_s);
        QCOMPARE(first.value().value(u"DR").toDate(), QDate(1980, 2, 29));
        QCOMPARE(first.value().value(u"N"), QVariant(qint64(42)));
        QCOMPARE(first.value().value(u"S").toDouble(), 1234.5);
        QCOMPARE(first.value().value(u"OK"), QVariant(true));
        XbaseResult<DbfRecord> second = table.readRecord(2);
        // The record was appended with None for every field. Its date and numeric fields read as
        // null, not as zero or a default.
        QVERIFY(second.value().value(u"DR").isNull());
        QVERIFY(second.value().value(u"N").isNull());
    }

    void overflowIsRefusedAndNothingWritten()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        const QByteArray before = xbasetest::readFile(path);
        DbfTable table;
        QVERIFY(table.open(path).ok());
        DbfRecord record = table.readRecord(1).value();
        // The new surname is longer than the 20-character FAMILY field, and 10 needs two digits
        // where TIP_STAC has one.
        const XbaseStatus tooLong = record.setValue(u"FAMILY", u"Очень-очень-длинная-фамилия"_s);
        QCOMPARE(tooLong.code(), XbaseErrorCode::BadValue);
        QCOMPARE(record.setValue(u"TIP_STAC", 10).code(), XbaseErrorCode::BadValue);
        // A refused setValue leaves the record as it was, so this write puts back the bytes the
        // record already had.
        QVERIFY(table.writeRecord(1, record).ok()); // the record still holds its old values
        table.close();
        // Comparing the whole file proves that neither refused value reached the disk.
        QCOMPARE(xbasetest::readFile(path), before);
    }

    void deleteRecallPackZap()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        DbfTable table;
        QVERIFY(table.open(path).ok());
        QVERIFY(table.deleteRecord(1).ok());
        QVERIFY(table.deleteRecord(3).ok());
        QVERIFY(table.recallRecord(3).ok());
        QCOMPARE(table.isDeleted(1).value(), true);
        QCOMPARE(table.isDeleted(3).value(), false);
        // Packing needs the table open exclusive. A shared open is refused before anything
        // changes.
        QCOMPARE(table.pack().code(), XbaseErrorCode::NeedExclusive);
        table.close();

        QVERIFY(table.open(path, DbfOpenMode::Exclusive).ok());
        QVERIFY(table.pack().ok());
        QCOMPARE(table.recordCount(), 2);
        // After the pack, the old records 2 and 3 become records 1 and 2. Record 3 is kept because
        // it was recalled.
        QCOMPARE(table.value(1, 0).value(), QVariant(2.0));
        QCOMPARE(table.value(2, 0).value(), QVariant(3.0));
        QVERIFY(table.zap().ok());
        QCOMPARE(table.recordCount(), 0);
        table.close();
        // After zap, only the 257-byte header and the end marker remain, 258 bytes in all.
        QCOMPARE(xbasetest::readFile(path).size(), 32 + 32 * stayFields().size() + 1 + 1);
        QVERIFY(table.open(path).ok());
        QCOMPARE(table.recordCount(), 0);
    }

    // Block reads must hand out the same records as reads one by one, across block boundaries and within
    // bounds; the deleted ones drop out whichever way they are looked for.
    void scanAgreesWithRecordReads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"STACION.DBF"_s);
        QVERIFY(DbfTable::create(path, stayFields()).ok());
        DbfTable table;
        QVERIFY(table.open(path, DbfOpenMode::Exclusive).ok());
        const int count = 6000; // about 350 kB: more than one block
        for (int i = 0; i < count; ++i) {
            Row row = sampleRows()[i % 3];
            row.id = i + 1;
            QVERIFY(appendRow(table, row).ok());
        }
        QList<qint64> expectedLive;
        for (qint64 recno = 1; recno <= count; ++recno) {
            // Records that are multiples of 7 are deleted, along with the very last record, so the
            // end of the table is also a deleted one.
            if (recno % 7 == 0 || recno == count)
                QVERIFY(table.deleteRecord(recno).ok());
            else
                expectedLive.append(recno);
        }

        qint64 next = 1;
        QVERIFY(table.scan([&](qint64 recno, QByteArrayView raw) {
                         // The first scan covers every record, deleted ones included, and each raw
                         // block must match the bytes read one record at a time. Returning false
                         // would stop the scan early, and the count check after it would fail.
                         if (recno != next++ || raw != table.readRecord(recno).value().data())
                             return false;
                         return true;
                     })
                    .ok());
        QCOMPARE(next, count + 1);

        QList<qint64> visited;
        QVERIFY(table.scan([&](qint64 recno, QByteArrayView) {
                         visited.append(recno);
                         // Returning false at 4005 stops this scan before its upper bound of 4500.
                         // The 16 records visited, 3990 to 4005, include the deleted 3997 and
                         // 4004, so scan does not skip deleted records.
                         return recno < 4005;
                     },
                     3990, 4500)
                    .ok());
        QCOMPARE(visited.first(), 3990);
        QCOMPARE(visited.last(), 4005);
        QCOMPARE(visited.size(), 16);

        QCOMPARE(table.liveRecords().value(), expectedLive);
        // A few numbers are read one by one, many in one pass; numbers outside the table drop out.
        const QList<qint64> few{0, 14, 15, count, count + 3};
        // 0 and 6003 are outside the table, 14 and 6000 are deleted, so only 15 is left.
        QCOMPARE(table.withoutDeleted(few).value(), QList<qint64>{15});
        QList<qint64> many;
        // The list runs from 6002 down to -1, so numbers outside the table at both ends must drop
        // out. The result keeps the order the numbers were given in, which is why the expected
        // list is reversed.
        for (qint64 recno = count + 2; recno >= -1; --recno)
            many.append(recno);
        QList<qint64> manyLive = expectedLive;
        std::reverse(manyLive.begin(), manyLive.end());
        QCOMPARE(table.withoutDeleted(many).value(), manyLive);
    }

    // Widening a C 6 field to C 7 keeps every value and makes it the last field.
    void changeFieldKeepsValuesAndMovesLast()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        DbfTable table;
        QVERIFY(table.open(path).ok());
        QCOMPARE(table.changeField(u"NAPR_DIAG", DbfField::character(u"NAPR_DIAG"_s, 7)).code(),
                 XbaseErrorCode::NeedExclusive);
        table.close();
        QVERIFY(table.open(path, DbfOpenMode::Exclusive).ok());
        QVERIFY(table.deleteRecord(2).ok());
        // The field name is matched without regard to case.
        QVERIFY(table.changeField(u"napr_diag", DbfField::character(u"NAPR_DIAG"_s, 7)).ok());
        QVERIFY(table.changeField(u"TIP_STAC", DbfField::numeric(u"TIP_STAC"_s, 3)).ok());
        // Each changed field moves to the end, so TIP_STAC, changed second, comes last and
        // NAPR_DIAG comes just before it.
        QCOMPARE(table.fields().last().name, u"TIP_STAC"_s);
        QCOMPARE(table.fields()[table.fieldCount() - 2].name, u"NAPR_DIAG"_s);
        QCOMPARE(table.fields()[table.fieldCount() - 2].width, 7);
        for (int i = 0; i < sampleRows().size(); ++i) {
            const DbfRecord rec = table.readRecord(i + 1).value();
            QCOMPARE(rec.value(u"NAPR_DIAG").toString(), sampleRows()[i].diag);
            QCOMPARE(rec.value(u"TIP_STAC").toInt(), sampleRows()[i].type);
            QCOMPARE(rec.value(u"FAMILY").toString(), sampleRows()[i].family);
            // The deleted mark on record 2 survives the rewrite that the structure change
            // performs.
            QCOMPARE(rec.isDeleted(), i == 1);
        }
        // Narrowing below a stored value fails and leaves the table as it was.
        const QByteArray before = xbasetest::readFile(path);
        // FAMILY values of six and more characters do not fit in width 5, so the change is refused
        // as a whole.
        QCOMPARE(table.changeField(u"FAMILY", DbfField::character(u"FAMILY"_s, 5)).code(), XbaseErrorCode::BadValue);
        QCOMPARE(xbasetest::readFile(path), before);
        QCOMPARE(table.field(u"FAMILY")->width, 20);
        table.close();
        // ShowDBFFile reads the field width straight from the closed file, confirming that the new
        // width was saved.
        QCOMPARE(ShowDBFFile(path, u"napr_diag"_s), 7);
        // Byte 29 must still hold the same value after the structure change rewrote the file.
        QCOMPARE(uchar(xbasetest::readFile(path)[29]), uchar(0x65));
    }

    void addAndDropField()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        DbfTable table;
        QVERIFY(table.open(path, DbfOpenMode::Exclusive).ok());
        // The name is given as "End" but stored as "END". Adding "END" afterwards is then refused
        // as a duplicate.
        QVERIFY(table.addField(DbfField::date(u"End"_s)).ok());
        QCOMPARE(table.addField(DbfField::date(u"END"_s)).code(), XbaseErrorCode::InvalidArgument);
        QCOMPARE(table.fields().last().name, u"END"_s);
        // A newly added date field reads as null in records that already existed.
        QVERIFY(table.readRecord(1).value().value(u"END").isNull());
        DbfRecord rec = table.readRecord(3).value();
        QVERIFY(rec.setValue(u"END", QDate(2020, 5, 6)).ok());
        QVERIFY(table.writeRecord(3, rec).ok());
        QVERIFY(table.dropField(u"FAMILY").ok());
        QCOMPARE(table.fieldIndex(u"FAMILY"), -1);
        // After FAMILY is dropped, the fields on both sides of it must still read correctly. This
        // shows that the record bytes were moved along with the descriptors.
        QCOMPARE(table.readRecord(3).value().value(u"END").toDate(), QDate(2020, 5, 6));
        QCOMPARE(table.readRecord(1).value().value(u"NAPR_DIAG").toString(), u"A01.1"_s);
        QCOMPARE(table.recordCount(), 3);
    }

    void copyStructure()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        DbfTable table;
        QVERIFY(table.open(path, DbfOpenMode::ReadOnly).ok());
        QVERIFY(table.copyStructure(dir.path() + u"/copy.dbf"_s).ok());
        // The second copy is refused because copy.dbf already exists, even though the name differs
        // in case.
        QVERIFY(!table.copyStructure(dir.path() + u"/COPY.DBF"_s).ok()); // exists already, whatever the case
        DbfTable copy;
        QVERIFY(copy.open(dir.path() + u"/copy.dbf"_s).ok());
        QCOMPARE(copy.recordCount(), 0);
        QCOMPARE(copy.fields(), table.fields());
    }

    // Names as stored directories write them: any case, backslashes, doubled separators.
    void fileNamesWithoutRegardToCase()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"Sprav"_s));
        const QString path = makeSampleTable(dir.path() + u"/Sprav"_s, u"Holiday.DBF"_s);
        QVERIFY(!path.isEmpty());
        // The backslashes, the doubled separator and the changed case must all still lead to the
        // file that makeSampleTable created.
        QString windowsStyle = dir.path() + u"\\SPRAV\\\\holiday.dbf"_s;
        DbfTable table;
        QVERIFY(table.open(windowsStyle).ok());
        QCOMPARE(QFileInfo(table.fileName()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        table.close();
        QVERIFY(FindFieldDBFFile(windowsStyle, u"family"_s));
        const XbaseStatus missing = table.open(dir.path() + u"/sprav/none.dbf"_s);
        // A missing file fails with NotFound, and the message names the file as it was asked for.
        QCOMPARE(missing.code(), XbaseErrorCode::NotFound);
        QVERIFY(missing.errorString().contains(u"none.dbf"_s));
    }

    // A header count the file cannot hold opens with what the file holds, with a warning, and exclusive use
    // mends the header; one an interrupted append left behind is mended by any writer's opening.
    void headerCountDisagreesWithFileSize_data()
    {
        QTest::addColumn<int>("headerCount");
        QTest::addColumn<int>("cutBytes");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("mendedAtOpen");
        // Header says 2 but the file holds 3 records: the opener mends the count to 3 with no
        // warning. Header says 9: only 3 fit, a warning is given, and the header is left alone.
        // Cutting 10 bytes removes the end marker and 9 bytes of record 3: (413 - 257) / 55 leaves
        // 2 whole records.
        QTest::newRow("count behind the records") << 2 << 0 << 3 << true;
        QTest::newRow("count beyond the file") << 9 << 0 << 3 << false;
        QTest::newRow("last record cut short") << 3 << 10 << 2 << false;
    }

    void headerCountDisagreesWithFileSize()
    {
        QFETCH(int, headerCount);
        QFETCH(int, cutBytes);
        QFETCH(int, expected);
        QFETCH(bool, mendedAtOpen);
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        QByteArray bytes = xbasetest::readFile(path);
        // The record count is patched at offset 4 before any bytes are cut.
        qToLittleEndian<quint32>(quint32(headerCount), bytes.data() + 4);
        bytes.chop(cutBytes);
        QVERIFY(xbasetest::writeFile(path, bytes));

        DbfTable table;
        QVERIFY(table.open(path).ok());
        QCOMPARE(table.recordCount(), expected);
        if (mendedAtOpen) {
            QVERIFY(table.warnings().isEmpty());
            QCOMPARE(qFromLittleEndian<quint32>(xbasetest::readFile(path).constData() + 4), quint32(expected));
        } else {
            QCOMPARE(table.warnings().size(), 1);
            QVERIFY(table.warnings().first().contains(u"STACION.DBF"_s));
        }
        // Appending writes after the records that are really there, not where the wrong header
        // count would put it. Record expected + 1 is therefore the new one.
        QVERIFY(appendRow(table, sampleRows().first()).ok());
        QCOMPARE(table.recordCount(), expected + 1);
        QCOMPARE(table.readRecord(expected + 1).value().value(u"FAMILY").toString(), u"Иванов"_s);
        table.close();
        QVERIFY(table.open(path, DbfOpenMode::Exclusive).ok());
        QVERIFY(table.warnings().isEmpty());
        // An exclusive open writes the true count into the header, and it then matches the records
        // including the one just appended.
        QCOMPARE(qFromLittleEndian<quint32>(xbasetest::readFile(path).constData() + 4), quint32(expected + 1));
    }

    // Damaged files are refused with the file's name and what is wrong.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("patch"); // "offset:hex bytes" or "truncate:N"
        QTest::addColumn<QString>("message");
        QTest::newRow("truncated header") << QByteArray("truncate:20") << u"truncated"_s;
        // 0x01ff puts the header at 511 bytes, more than the 423-byte file. 0x0041 gives 65 bytes,
        // room for only one of the seven descriptors. Offset 43 is the type byte of the first
        // descriptor.
        QTest::newRow("header length too long") << QByteArray("8:ff01") << u"truncated"_s;
        QTest::newRow("header length cuts descriptors") << QByteArray("8:4100") << u"does not fit"_s;
        QTest::newRow("record length") << QByteArray("10:0500") << u"record length"_s;
        QTest::newRow("unknown field type") << QByteArray("43:51") << u"unknown type"_s;
    }

    void badFiles()
    {
        QFETCH(QByteArray, patch);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        QByteArray bytes = xbasetest::readFile(path);
        const QList<QByteArray> parts = patch.split(':');
        if (parts[0] == "truncate") {
            bytes.truncate(parts[1].toInt());
        } else {
            const QByteArray value = QByteArray::fromHex(parts[1]);
            // The patch replaces exactly as many bytes as the hex string decodes to, so the file
            // length stays the same.
            bytes.replace(parts[0].toInt(), value.size(), value);
        }
        QVERIFY(xbasetest::writeFile(path, bytes));
        DbfTable table;
        const XbaseStatus opened = table.open(path);
        QVERIFY(!opened.ok());
        QCOMPARE(opened.code(), XbaseErrorCode::BadFile);
        QVERIFY2(opened.errorString().contains(u"STACION.DBF"_s), qPrintable(opened.errorString()));
        QVERIFY2(opened.errorString().contains(message), qPrintable(opened.errorString()));
        // A failed open leaves the table closed.
        QVERIFY(!table.isOpen());
    }

    // Text in an N field or a date that does not exist reads as null and is reported by the checked read.
    void damagedValues()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        QByteArray bytes = xbasetest::readFile(path);
        const int headerLength = 32 + 32 * int(stayFields().size()) + 1;
        // The first replacement puts text into record 1's ID field, and the second puts a date
        // that does not exist into its DR field. Both offsets count from the record's flag byte.
        bytes.replace(headerLength + 1, 10, "   12x4567");
        bytes.replace(headerLength + 1 + 10 + 1 + 20, 8, "20230230");
        QVERIFY(xbasetest::writeFile(path, bytes));
        DbfTable table;
        QVERIFY(table.open(path).ok());
        const DbfRecord rec = table.readRecord(1).value();
        // value() gives null for the bad number, while checkedValue reports it as BadValue and
        // names the field.
        QVERIFY(rec.value(0).isNull());
        QCOMPARE(rec.checkedValue(0).code(), XbaseErrorCode::BadValue);
        QVERIFY(rec.checkedValue(0).errorString().contains(u"ID"_s));
        QCOMPARE(rec.checkedValue(3).code(), XbaseErrorCode::BadValue);
        QVERIFY(rec.checkedValue(3).errorString().contains(u"20230230"_s));
    }

    void readOnlyFile()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        // If the file can still be written after losing its write permissions, the read-only case
        // cannot be tested, so the test is skipped.
        if (QFileInfo(path).isWritable())
            QSKIP("running with rights that ignore file permissions");
        DbfTable table;
        // An exclusive open needs write access and is refused. A shared open still works for
        // reading.
        QCOMPARE(table.open(path, DbfOpenMode::Exclusive).code(), XbaseErrorCode::ReadOnly);
        QVERIFY(table.open(path).ok());
        QCOMPARE(table.recordCount(), 3);
        const XbaseResult<qint64> appended = table.appendRecord(table.newRecord());
        QCOMPARE(appended.code(), XbaseErrorCode::ReadOnly);
        QVERIFY(appended.errorString().contains(u"STACION.DBF"_s));
    }

    void rawHeaderHelpers()
    {
        QTemporaryDir dir;
        const QString path = makeSampleTable(dir.path());
        XbaseResult<QByteArray> header = ReadDBFHeader(path);
        QVERIFY(header.ok());
        // ReadDBFHeader returns exactly the first 32 bytes of the file.
        QCOMPARE(header.value(), xbasetest::readFile(path).left(32));
        // Field lookup ignores surrounding spaces and case, but a name that only begins a field
        // name, such as FAMIL, does not match.
        QVERIFY(FindFieldDBFFile(path, u" family "_s));
        QVERIFY(!FindFieldDBFFile(path, u"FAMIL"_s));
        QCOMPARE(ShowDBFFile(path, u"Family"_s), 20);
        // ShowDBFFile gives 0 for an unknown field, and also for a missing file.
        QCOMPARE(ShowDBFFile(path, u"nosuch"_s), 0);
        QCOMPARE(ShowDBFFile(dir.path() + u"/missing.dbf"_s, u"ID"_s), 0);
        QVERIFY(!ReadDBFHeader(dir.path() + u"/missing.dbf"_s).ok());

        // Index flags set by hand are cleared, the rest of the header is left alone.
        QByteArray bytes = xbasetest::readFile(path);
        bytes[28] = 1;
        // Offset 32 + 31 is the last byte of the first field descriptor, and 32 + 2*32 + 31 is the
        // last byte of the third.
        bytes[32 + 31] = 1;
        bytes[32 + 2 * 32 + 31] = 1;
        QVERIFY(xbasetest::writeFile(path, bytes));
        QVERIFY(DeleteIndexDBFFile(path).ok());
        const QByteArray cleared = xbasetest::readFile(path);
        QCOMPARE(cleared[28], '\0');
        QCOMPARE(cleared[32 + 31], '\0');
        QCOMPARE(cleared[32 + 2 * 32 + 31], '\0');
        bytes[28] = 0;
        bytes[32 + 31] = 0;
        bytes[32 + 2 * 32 + 31] = 0;
        // Once the three bytes set by hand are put back to zero, the cleared file must equal the
        // rest of the original byte for byte.
        QCOMPARE(cleared, bytes);
    }
};

QTEST_GUILESS_MAIN(TestDbfTable)
#include "TestDbfTable.moc"
