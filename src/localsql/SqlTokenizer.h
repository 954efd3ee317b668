#pragma once

#include "SqlError.h"
#include "SqlToken.h"

namespace localsql {

// Splits a BDE local-SQL text (or a table filter) into tokens, keeping blanks and comments so the
// text can be rebuilt. Quotes follow BDE: '…' doubles an inner quote, "…" and […] end at the first
// closing character.
class SqlTokenizer
{
public:
    // On failure `error` is set (code Syntax, with the position) and the list is empty.
    static SqlTokenList tokenize(const QString &text, SqlError *error);
};

} // namespace localsql
