#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace xbase {

// Our own single-byte code page tables: Qt 6 guarantees no converter for cp866 or cp1251.
class Codepage
{
public:
    enum Id { Cp866, Cp1251 };

    static QString decode(QByteArrayView bytes, Id codepage = Cp866);
    // Characters the code page lacks become '?' and clear *lossless.
    static QByteArray encode(QStringView text, Id codepage = Cp866, bool *lossless = nullptr);
    static bool canEncode(QStringView text, Id codepage = Cp866);

    static char16_t toUnicode(unsigned char byte, Id codepage = Cp866);
    // -1 when the code page has no byte for the character.
    static int fromUnicode(char16_t ch, Id codepage = Cp866);
};

} // namespace xbase
