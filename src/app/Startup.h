#pragma once

#include <QObject>
#include <QString>

#include <memory>

class DataShell;
class SplashWindow;
class TFExport;
class TOpenForm;

namespace db {
class TData;
class TDM;
} // namespace db

// The program's start in its fixed order: date format, splash, data modules, main window with the opening
// of the database, the program path, and the splash released at the first timer tick (the settings window
// following it when the database did not open).
class Startup : public QObject
{
    Q_OBJECT

public:
    explicit Startup(QString dataDir, QObject *parent = nullptr);
    ~Startup() override;

    void start();

    TOpenForm *mainWindow() const { return m_form.get(); }
    SplashWindow *splash() const { return m_splash; }
    db::TData *data() const { return m_data.get(); }

    static void writeShortDateFormat();

private:
    void openSettings();
    // "Выгрузка базы...": the export window, made at its first use and shown again afterwards.
    void ExtractClick();
    // "Данные о ЛПУ", after which the institution level is derived again, and "Справочники".
    void openInstitution();
    void openReferenceBooks();

    QString m_dataDir;
    std::unique_ptr<db::TData> m_data;
    std::unique_ptr<db::TDM> m_dm;
    std::unique_ptr<DataShell> m_shell;
    std::unique_ptr<TOpenForm> m_form;
    std::unique_ptr<TFExport> m_export;
    SplashWindow *m_splash = nullptr;
};
