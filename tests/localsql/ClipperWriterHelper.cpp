// A Clipper-compatible program writing an insured-persons base beside the sharing tests, with the locks and
// the page cache such programs keep:
//   ClipperWriterHelper TABLE append|update SEED [NTX ...]
// Told "run" on its input it appends (or changes records) until the next line comes, then says "held N P" (N
// writes, P problems so far, told on stderr); at the end of its input it exits, 0 when nothing went wrong.
//
// Append: under the append lock the record number comes from the file's size, the new record is locked, a
// blank record is written and its blank keys go into every index; the fields are filled under the record lock
// and at the next write the blank keys give way to the real ones; the header's count follows last. Every third
// append is made under the lock of the whole file instead.
// Update: under the record lock the record is read, written, and its keys changed.
// An index is changed under its lock at 1,000,000,000, after its header is read again (pages held are dropped
// when another program has changed it); every change raises its version.
#include "NtxFile.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QtEndian>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr off_t kBase = 1000000000;

// Locks of the table are the process's own (classic fcntl); an index is locked through a handle of its own
// (an open file description lock), which stays held while the index file is opened again under it.
bool rangeLock(int fd, off_t offset, int command = F_SETLKW, off_t length = 1)
{
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    return fcntl(fd, command, &fl) == 0;
}

void rangeUnlock(int fd, off_t offset, int command = F_SETLK, off_t length = 1)
{
    struct flock fl{};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fcntl(fd, command, &fl);
}

bool inputWaiting()
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 0) > 0;
}

struct Field
{
    QByteArray name;
    int offset = 0;
    int width = 0;
};

class ClipperWriter
{
public:
    explicit ClipperWriter(quint32 seed) : m_random(seed) {}

    bool open(const QString &table, const QStringList &indexes)
    {
        m_fd = ::open(QFile::encodeName(table).constData(), O_RDWR);
        // Clipper-compatible programs on Unix mark a shared open with flock().
        if (m_fd < 0 || flock(m_fd, LOCK_SH | LOCK_NB) != 0)
            return fail("cannot open the table");
        uchar fixed[32];
        if (pread(m_fd, fixed, sizeof fixed, 0) != ssize_t(sizeof fixed))
            return fail("cannot read the header");
        m_headerLength = qFromLittleEndian<quint16>(fixed + 8);
        m_recordLength = qFromLittleEndian<quint16>(fixed + 10);
        std::vector<char> descriptors(size_t(qMax(m_headerLength - 32, 0)));
        if (m_recordLength < 1 ||
            pread(m_fd, descriptors.data(), descriptors.size(), 32) != ssize_t(descriptors.size()))
            return fail("cannot read the fields");
        int offset = 1;
        for (size_t at = 0; at + 32 <= descriptors.size() && descriptors[at] != '\r'; at += 32) {
            const char *d = descriptors.data() + at;
            const int width = uchar(d[16]);
            m_fields.append({QByteArray(d, int(qstrnlen(d, 11))).toUpper(), offset, width});
            offset += width;
        }
        for (const QString &path : indexes) {
            auto ntx = std::make_unique<xbase::NtxFile>();
            const int lockFd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            if (lockFd < 0 || !ntx->open(path))
                return fail("cannot open an index");
            QList<const Field *> parts;
            for (const QByteArray &name : ntx->keyExpression().toUpper().split('+')) {
                const Field *field = fieldNamed(name.trimmed());
                if (!field)
                    return fail("an index names a field the table lacks");
                parts.append(field);
            }
            m_indexes.push_back({std::move(ntx), path, lockFd, headerOf(lockFd), parts});
        }
        return true;
    }

    // One APPEND with its REPLACEs; every third under a lock of the whole file (FLOCK), which stands for the
    // append, record and header locks.
    bool append()
    {
        const bool fileLocked = ++m_appends % 3 == 0;
        if (fileLocked ? !rangeLock(m_fd, kBase + 1, F_SETLKW, kBase) : !rangeLock(m_fd, kBase))
            return fail("append lock");
        const qint64 recno = recordsInFile() + 1;
        if (!fileLocked && !rangeLock(m_fd, kBase + recno))
            return fail("record lock");
        pause();
        const QByteArray blank(m_recordLength, ' ');
        const QByteArray written = blank + char(0x1A);
        if (pwrite(m_fd, written.constData(), size_t(written.size()), recordOffset(recno)) != written.size())
            return fail("cannot write the blank record");
        pause();
        for (Index &index : m_indexes) {
            if (!changeKey(index, nullptr, keyOf(index, blank), recno))
                return false;
        }
        if (!fileLocked)
            rangeUnlock(m_fd, kBase);

        pause();
        QByteArray record = blank;
        fill(record);
        if (pwrite(m_fd, record.constData(), size_t(record.size()), recordOffset(recno)) != record.size())
            return fail("cannot write the fields");
        pause();
        for (Index &index : m_indexes) {
            const QByteArray old = keyOf(index, blank);
            if (!changeKey(index, &old, keyOf(index, record), recno))
                return false;
        }
        // The header's count, from the file's size again: other programs may have appended since.
        if (!fileLocked && !rangeLock(m_fd, kBase))
            return fail("header lock");
        uchar count[4];
        qToLittleEndian<quint32>(quint32(recordsInFile()), count);
        const bool counted = pwrite(m_fd, count, 4, 4) == 4;
        if (fileLocked) {
            rangeUnlock(m_fd, kBase + 1, F_SETLK, kBase);
        } else {
            rangeUnlock(m_fd, kBase);
            rangeUnlock(m_fd, kBase + recno);
        }
        return counted || fail("cannot write the count");
    }

    // RLOCK, REPLACE of the indexed fields, UNLOCK on a record of the table.
    bool update()
    {
        const qint64 records = recordsInFile();
        if (records < 1)
            return true;
        const qint64 recno = 1 + qint64(m_random.bounded(quint32(records)));
        if (!rangeLock(m_fd, kBase + recno))
            return fail("record lock");
        QByteArray record(m_recordLength, '\0');
        if (pread(m_fd, record.data(), size_t(record.size()), recordOffset(recno)) != record.size())
            return fail("cannot read a record");
        std::vector<QByteArray> oldKeys;
        for (Index &index : m_indexes)
            oldKeys.push_back(keyOf(index, record));
        fill(record);
        if (pwrite(m_fd, record.constData(), size_t(record.size()), recordOffset(recno)) != record.size())
            return fail("cannot write the fields");
        pause();
        for (size_t i = 0; i < m_indexes.size(); ++i) {
            if (!changeKey(m_indexes[i], &oldKeys[i], keyOf(m_indexes[i], record), recno))
                return false;
        }
        rangeUnlock(m_fd, kBase + recno);
        return true;
    }

    int problems() const { return m_problems; }

private:
    struct Index
    {
        std::unique_ptr<xbase::NtxFile> ntx; // its pages stay cached from one change to the next
        QString path;
        int lockFd = -1;
        QByteArray seen; // version, root and first free page when we last had the index
        QList<const Field *> parts;
    };

    static QByteArray headerOf(int fd)
    {
        QByteArray header(10, '\0');
        return pread(fd, header.data(), 10, 2) == 10 ? header : QByteArray();
    }

    const Field *fieldNamed(const QByteArray &name) const
    {
        for (const Field &field : m_fields) {
            if (field.name == name)
                return &field;
        }
        return nullptr;
    }

    bool fail(const char *what)
    {
        std::fprintf(stderr, "%s\n", what);
        ++m_problems;
        return false;
    }

    qint64 recordsInFile() const
    {
        struct stat st{};
        fstat(m_fd, &st);
        return (qint64(st.st_size) - m_headerLength) / m_recordLength;
    }

    off_t recordOffset(qint64 recno) const { return off_t(m_headerLength) + off_t(recno - 1) * m_recordLength; }

    QByteArray keyOf(const Index &index, const QByteArray &record) const
    {
        QByteArray key;
        for (const Field *field : index.parts)
            key += record.mid(field->offset, field->width);
        return key;
    }

    // Another program takes its time between the steps of a write.
    void pause() { usleep(m_random.bounded(800u)); }

    void put(QByteArray &record, const char *name, const QByteArray &value) const
    {
        if (const Field *field = fieldNamed(name))
            record.replace(field->offset, field->width, value.leftJustified(field->width, ' ', true));
    }

    // New values for the indexed fields; few distinct ones, so that equal keys meet.
    void fill(QByteArray &record)
    {
        const auto pick = [&](const char *prefix, quint32 spread) {
            return QByteArray(prefix) + QByteArray::number(m_random.bounded(spread));
        };
        put(record, "SERIA", pick("CL", 4));
        put(record, "NUMBER", pick("", 100000));
        put(record, "FAMILY", pick("\x8A\x8B\x88\x8F\x8F\x85\x90", 30));
        put(record, "NAME", pick("N", 5));
        put(record, "FATHER", pick("F", 3));
    }

    // Under the index's lock: the old key out (when there is one), the new one in.
    bool changeKey(Index &index, const QByteArray *oldKey, const QByteArray &newKey, qint64 recno)
    {
        if (!rangeLock(index.lockFd, kBase, F_OFD_SETLKW))
            return fail("index lock");
        // Pages another program may have changed are dropped: all of them, when the header moved.
        bool ok = true;
        if (headerOf(index.lockFd) != index.seen) {
            index.ntx->close();
            ok = index.ntx->open(index.path).ok();
            if (!ok)
                fail("cannot read the index again");
        }
        if (ok && oldKey && *oldKey != newKey) {
            // Our own key missing means another program took it out: the index no longer tells the truth.
            if (const xbase::XbaseStatus removed = index.ntx->remove(*oldKey, quint32(recno)); !removed) {
                std::fprintf(stderr, "record %lld: %s\n", static_cast<long long>(recno),
                             qPrintable(removed.errorString()));
                ++m_problems;
            }
        }
        if (ok && (!oldKey || *oldKey != newKey)) {
            ok = index.ntx->insert(newKey, quint32(recno)).ok();
            if (!ok)
                fail("cannot insert a key");
        }
        index.seen = headerOf(index.lockFd);
        rangeUnlock(index.lockFd, kBase, F_OFD_SETLK);
        return ok;
    }

    QRandomGenerator m_random;
    int m_fd = -1;
    int m_headerLength = 0;
    int m_recordLength = 0;
    QList<Field> m_fields;
    std::vector<Index> m_indexes;
    int m_problems = 0;
    int m_appends = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return 2;
    ClipperWriter writer(args.at(2).toUInt());
    if (!writer.open(args.at(0), args.mid(3)))
        return 2;
    const bool appending = args.at(1) == u"append"_s;
    // Each "run" is answered when the next line ("hold") comes; at the end of the input the helper ends.
    std::setvbuf(stdin, nullptr, _IONBF, 0); // what waits in the pipe is what poll() sees
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        int done = 0;
        while (!inputWaiting()) {
            if (!(appending ? writer.append() : writer.update()))
                return 2;
            ++done;
            usleep(3000); // a user between two writes
        }
        if (!std::fgets(line, sizeof line, stdin))
            break;
        std::printf("held %d %d\n", done, writer.problems());
        std::fflush(stdout);
    }
    return writer.problems() == 0 ? 0 : 2;
}
