#pragma once

#include "../staycard/StayCardFixture.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace refsdesk {

// The data module opened on a copy of the demo directory; `prepare` changes the files before the opening.
struct Desk
{
    explicit Desk(const StayCardFixture &fixture, const std::function<void(const QString &)> &prepare = {})
        : dir(fixture.copy()), data(prepared(dir->path(), prepare))
    {
        data.DataModuleCreate();
        opened = data.OpenFileBase();
    }
    static QString prepared(const QString &path, const std::function<void(const QString &)> &prepare)
    {
        if (prepare)
            prepare(path);
        return path;
    }
    QString path() const { return dir->path(); }
    QString sprav() const { return dir->filePath(QStringLiteral("sprav")); }

    std::unique_ptr<QTemporaryDir> dir;
    db::TData data;
    bool opened = false;
};

// A control of a window by its name; a missing one stops the test, naming it.
template<typename T>
T *child(QWidget &w, const QString &name)
{
    T *found = w.findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

} // namespace refsdesk
