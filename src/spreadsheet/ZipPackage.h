#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <list>

struct zip;

namespace spreadsheet {

// A zip package (a workbook) opened to read its parts, or to replace and remove some of them in place.
// Changes reach the file only on commit(); a package dropped without it leaves the file as it was.
class ZipPackage
{
public:
    ZipPackage() = default;
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    bool open(const QString &path, bool writable);
    QString errorString() const { return m_error; }

    QStringList entryNames() const;
    bool contains(const QString &name) const;
    // Fails for a missing part and for one too large to be a part of a workbook.
    bool read(const QString &name, QByteArray *data);
    // Adds the part when it is not there.
    bool replace(const QString &name, const QByteArray &data);
    // A missing part is not an error.
    bool remove(const QString &name);
    bool commit();

private:
    bool fail(const QString &message);

    struct zip *m_zip = nullptr;
    QString m_path;
    QString m_error;
    std::list<QByteArray> m_buffers; // libzip reads replaced parts only when committing
};

} // namespace spreadsheet
