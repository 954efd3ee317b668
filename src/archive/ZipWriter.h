#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace archive {

// Packs files into a zip archive, split into parts of bounded size when it does not fit in one.
//
// Entries are deflated (stored when deflate does not make them smaller) and named by the file name
// alone. A split archive follows the PKWARE layout: NAME.z01, NAME.z02, …, NAME.zip, the first part
// opening with the split signature; an archive that fits in one part is a plain NAME.zip. The parts
// appear under their names only when the archive is complete: a failed or stopped write leaves none
// behind and does not touch an older archive of the same name. Stale NAME.zNN parts of an older, longer
// archive are removed when the new one is in place.
class ZipWriter
{
public:
    static constexpr qint64 FundPartSize = 1400000;
    static constexpr qint64 MinPartSize = 65536;

    explicit ZipWriter(QString archivePath);

    // 0 = never split; otherwise at least MinPartSize. Default FundPartSize.
    void setPartSize(qint64 bytes) { m_partSize = bytes; }
    qint64 partSize() const { return m_partSize; }
    // zlib level 1–9. Default 6.
    void setCompressionLevel(int level) { m_level = level; }
    // Receives the overall percentage, 0 to 100, each time it changes, on the writing thread.
    void setProgressHandler(std::function<void(int percent)> handler) { m_progress = std::move(handler); }

    // Safe from any thread and from the progress handler; the running write() gives up within one
    // buffer of work. Only a running write() listens: each write() starts with the request cleared, so a
    // late click on a finished archive cannot stop the next one.
    void requestStop() { m_stopRequested = true; }

    // Returns false on an error or a stop; errorString() then names the file concerned.
    bool write(const QStringList &files);

    QString errorString() const { return m_error; }
    bool wasStopped() const { return m_stopped; }
    // The files of the last complete archive, NAME.z01 … NAME.zip in order.
    QStringList partPaths() const { return m_parts; }
    // Where part `number` (1-based) of an archive of `count` parts is written.
    QString partPath(int number, int count) const;

private:
    bool writeArchive(const QStringList &files);
    // The input is the archive itself or one of its parts.
    bool isOwnOutput(const QFileInfo &input) const;
    bool publish(const QStringList &tempParts);

    QString m_path;
    qint64 m_partSize = FundPartSize;
    int m_level = 6;
    std::function<void(int)> m_progress;
    std::atomic<bool> m_stopRequested{false};
    bool m_stopped = false;
    QString m_error;
    QStringList m_parts;
};

} // namespace archive
