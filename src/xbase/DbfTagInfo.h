#pragma once

#include <QString>
#include <QVariant>

namespace xbase {

// An index order of a table: a production .MDX tag or an attached Clipper .NTX file.
struct DbfTagInfo
{
    QString name;       // tag name; for an .NTX, its file name without extension
    QString expression; // field names joined by "+", e.g. "SERIA+NUMBER"
    char keyType = 'C'; // 'C', 'N' or 'D'
    int keyLength = 0;
    bool unique = false;
    bool descending = false;
    bool isNtx = false;
    QString fileName; // the index file it lives in

    // A production tag to create: key type and length follow from the fields.
    static DbfTagInfo production(const QString &name, const QString &expression, bool unique = false,
                                 bool descending = false)
    {
        DbfTagInfo tag;
        tag.name = name;
        tag.expression = expression;
        tag.unique = unique;
        tag.descending = descending;
        return tag;
    }
};

// Seek modes on a tag.
enum class DbfSeek {
    Exact,   // the key equals the given one (character keys padded with blanks)
    Prefix,  // character keys start with the given text (Clipper SEEK with SET EXACT OFF)
    Nearest, // the first key not below the given one
};

// A range of keys on a tag; a null bound is open.
struct DbfKeyRange
{
    QVariant low;
    QVariant high;
    bool lowInclusive = true;
    bool highInclusive = true;
    // Character keys: bounds compare only as many characters as given, so low = high = "AB"
    // selects every key starting with "AB".
    bool prefix = false;

    static DbfKeyRange all() { return {}; }
    static DbfKeyRange equal(const QVariant &key) { return {key, key, true, true, false}; }
    static DbfKeyRange startingWith(const QString &text) { return {text, text, true, true, true}; }
    static DbfKeyRange between(const QVariant &low, const QVariant &high) { return {low, high, true, true, false}; }
};

} // namespace xbase
