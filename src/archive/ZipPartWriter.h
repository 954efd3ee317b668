#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace archive {

// The byte stream of one archive cut into part files of at most a given size. Parts are written
// under temporary names; the caller renames them once the archive is complete, or discards them.
// Records that must not straddle two parts (headers) are announced with reserve().
class ZipPartWriter
{
public:
    struct Position
    {
        int part = 0; // zero-based, the zip "disk number"
        qint64 offset = 0;
    };

    // partLimit 0 writes one unbounded part.
    ZipPartWriter(QString tempStem, qint64 partLimit);
    ~ZipPartWriter();
    ZipPartWriter(const ZipPartWriter &) = delete;
    ZipPartWriter &operator=(const ZipPartWriter &) = delete;

    bool open();
    // Starts a new part unless the next `size` bytes fit in the current one.
    bool reserve(qint64 size);
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    Position position() const { return {int(m_paths.size()) - 1, m_offset}; }
    int partCount() const { return int(m_paths.size()); }
    qint64 partLimit() const { return m_limit; }

    // Overwrites bytes already written; they must lie within one part.
    bool patch(Position at, const QByteArray &bytes);
    // Forgets everything written from `at` on.
    bool truncate(Position at);
    // Removes the first `count` bytes of a single-part stream.
    bool dropLeadingBytes(qint64 count);

    bool close();
    // Removes every part file written so far.
    void discard();
    QStringList partPaths() const { return m_paths; }
    QString errorString() const { return m_error; }

private:
    bool openPart(const QString &path, QIODevice::OpenMode mode);
    bool fail(const QFile &file);

    QString m_stem;
    qint64 m_limit = 0;
    QStringList m_paths;
    std::unique_ptr<QFile> m_file;
    qint64 m_offset = 0;
    QString m_error;
};

} // namespace archive
