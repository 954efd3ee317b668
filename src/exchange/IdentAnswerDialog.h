#pragma once

#include <QString>

class QWidget;

namespace db {
class TDM;
}

namespace exchange {

// The main window's "Загрузить ответ на запрос идентификации...": the choice of the fund's answer file, the load
// and what it says about it.
class IdentAnswerDialog
{
public:
    static constexpr const char16_t *kFilter = u"Файл ответа страховой идентификации (out_*.dbf)";

    // True when anything was written (the stays shown should be read again).
    static bool N26Click(QWidget *parent, db::TDM &dm, const QString &dataDir, int hospitalType);
};

} // namespace exchange
