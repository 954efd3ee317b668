/*
 * Compares the xbase Codepage tables for cp866 and cp1251 with Python's codecs byte by byte. It
 * also checks that decoding all 256 bytes and encoding them back gives the same bytes without
 * loss, spot-checks Cyrillic text, and checks how characters a codepage cannot hold are reported.
 * The Python comparison starts an interpreter for each data row and is skipped where none is
 * installed.
 */
#include "Codepage.h"
#include "XbaseTestSupport.h"

#include <QTest>

using namespace Qt::StringLiterals;
using xbase::Codepage;

class TestCodepage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesPythonCodecs_data()
    {
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("pythonName");
        QTest::newRow("cp866") << int(Codepage::Cp866) << u"cp866"_s;
        QTest::newRow("cp1251") << int(Codepage::Cp1251) << u"cp1251"_s;
    }

    // Every byte decodes to the character Python's codec gives (cp1251's unassigned 0x98 excepted).
    void matchesPythonCodecs()
    {
        QFETCH(int, codepage);
        QFETCH(QString, pythonName);
        if (!QFileInfo::exists(xbasetest::debianPython()))
            QSKIP("/usr/bin/python3 is not installed");
        const auto result = xbasetest::runPython(
            u"import sys\nfor b in range(256):\n    try: print(ord(bytes([b]).decode(sys.argv[1])))\n"
            u"    except UnicodeDecodeError: print(-1)\n"_s,
            {pythonName});
        QCOMPARE(result.exitCode, 0);
        // The script prints one decimal code point per byte, or -1 where Python cannot decode that
        // byte, so exactly 256 lines are expected.
        const QList<QByteArray> lines = result.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 256);
        for (int b = 0; b < 256; ++b) {
            const int expected = lines[b].toInt();
            if (expected < 0)
                continue;
            QCOMPARE(int(Codepage::toUnicode(uchar(b), Codepage::Id(codepage))), expected);
        }
    }

    void everyByteRoundTrips()
    {
        for (const Codepage::Id cp : {Codepage::Cp866, Codepage::Cp1251}) {
            QByteArray all;
            for (int b = 0; b < 256; ++b)
                all += char(b);
            // Starts false so that the check below proves encode set it.
            bool lossless = false;
            QCOMPARE(Codepage::encode(Codepage::decode(all, cp), cp, &lossless), all);
            QVERIFY(lossless);
        }
    }

    void cyrillicText()
    {
        const QString text = u"Ёлкин Щукарь-Юрьевич №5"_s;
        const QByteArray cp866 = Codepage::encode(text);
        // Every character here has a one-byte form, so the encoded length equals the character
        // count.
        QCOMPARE(cp866.size(), text.size());
        QCOMPARE(uchar(cp866[0]), uchar(0xF0)); // Ё
        QCOMPARE(uchar(cp866[1]), uchar(0xAB)); // л
        QCOMPARE(Codepage::decode(cp866), text);
        QCOMPARE(uchar(Codepage::encode(u"я"_s, Codepage::Cp1251)[0]), uchar(0xFF));
    }

    void unmappableCharactersAreReported()
    {
        // Starts true so that only encode can clear it; the euro sign has no cp866 byte and comes
        // out as '?'.
        bool lossless = true;
        QCOMPARE(Codepage::encode(u"a€b"_s, Codepage::Cp866, &lossless), QByteArray("a?b"));
        QVERIFY(!lossless);
        QVERIFY(!Codepage::canEncode(u"日本"_s));
        QVERIFY(Codepage::canEncode(u"€"_s, Codepage::Cp1251));
        QCOMPARE(Codepage::fromUnicode(u'€', Codepage::Cp866), -1);
    }
};

QTEST_GUILESS_MAIN(TestCodepage)
#include "TestCodepage.moc"
