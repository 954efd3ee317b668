/*
 * Tests KeyboardLayout with QTest data rows. fromCode turns a layout code into a layout. map
 * retypes text as if its keys had been pressed under the other layout, both as a whole string and
 * one character at a time. Layouts travel through the data columns as int and are cast back before
 * each call. A last test walks a span of code points and checks that the Russian and English
 * mappings undo each other.
 */
#include "KeyboardLayout.h"

#include <QTest>

using namespace Qt::StringLiterals;
using platform::KeyboardLayout;

class TestKeyboardLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("layout");

        QTest::newRow("RU") << u"RU"_s << int(KeyboardLayout::Russian);
        QTest::newRow("ru") << u"ru"_s << int(KeyboardLayout::Russian);
        QTest::newRow("En") << u"En"_s << int(KeyboardLayout::English);
        // A null string gives None rather than matching either code.
        QTest::newRow("empty") << QString() << int(KeyboardLayout::None);
        QTest::newRow("other language") << u"DE"_s << int(KeyboardLayout::None);
        // Only the two-letter code itself matches, so a longer code gives None.
        QTest::newRow("longer") << u"RUS"_s << int(KeyboardLayout::None);
        // Blanks are not trimmed, so a leading space is enough to give None.
        QTest::newRow("blank around") << u" EN"_s << int(KeyboardLayout::None);
    }

    void fromCode()
    {
        QFETCH(QString, code);
        QFETCH(int, layout);

        QCOMPARE(int(KeyboardLayout::fromCode(code)), layout);
    }

    void map_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");

        const int ru = KeyboardLayout::Russian;
        const int en = KeyboardLayout::English;
        const int none = KeyboardLayout::None;
        QTest::newRow("letters to Russian") << ru << u"qwertyuiop"_s << u"йцукенгшщз"_s;
        QTest::newRow("punctuation keys to Russian") << ru << u"[];',.`"_s << u"хъжэбюё"_s;
        // Shifted keys give the capital letters on the same keys, so the case follows the Shift
        // state.
        QTest::newRow("shifted keys to Russian") << ru << u"ZXCV{}:\"<>~"_s << u"ЯЧСМХЪЖЭБЮЁ"_s;
        QTest::newRow("a name typed on Latin") << ru << u"Ctvtyjd Gtnh"_s << u"Семенов Петр"_s;
        QTest::newRow("Russian already") << ru << u"Иванов"_s << u"Иванов"_s;
        // Characters with no letter on the other layout, such as digits, the blank and these
        // signs, pass through as typed.
        QTest::newRow("digits and other signs stay") << ru << u"12 -/=?"_s << u"12 -/=?"_s;
        // English undoes the Russian mapping: capital О becomes J and ю becomes the dot, so a code
        // typed on the Russian layout comes out readable.
        QTest::newRow("code typed on Russian") << en << u"О45ю0"_s << u"J45.0"_s;
        QTest::newRow("all Russian keys to Latin")
            << en << u"йцукенгшщзхъфывапролджэячсмитьбюё"_s << u"qwertyuiop[]asdfghjkl;'zxcvbnm,.`"_s;
        QTest::newRow("Latin already") << en << u"K35.8"_s << u"K35.8"_s;
        // None leaves text alone in either script.
        QTest::newRow("nothing asked, Latin") << none << u"qwe"_s << u"qwe"_s;
        QTest::newRow("nothing asked, Russian") << none << u"йцу"_s << u"йцу"_s;
    }

    void map()
    {
        QFETCH(int, layout);
        QFETCH(QString, typed);
        QFETCH(QString, result);

        const auto wanted = KeyboardLayout::Layout(layout);
        QCOMPARE(KeyboardLayout::map(wanted, typed), result);
        // The one-character overload must agree with the string one position by position, which
        // holds only while map keeps the length of the text.
        for (qsizetype i = 0; i < typed.size(); ++i)
            QCOMPARE(KeyboardLayout::map(wanted, typed.at(i)), result.at(i));
    }

    void layoutsAreInverse()
    {
        // Covers the blank up to the end of the Cyrillic block. A character that a mapping leaves
        // unchanged is skipped, and any changed one must come back under the other mapping: q
        // becomes й under Russian and returns to q under English.
        for (char16_t u = 0x20; u < 0x500; ++u) {
            const QChar ch(u);
            const QChar russian = KeyboardLayout::map(KeyboardLayout::Russian, ch);
            if (russian != ch)
                QCOMPARE(KeyboardLayout::map(KeyboardLayout::English, russian), ch);
            const QChar latin = KeyboardLayout::map(KeyboardLayout::English, ch);
            if (latin != ch)
                QCOMPARE(KeyboardLayout::map(KeyboardLayout::Russian, latin), ch);
        }
    }
};

QTEST_GUILESS_MAIN(TestKeyboardLayout)
#include "TestKeyboardLayout.moc"
