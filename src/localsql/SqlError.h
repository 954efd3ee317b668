#pragma once

#include <QString>

namespace localsql {

enum class SqlErrorCode {
    None,
    Syntax,       // the text is not a statement we can run; `position` points at the fault
    UnknownTable, // no such file in the statement's directory
    UnknownField,
    BadValue,     // a value that does not fit its field
    Engine,       // the table engine refused (locked, damaged, not writable…)
    Parameter,    // a parameter without a value
};

// What went wrong, where in the statement, and the statement itself for the message box.
struct SqlError
{
    SqlErrorCode code = SqlErrorCode::None;
    QString message;
    QString statement;
    int position = -1; // 0-based offset into `statement`, -1 when the fault has no place

    bool isError() const { return code != SqlErrorCode::None; }
    // One readable text: the message, the position and the statement.
    QString toString() const;
};

} // namespace localsql
