#pragma once

#include <QFileIconProvider>

namespace widgets {

// The "Тип" column of the file choosers in Russian: Qt's own translation lacks these words.
class FileTypeNames : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override;
};

} // namespace widgets
