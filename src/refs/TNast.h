#pragma once

#include <QDialog>
#include <QMetaObject>

#include <memory>

namespace db {
class TData;
}

namespace Ui {
class TNast;
}

namespace refs {

// Which institution this installation is, its departments, and the bed profiles of each department. While it is
// shown every department is listed, also those without profiles; when it goes, the institution chosen is stored
// and the departments are filtered again as before.
class TNast : public QDialog
{
    Q_OBJECT

public:
    explicit TNast(db::TData &data, QWidget *parent = nullptr);
    ~TNast() override;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormHide();
    void bAddOtdelClick();
    void bDelOtdelClick();
    void bAddKoikaClick();
    void bDelKoikaClick();
    void bRekvizClick();
    void OtdelGridExit();
    void updateProfileCaption();
    void onFocusChanged(QWidget *old, QWidget *now);
    bool insideDepartments(const QWidget *widget) const;
    void report(const QString &reason);

    std::unique_ptr<Ui::TNast> m_ui;
    db::TData &m_data;
    QStringList m_codes; // KOD_LPU of each entry of the institution list
    QString m_keptFilter;
    bool m_keptFiltered = false;
    bool m_shown = false;
    QMetaObject::Connection m_focusConnection;
};

} // namespace refs
