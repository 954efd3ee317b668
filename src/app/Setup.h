#pragma once

#include "ShellData.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TSetup;
}

// Settings window: where the required external files are. Freed when closed.
class TSetup : public QDialog
{
    Q_OBJECT

public:
    explicit TSetup(ShellData *data, QWidget *parent = nullptr);
    ~TSetup() override;

    // What "Применить" does after its message; the program's own quit by default.
    void setQuitAction(std::function<void()> quit);
    // The folder browse of a row's path cell.
    void browseRow(int row);
    void bApplyClick();

private:
    void FormShow();
    void paintMissing();
    static QString withTrailingBackslash(QString folder);
    QString startDirectory(const QString &storedPath) const;

    std::unique_ptr<Ui::TSetup> m_ui;
    ShellData *m_data;
    std::function<void()> m_quit;
};
