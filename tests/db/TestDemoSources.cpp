/*
 * Checks the CSV files under data/demo that the demo generator turns into tables. readSource reads
 * one file: parseSpec reads the field specs on its first line, splitCsvLine splits each following
 * line, and checkValue tests each value against its spec. Every problem is added to Source::errors
 * and reading goes on. The test class runs this parser on small fixed texts and then on every CSV
 * found. It also checks that each expected table has a source, that keys used across files
 * resolve, and that the department flags agree with the profile table.
 */
#include "Codepage.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One column of a source: "NAME:TYPE:WIDTH[:DECIMALS]" as the demo generator reads it.
struct FieldSpec
{
    QString name;
    // One of C, N, D or L; parseSpec accepts nothing else.
    QChar type;
    int width = 0;
    // 0 when the spec gives no decimals.
    int decimals = 0;
};

// Result of readSource: fields in header order, rows as raw strings with one value per field, and
// every problem found. Lines that are malformed or hold the wrong number of values are left out of
// rows; rows with bad values are kept.
struct Source
{
    QList<FieldSpec> fields;
    QList<QStringList> rows;
    QStringList errors;

    // Matches names ignoring case and returns -1 when there is no such field.
    int column(const QString &name) const
    {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }
};

QString demoDir()
{
    // MEDAROK_SOURCE_DIR is fixed at build time, so the sources are read from the source tree.
    return QStringLiteral(MEDAROK_SOURCE_DIR "/data/demo");
}

// RFC 4180 without line breaks inside values: a quoted value may hold commas and doubled quotes.
bool splitCsvLine(const QString &line, QStringList &values)
{
    values.clear();
    QString value;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (quoted) {
            if (ch == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                value.append(u'"');
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                value.append(ch);
            }
        } else if (ch == u',') {
            values.append(value);
            value.clear();
            wasQuoted = false;
        } else if (ch == u'"' && value.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (wasQuoted) {
            return false; // text after a closing quote
        } else {
            value.append(ch);
        }
    }
    // The last value is appended after the loop, so an empty line gives one empty value; returning
    // !quoted rejects a line that ends inside quotes.
    values.append(value);
    return !quoted;
}

bool parseSpec(const QString &text, FieldSpec &spec)
{
    // Name: a capital letter and up to nine more capitals, digits or underscores, ten in all;
    // width up to three digits; decimals up to two.
    static const QRegularExpression pattern(u"^([A-Z][A-Z0-9_]{0,9}):([CNDL]):(\\d{1,3})(?::(\\d{1,2}))?$"_s);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    spec.name = match.captured(1);
    spec.type = match.captured(2).at(0);
    spec.width = match.captured(3).toInt();
    // captured(4) is empty when there are no decimals, and toInt turns that into 0.
    spec.decimals = match.captured(4).toInt();
    switch (spec.type.unicode()) {
    case u'C':
        return spec.width >= 1 && spec.width <= 254 && spec.decimals == 0;
    case u'N':
        // Decimals need room for the point and one digit before it: N:6:2 passes, while N:3:2
        // fails since 2 > 1.
        return spec.width >= 1 && spec.width <= 20 && (spec.decimals == 0 || spec.decimals <= spec.width - 2);
    case u'D':
        return spec.width == 8 && spec.decimals == 0;
    default:
        // Only L reaches here, because the pattern admits just four types.
        return spec.width == 1 && spec.decimals == 0;
    }
}

// Empty when the value can be stored in the field as it stands.
QString checkValue(const FieldSpec &spec, const QString &value)
{
    // An empty value passes for every type.
    if (value.isEmpty())
        return {};
    switch (spec.type.unicode()) {
    case u'C':
        if (!xbase::Codepage::canEncode(value, xbase::Codepage::Cp866))
            return u"not in code page 866"_s;
        // Length counts UTF-16 units, so four Cyrillic letters exceed C:3.
        if (value.size() > spec.width)
            return u"%1 characters, field holds %2"_s.arg(value.size()).arg(spec.width);
        return {};
    case u'N': {
        static const QRegularExpression number(u"^-?\\d+(?:\\.(\\d+))?$"_s);
        const auto match = number.match(value);
        if (!match.hasMatch())
            return u"not a number"_s;
        // captured(1) is the fraction: 1.25 has two digits, more than N:6:1 allows.
        if (match.captured(1).size() > spec.decimals)
            return u"more decimals than %1"_s.arg(spec.decimals);
        // Width is checked on the value formatted with the field's decimals. 1000 in N:3:0 gives
        // four characters and fails; 123.4 in N:6:2 becomes 123.40, six characters, and fits.
        if (QString::number(value.toDouble(), 'f', spec.decimals).size() > spec.width)
            return u"does not fit width %1"_s.arg(spec.width);
        return {};
    }
    case u'D':
        // Dates are written yyyy-mm-dd; 2023-02-29 fails because 2023 has no 29 February.
        return QDate::fromString(value, Qt::ISODate).isValid() ? QString() : u"not a date yyyy-mm-dd"_s;
    default:
        // A logical is exactly one of T, F, Y, N or ?; the size check rejects substrings such as
        // TF.
        return QStringLiteral("TFYN?").contains(value) && value.size() == 1 ? QString() : u"not a logical"_s;
    }
}

Source readSource(const QString &path)
{
    Source source;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        source.errors.append(file.errorString());
        return source;
    }
    const QByteArray bytes = file.readAll();
    // A byte order mark is reported, but reading goes on.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        source.errors.append(u"starts with a byte order mark"_s);
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 replaces invalid sequences with U+FFFD, so finding it marks the file as not UTF-8.
    if (text.contains(QChar::ReplacementCharacter))
        source.errors.append(u"not UTF-8"_s);
    QStringList lines = text.split(u'\n');
    // A final newline leaves one empty piece, which is dropped here. Any other empty line stays
    // and yields a single empty value.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        source.errors.append(u"empty"_s);
        return source;
    }

    QSet<QString> names;
    // A bad or repeated spec is reported but still appended, so value columns stay aligned with
    // the header.
    for (const QString &specText : lines.first().split(u',')) {
        FieldSpec spec;
        if (!parseSpec(specText, spec))
            source.errors.append(u"bad field spec \"%1\""_s.arg(specText));
        else if (names.contains(spec.name))
            source.errors.append(u"field %1 twice"_s.arg(spec.name));
        names.insert(spec.name);
        source.fields.append(spec);
    }
    for (qsizetype n = 1; n < lines.size(); ++n) {
        QStringList values;
        // A trailing carriage return marks a CRLF line, which is rejected as malformed.
        if (lines.at(n).endsWith(u'\r') || !splitCsvLine(lines.at(n), values)) {
            source.errors.append(u"line %1: malformed"_s.arg(n + 1));
            continue;
        }
        if (values.size() != source.fields.size()) {
            source.errors.append(
                u"line %1: %2 values for %3 fields"_s.arg(n + 1).arg(values.size()).arg(source.fields.size()));
            continue;
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QString problem = checkValue(source.fields.at(i), values.at(i));
            if (!problem.isEmpty())
                source.errors.append(
                    u"line %1, %2 \"%3\": %4"_s.arg(n + 1).arg(source.fields.at(i).name, values.at(i), problem));
        }
        // Rows whose values failed checkValue are still kept, so the reference tests see them.
        source.rows.append(values);
    }
    if (source.rows.isEmpty())
        source.errors.append(u"no rows"_s);
    return source;
}

// Returns one string per row, all empty when the field is missing, so the count matches the row
// count either way; read errors are not reported here.
QStringList columnValues(const QString &relativePath, const QString &field)
{
    const Source source = readSource(demoDir() + u'/' + relativePath);
    const int column = source.column(field);
    QStringList values;
    for (const QStringList &row : source.rows)
        values.append(column < 0 ? QString() : row.at(column));
    return values;
}

} // namespace

class TestDemoSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parserAndChecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // start of the first error, empty for a good source

        // The good row covers a quoted value holding a comma and doubled quotes, and a leap-day
        // date.
        QTest::newRow("good") << u"KOD:N:4:0,NAIM:C:10,D:D:8,F:L:1\n7,\"a, \"\"b\"\"\",2024-02-29,T\n"_s << QString();
        QTest::newRow("empty values") << u"KOD:N:4:0,NAIM:C:10\n,\n"_s << QString();
        QTest::newRow("decimals") << u"SUM:N:6:2\n123.45\n"_s << QString();
        QTest::newRow("number too wide") << u"KOD:N:3:0\n1000\n"_s << u"line 2, KOD"_s;
        QTest::newRow("too many decimals") << u"SUM:N:6:1\n1.25\n"_s << u"line 2, SUM"_s;
        QTest::newRow("text too long") << u"NAIM:C:3\nабвг\n"_s << u"line 2, NAIM"_s;
        QTest::newRow("not cp866") << u"NAIM:C:9\nĄ\n"_s << u"line 2, NAIM"_s;
        QTest::newRow("bad date") << u"D:D:8\n2023-02-29\n"_s << u"line 2, D"_s;
        QTest::newRow("value count") << u"A:C:1,B:C:1\nx\n"_s << u"line 2: 1 values"_s;
        QTest::newRow("open quote") << u"A:C:5\n\"abc\n"_s << u"line 2: malformed"_s;
        QTest::newRow("bad type") << u"A:X:5\nx\n"_s << u"bad field spec"_s;
        QTest::newRow("name too long") << u"ABCDEFGHIJK:C:5\nx\n"_s << u"bad field spec"_s;
        // D:D:10 is refused by parseSpec. The empty data line gives one empty value, which passes,
        // so the spec error is the first one.
        QTest::newRow("date width") << u"D:D:10\n\n"_s << u"bad field spec"_s;
        // A header with no rows yields only the no rows error.
        QTest::newRow("no rows") << u"A:C:5\n"_s << u"no rows"_s;
    }

    void parserAndChecks()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(u"t.csv"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        const Source source = readSource(file.fileName());
        // Only the first error is checked, and only as a prefix.
        if (error.isEmpty())
            QVERIFY2(source.errors.isEmpty(), qPrintable(source.errors.join(u"; "_s)));
        else
            QVERIFY2(!source.errors.isEmpty() && source.errors.first().startsWith(error),
                     qPrintable(source.errors.join(u"; "_s)));
    }

    void everySourceFits_data()
    {
        QTest::addColumn<QString>("path");
        bool found = false;
        // Collects every CSV below the demo directory, subdirectories included; rows are named by
        // relative path, such as names/streets.csv.
        QDirIterator it(demoDir(), {u"*.csv"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QDir(demoDir()).relativeFilePath(path);
            QTest::newRow(qPrintable(name)) << path;
            found = true;
        }
        if (!found) // fails below rather than running no case at all
            QTest::newRow("no sources") << demoDir();
    }

    void everySourceFits()
    {
        QFETCH(QString, path);
        const Source source = readSource(path);
        // At most the first ten errors are printed.
        QVERIFY2(source.errors.isEmpty(), qPrintable(source.errors.mid(0, 10).join(u"\n"_s)));
    }

    // Every table the program opens has its source, under the directory it is installed to.
    void everyTableHasASource_data()
    {
        QTest::addColumn<QString>("path");
        // One source per table, named after it; the name lists for generated persons under names/.
        const QString tables = u"MES reanim mo nozolog company terr lpu socium koiki Naprav holiday KATEGORY OTDEL "
                               u"nastr lst_koiki LST_OPER Anest compoper TRAVMA LST_DOC LST_BL consent lst_usl "
                               u"vr_spec f_street f_npunkt f_status f_oksm f_docs f_delegat F4000 Forms strings "
                               u"zapoln names/surnames names/male_names names/female_names names/male_patronymics "
                               u"names/female_patronymics names/streets names/localities names/districts"_s;
        QStringList sources;
        // Each name gets .csv appended; names with a slash point into a subdirectory of the demo
        // directory.
        for (const QString &table : tables.split(u' '))
            sources.append(table + u".csv"_s);
        for (const QString &source : sources)
            QTest::newRow(qPrintable(source)) << source;
    }

    void everyTableHasASource()
    {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(demoDir() + u'/' + path));
    }

    // Keys the program looks up must exist in the book they point to.
    void referencesResolve_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("key");

        QTest::newRow("department profiles") << u"nastr.csv"_s << u"ID_KOIKI"_s << u"lst_koiki.csv"_s << u"TIP"_s;
        QTest::newRow("profile departments") << u"nastr.csv"_s << u"ID_OTDEL"_s << u"OTDEL.csv"_s << u"TIP"_s;
        QTest::newRow("insurer territories") << u"company.csv"_s << u"TERR"_s << u"terr.csv"_s << u"KOD_T"_s;
        QTest::newRow("form rules") << u"zapoln.csv"_s << u"ID"_s << u"strings.csv"_s << u"ID"_s;
        QTest::newRow("organisation institutions") << u"mo.csv"_s << u"KOD_LPU"_s << u"lpu.csv"_s << u"KOD_LPU"_s;
        QTest::newRow("localities in districts")
            << u"names/localities.csv"_s << u"RAION"_s << u"names/districts.csv"_s << u"RAION"_s;
    }

    void referencesResolve()
    {
        QFETCH(QString, source);
        QFETCH(QString, field);
        QFETCH(QString, target);
        QFETCH(QString, key);

        // Keys are compared as exact strings, so 01 and 1 differ; empty source values are skipped.
        const QStringList keys = columnValues(target, key);
        const QSet<QString> known(keys.cbegin(), keys.cend());
        for (const QString &value : columnValues(source, field)) {
            if (!value.isEmpty())
                QVERIFY2(known.contains(value), qPrintable(u"%1 %2 \"%3\""_s.arg(source, field, value)));
        }
    }

    void demoDirectoryIsConsistent()
    {
        // A department's KO string flags exactly the profiles nastr gives it.
        const Source otdel = readSource(demoDir() + u"/OTDEL.csv"_s);
        const Source nastr = readSource(demoDir() + u"/nastr.csv"_s);
        QHash<QString, QSet<int>> profiles;
        for (const QStringList &row : nastr.rows)
            profiles[row.at(nastr.column(u"ID_OTDEL"_s))].insert(row.at(nastr.column(u"ID_KOIKI"_s)).toInt());
        for (const QStringList &row : otdel.rows) {
            const QString ko = row.at(otdel.column(u"KO"_s));
            QSet<int> flagged;
            // Position i of KO, counted from 1, flags profile i: KO 0101 flags profiles 2 and 4.
            for (qsizetype i = 0; i < ko.size(); ++i) {
                if (ko.at(i) == u'1')
                    flagged.insert(int(i + 1));
            }
            QCOMPARE(flagged, profiles.value(row.at(otdel.column(u"TIP"_s))));
            // DETECT is T exactly when at least one profile is flagged.
            QCOMPARE(row.at(otdel.column(u"DETECT"_s)) == u"T", !flagged.isEmpty());
        }

        // The home territory has its insurers and the "no insurance" row.
        const QStringList insurers = columnValues(u"company.csv"_s, u"SHCOMPANY"_s);
        for (const QString &code : {u"2778"_s, u"2779"_s, u"2989"_s})
            QVERIFY(insurers.contains(code));
        QVERIFY(columnValues(u"company.csv"_s, u"COMPANY"_s).contains(u"НЕ ЗАСТРАХОВАННОЕ НАСЕЛЕНИЕ"_s));
        QVERIFY(columnValues(u"terr.csv"_s, u"KOD_T"_s).contains(u"1137"_s));
        QCOMPARE(columnValues(u"names/districts.csv"_s, u"RAION"_s).size(), 26);
    }
};

QTEST_GUILESS_MAIN(TestDemoSources)
#include "TestDemoSources.moc"
