/*
 * Pins down how DbfField maps definitions to kinds, encodes values into fixed-width stored bytes
 * and decodes them back, which definitions it refuses, and how DbfRecord reads and writes fields
 * by name. Each data-driven test fills rows in a _data slot and checks them one at a time in the
 * slot of the same name; DbfField travels through the test table as a registered metatype.
 */
#include "DbfField.h"
#include "DbfRecord.h"

#include <QDate>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace xbase;

// QTest columns of a custom type need the type registered with the meta-type system.
Q_DECLARE_METATYPE(xbase::DbfField)

class TestDbfField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds_data()
    {
        QTest::addColumn<DbfField>("field");
        QTest::addColumn<int>("kind");
        QTest::newRow("C 20") << DbfField::character(u"name"_s, 20) << int(DbfFieldKind::Character);
        // Numeric fields without decimals take their kind from the width; these rows put the
        // SmallInt/Integer boundary between 4 and 5 and the Integer/Float boundary between 9 and
        // 10.
        QTest::newRow("N 1") << DbfField::numeric(u"pol"_s, 1) << int(DbfFieldKind::SmallInt);
        QTest::newRow("N 4") << DbfField::numeric(u"obl"_s, 4) << int(DbfFieldKind::SmallInt);
        QTest::newRow("N 5") << DbfField::numeric(u"reanim"_s, 5) << int(DbfFieldKind::Integer);
        QTest::newRow("N 9") << DbfField::numeric(u"n9"_s, 9) << int(DbfFieldKind::Integer);
        QTest::newRow("N 10") << DbfField::numeric(u"id"_s, 10) << int(DbfFieldKind::Float);
        // Any decimals give Float, even for a width of three.
        QTest::newRow("N 3,1") << DbfField::numeric(u"k"_s, 3, 1) << int(DbfFieldKind::Float);
        QTest::newRow("D") << DbfField::date(u"dr"_s) << int(DbfFieldKind::Date);
        QTest::newRow("L") << DbfField::logical(u"f"_s) << int(DbfFieldKind::Logical);
    }

    void kinds()
    {
        QFETCH(DbfField, field);
        QFETCH(int, kind);
        QCOMPARE(int(field.kind()), kind);
        // Every one of these definitions must also pass validation.
        QVERIFY(field.validate().ok());
    }

    // What a value is stored as, or that it is refused (empty expectation) rather than cut.
    void encode_data()
    {
        QTest::addColumn<DbfField>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("stored");

        const DbfField c5 = DbfField::character(u"c"_s, 5);
        const DbfField n4 = DbfField::numeric(u"n"_s, 4);
        const DbfField n10 = DbfField::numeric(u"id"_s, 10);
        const DbfField n62 = DbfField::numeric(u"sum"_s, 6, 2);
        const DbfField d = DbfField::date(u"d"_s);
        const DbfField l = DbfField::logical(u"l"_s);

        QTest::newRow("C padded") << c5 << QVariant(u"ab"_s) << QByteArray("ab   ");
        QTest::newRow("C cyrillic cp866") << c5 << QVariant(u"Ёж"_s) << QByteArray("\xF0\xA6   ");
        // A value exactly as wide as the field is stored without padding.
        QTest::newRow("C exact width") << c5 << QVariant(u"abcde"_s) << QByteArray("abcde");
        // Trailing blanks are dropped before the width check, so eight characters whose last three
        // are blanks fit in five.
        QTest::newRow("C trailing blanks ignored") << c5 << QVariant(u"abcde   "_s) << QByteArray("abcde");
        // Too long is refused rather than cut; an empty QByteArray marks refusal in this table.
        QTest::newRow("C too long") << c5 << QVariant(u"abcdef"_s) << QByteArray();
        QTest::newRow("C not in cp866") << c5 << QVariant(u"€"_s) << QByteArray();
        // A null value is stored as all blanks, not refused.
        QTest::newRow("C null") << c5 << QVariant() << QByteArray("     ");
        QTest::newRow("N small") << n4 << QVariant(12) << QByteArray("  12");
        // "-123" fills all four places; -1234 below would need five and is refused.
        QTest::newRow("N negative") << n4 << QVariant(-123) << QByteArray("-123");
        QTest::newRow("N overflow") << n4 << QVariant(12345) << QByteArray();
        QTest::newRow("N negative overflow") << n4 << QVariant(-1234) << QByteArray();
        // Text is trimmed and read as a number before it is right-aligned.
        QTest::newRow("N text") << n4 << QVariant(u" 42 "_s) << QByteArray("  42");
        QTest::newRow("N text leading zeros") << n4 << QVariant(u"0042"_s) << QByteArray("  42");
        QTest::newRow("N not a number") << n4 << QVariant(u"12a"_s) << QByteArray();
        // Empty text counts as null and stores blanks.
        QTest::newRow("N empty text") << n4 << QVariant(u""_s) << QByteArray("    ");
        // A ten-digit ID fills the whole width of N 10.
        QTest::newRow("N 10 large id") << n10 << QVariant(qint64(9876543210)) << QByteArray("9876543210");
        // A whole double in a field without decimals is written with no fraction.
        QTest::newRow("N 10 from double") << n10 << QVariant(120.0) << QByteArray("       120");
        QTest::newRow("N 10 overflow") << n10 << QVariant(qint64(12345678901)) << QByteArray();
        // The value is rounded to the two decimals of N 6,2 and right-aligned in six places.
        QTest::newRow("N 6,2 rounds to decimals") << n62 << QVariant(3.14159) << QByteArray("  3.14");
        QTest::newRow("N 6,2 integer") << n62 << QVariant(7) << QByteArray("  7.00");
        // 1000.00 needs seven places, one more than the width.
        QTest::newRow("N 6,2 overflow") << n62 << QVariant(1000.0) << QByteArray();
        // -0.001 rounds to zero and is stored without a minus sign.
        QTest::newRow("N 6,2 tiny negative") << n62 << QVariant(-0.001) << QByteArray("  0.00");
        QTest::newRow("N infinite") << n62 << QVariant(qInf()) << QByteArray();
        QTest::newRow("D date") << d << QVariant(QDate(2010, 3, 31)) << QByteArray("20100331");
        // Text dates are read as dd.MM.yyyy and stored as yyyyMMdd.
        QTest::newRow("D short format text") << d << QVariant(u"01.02.1999"_s) << QByteArray("19990201");
        QTest::newRow("D no such date") << d << QVariant(u"31.02.2010"_s) << QByteArray();
        QTest::newRow("D null") << d << QVariant(QDate()) << QByteArray("        ");
        QTest::newRow("L true") << l << QVariant(true) << QByteArray("T");
        QTest::newRow("L false") << l << QVariant(false) << QByteArray("F");
        // Text such as "y" is taken for true; "maybe" below is refused.
        QTest::newRow("L text") << l << QVariant(u"y"_s) << QByteArray("T");
        QTest::newRow("L bad text") << l << QVariant(u"maybe"_s) << QByteArray();
    }

    void encode()
    {
        QFETCH(DbfField, field);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, stored);
        const XbaseResult<QByteArray> bytes = field.encode(value);
        // An empty expectation means refusal, which must carry BadValue and name the field.
        if (stored.isEmpty()) {
            QVERIFY(!bytes.ok());
            QCOMPARE(bytes.code(), XbaseErrorCode::BadValue);
            QVERIFY2(bytes.errorString().contains(field.name), qPrintable(bytes.errorString()));
        } else {
            QVERIFY2(bytes.ok(), qPrintable(bytes.errorString()));
            QCOMPARE(bytes.value(), stored);
        }
    }

    void decode_data()
    {
        QTest::addColumn<DbfField>("field");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QVariant>("value"); // invalid QVariant: a null of the field's type
        QTest::addColumn<bool>("valid");

        const DbfField c5 = DbfField::character(u"c"_s, 5);
        const DbfField n4 = DbfField::numeric(u"n"_s, 4);
        const DbfField n10 = DbfField::numeric(u"id"_s, 10);
        const DbfField d = DbfField::date(u"d"_s);
        const DbfField l = DbfField::logical(u"l"_s);
        // The trailing blank, NUL and blank are trimmed, and the remaining bytes are read as
        // cp866.
        QTest::newRow("C trimmed") << c5 << QByteArray("\x8F\xA5 \0 ", 5) << QVariant(u"Пе"_s) << true;
        // N 4 decodes to qint64 here, while N 10 on the row below decodes to double, matching
        // their kinds.
        QTest::newRow("N small int") << n4 << QByteArray("  -7") << QVariant(qint64(-7)) << true;
        QTest::newRow("N blank is null") << n4 << QByteArray("    ") << QVariant() << true;
        // A letter inside the number fails the checked decode, while the lenient decode yields a
        // typed null.
        QTest::newRow("N text") << n4 << QByteArray(" 1x2") << QVariant() << false;
        QTest::newRow("N 10 float") << n10 << QByteArray("       120") << QVariant(120.0) << true;
        QTest::newRow("D date") << d << QByteArray("20231231") << QVariant(QDate(2023, 12, 31)) << true;
        QTest::newRow("D blank is null") << d << QByteArray("        ") << QVariant() << true;
        // A date that does not exist is refused by decodeChecked and turned into a null by decode.
        QTest::newRow("D no such date") << d << QByteArray("20230230") << QVariant() << false;
        QTest::newRow("L Y") << l << QByteArray("Y") << QVariant(true) << true;
        QTest::newRow("L n") << l << QByteArray("n") << QVariant(false) << true;
        // An unknown logical byte is not an error; it reads as null.
        QTest::newRow("L unknown") << l << QByteArray("?") << QVariant() << true;
    }

    void decode()
    {
        QFETCH(DbfField, field);
        QFETCH(QByteArray, stored);
        QFETCH(QVariant, value);
        QFETCH(bool, valid);
        // decodeChecked reports whether the bytes are well formed; decode never reports failure
        // and is compared on its own below.
        const XbaseResult<QVariant> checked = field.decodeChecked(stored);
        QCOMPARE(checked.ok(), valid);
        const QVariant lenient = field.decode(stored);
        // For null expectations only the null state and the presence of a type are checked, not a
        // value.
        if (!value.isValid()) {
            QVERIFY(lenient.isNull());
            QVERIFY(lenient.metaType().isValid()); // typed: the SQL layer still knows the column type
        } else {
            QCOMPARE(lenient, value);
            // typeId is compared as well, since QVariants of different numeric types can compare
            // equal by value.
            QCOMPARE(lenient.typeId(), value.typeId());
        }
    }

    void invalidDefinitions_data()
    {
        QTest::addColumn<DbfField>("field");
        // An eleven-character name must be refused.
        QTest::newRow("long name") << DbfField::character(u"ABCDEFGHIJK"_s, 1);
        QTest::newRow("digit first") << DbfField::character(u"1A"_s, 1);
        QTest::newRow("C 0") << DbfField::character(u"A"_s, 0);
        QTest::newRow("N 21") << DbfField::numeric(u"A"_s, 21);
        // N 3,1 passes in kinds, but two decimals in a width of three are refused.
        QTest::newRow("N 3,2") << DbfField::numeric(u"A"_s, 3, 2);
        // Aggregate initialisation sets the type byte 'M' directly, bypassing the factories.
        QTest::newRow("type M") << DbfField{u"A"_s, 'M', 10, 0, false, 0};
    }

    void invalidDefinitions()
    {
        QFETCH(DbfField, field);
        QVERIFY(!field.validate().ok());
    }

    void recordAccessByName()
    {
        QList<DbfField> fields{DbfField::character(u"family"_s, 6), DbfField::numeric(u"pol"_s, 1)};
        // Byte 0 of a record is the deletion flag, so family takes bytes 1–6 and pol takes byte 7.
        fields[0].offset = 1;
        fields[1].offset = 7;
        DbfRecord record(fields);
        // A new record is all blanks: one flag byte plus 6 + 1 field bytes.
        QCOMPARE(record.data(), QByteArray(8, ' '));
        // Field names match in any case.
        QVERIFY(record.setValue(u"Family", u"Иванов"_s).ok());
        QVERIFY(record.setValue(u"POL", 2).ok());
        // 12 needs two places in an N 1 field.
        QVERIFY(!record.setValue(u"POL", 12).ok());
        QCOMPARE(record.value(u"pol"), QVariant(qint64(2))); // the refused value left the old one
        QCOMPARE(record.value(u"FAMILY").toString(), u"Иванов"_s);
        // An unknown field name is an error, not ignored.
        QVERIFY(!record.setValue(u"nosuch", 1).ok());
        record.setDeleted(true);
        QVERIFY(record.isDeleted());
        // setDeleted writes the asterisk into the flag byte.
        QCOMPARE(record.data()[0], '*');
    }
};

QTEST_GUILESS_MAIN(TestDbfField)
#include "TestDbfField.moc"
