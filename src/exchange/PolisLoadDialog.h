#pragma once

class QWidget;

namespace db {
class TData;
}

namespace exchange {

// The main window's "Загрузка базы застрахованных...": a file chooser for each insurer, then the load under the
// waiting window; the insured-persons base is opened again afterwards, whatever the outcome.
class PolisLoadDialog
{
public:
    // True when the base was replaced.
    static bool N23Click(QWidget *parent, db::TData &data);
};

} // namespace exchange
