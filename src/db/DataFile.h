#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <optional>

class QBuffer;

namespace db {

// The settings store "medarok.ini": a headerless sequence of records addressed by section and key, each
// record's header and value scrambled with a fixed key. The newest value of an entry is always the last
// record of the file; nothing is cached, every write goes to the file at once.
class DataFile
{
public:
    static constexpr qint32 Marker = 274;
    static constexpr int HeaderSize = 80;
    static constexpr int NameSize = 36; // name bytes plus the terminating zero
    static constexpr int MaxNameLength = NameSize - 1;

    // Any key of a section: FindRecord matches the first record of the section.
    static QString anyKey() { return QStringLiteral("$test"); }
    static QByteArray scrambleKey() { return QByteArrayLiteral("Qv7tLmNe2WkaPzRy9oBcXuTf3JsHd"); }

    struct RecordHeader
    {
        qint32 marker = 0;
        QString section;
        QString key;
        qint32 length = 0;
    };

    struct Status
    {
        QString error; // empty when the operation succeeded
        bool ok() const { return error.isEmpty(); }
    };

    template <typename T> struct Result : Status
    {
        T value{};
    };

    explicit DataFile(const QString &fileName);
    ~DataFile();
    DataFile(const DataFile &) = delete;
    DataFile &operator=(const DataFile &) = delete;

    QString fileName() const { return m_file.fileName(); }
    bool isOpen() const { return m_file.isOpen(); }
    QString errorString() const { return m_openError; }

    // Found: the file is positioned at the start of the value and the unscrambled header is returned.
    Result<std::optional<RecordHeader>> FindRecord(const QString &section, const QString &key);

    // Bytes read (at most size), -1 when the entry does not exist.
    Result<qint64> ReadBuffer(const QString &section, const QString &key, char *buffer, qint64 size);
    // Value length, -1 when the entry does not exist; the stream is emptied, receives the value and is
    // positioned at its start.
    Result<qint64> ReadStream(const QString &section, const QString &key, QBuffer &stream);
    Result<QString> ReadString(const QString &section, const QString &key, const QString &defaultValue);
    Result<double> ReadFloat(const QString &section, const QString &key, double defaultValue);
    Result<QDateTime> ReadDate(const QString &section, const QString &key, const QDateTime &defaultValue);

    // Bytes of the value written.
    Result<qint64> WriteBuffer(const QString &section, const QString &key, qint32 length, const char *bytes);
    Status WriteString(const QString &section, const QString &key, const QString &value);
    Status WriteFloat(const QString &section, const QString &key, double value);
    Status WriteDate(const QString &section, const QString &key, const QDateTime &value);

    Status DeleteRecord(const QString &section, const QString &key);

    // XOR with the key cycle; the first byte stays as it is. Its own inverse.
    static void scramble(char *bytes, qint64 size);

    // Day count since 30.12.1899 with the time of day as the fraction.
    static double dateTimeToFloat(const QDateTime &value);
    static QDateTime floatToDateTime(double value);

    static QString invalidFormatText() { return QStringLiteral("Invalid file format."); }

private:
    Status checkNames(const QString &section, const QString &key) const;
    Status fileError(const QString &action) const;

    QFile m_file;
    QString m_openError;
};

} // namespace db
