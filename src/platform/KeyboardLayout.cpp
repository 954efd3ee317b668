#include "KeyboardLayout.h"

namespace platform {

namespace {

// The same keys on both layouts, unshifted then shifted.
const QString &latinKeys()
{
    static const QString keys = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`"
                                               "QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~");
    return keys;
}

const QString &russianKeys()
{
    static const QString keys = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё"
                                               "ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    return keys;
}

QChar translate(QChar typed, const QString &from, const QString &to)
{
    const qsizetype at = from.indexOf(typed);
    return at < 0 ? typed : to.at(at);
}

// The keys of the main block whose character differs between the US and the Russian layout, by the
// position code Linux gives them (evdev; the same numbers as the PC scan codes of these keys): unshifted
// and shifted on US, then on Russian.
struct PhysicalKey
{
    int code;
    const char16_t *latin;
    const char16_t *russian;
};

constexpr PhysicalKey kKeys[] = {
    {2, u"1!", u"1!"},   {3, u"2@", u"2\""},  {4, u"3#", u"3№"},  {5, u"4$", u"4;"},   {6, u"5%", u"5%"},
    {7, u"6^", u"6:"},   {8, u"7&", u"7?"},   {9, u"8*", u"8*"},  {10, u"9(", u"9("},  {11, u"0)", u"0)"},
    {16, u"qQ", u"йЙ"},  {17, u"wW", u"цЦ"},  {18, u"eE", u"уУ"}, {19, u"rR", u"кК"},  {20, u"tT", u"еЕ"},
    {21, u"yY", u"нН"},  {22, u"uU", u"гГ"},  {23, u"iI", u"шШ"}, {24, u"oO", u"щЩ"},  {25, u"pP", u"зЗ"},
    {26, u"[{", u"хХ"},  {27, u"]}", u"ъЪ"},  {30, u"aA", u"фФ"}, {31, u"sS", u"ыЫ"},  {32, u"dD", u"вВ"},
    {33, u"fF", u"аА"},  {34, u"gG", u"пП"},  {35, u"hH", u"рР"}, {36, u"jJ", u"оО"},  {37, u"kK", u"лЛ"},
    {38, u"lL", u"дД"},  {39, u";:", u"жЖ"},  {40, u"'\"", u"эЭ"}, {41, u"`~", u"ёЁ"},  {43, u"\\|", u"\\/"},
    {44, u"zZ", u"яЯ"},  {45, u"xX", u"чЧ"},  {46, u"cC", u"сС"}, {47, u"vV", u"мМ"},  {48, u"bB", u"иИ"},
    {49, u"nN", u"тТ"},  {50, u"mM", u"ьЬ"},  {51, u",<", u"бБ"}, {52, u".>", u"юЮ"},  {53, u"/?", u".,"},
};

// The position code of a key from the platform's native scan code: X11 and Wayland give the evdev code
// plus 8, Windows the PC scan code itself.
int positionCode(quint32 nativeScanCode)
{
#ifdef Q_OS_WIN
    return int(nativeScanCode & 0xff);
#else
    return nativeScanCode >= 8 ? int(nativeScanCode - 8) : -1;
#endif
}

const PhysicalKey *keyAt(quint32 nativeScanCode)
{
    const int code = positionCode(nativeScanCode);
    for (const PhysicalKey &key : kKeys)
        if (key.code == code)
            return &key;
    return nullptr;
}

} // namespace

QString KeyboardLayout::mapKey(Layout layout, quint32 nativeScanCode, const QString &typed, bool shifted)
{
    const PhysicalKey *key = layout == None || typed.size() != 1 ? nullptr : keyAt(nativeScanCode);
    if (!key)
        return typed;
    const QChar ch = typed.at(0);
    const QStringView latin(key->latin);
    const QStringView russian(key->russian);
    int level = shifted ? 1 : 0;
    if (ch == latin[0] || ch == russian[0])
        level = 0;
    else if (ch == latin[1] || ch == russian[1])
        level = 1;
    QChar result = (layout == Russian ? russian : latin)[level];
    // Caps Lock turns letters only, whichever level.
    if (ch.isLetter() && result.isLetter())
        result = ch.isUpper() ? result.toUpper() : result.toLower();
    return QString(result);
}

KeyboardLayout::Layout KeyboardLayout::fromCode(const QString &code)
{
    const QString upper = code.toUpper();
    if (upper == u"RU")
        return Russian;
    if (upper == u"EN")
        return English;
    return None;
}

QChar KeyboardLayout::map(Layout layout, QChar typed)
{
    switch (layout) {
    case Russian:
        return translate(typed, latinKeys(), russianKeys());
    case English:
        return translate(typed, russianKeys(), latinKeys());
    case None:
        break;
    }
    return typed;
}

QString KeyboardLayout::map(Layout layout, const QString &typed)
{
    QString result = typed;
    for (QChar &ch : result)
        ch = map(layout, ch);
    return result;
}

} // namespace platform
