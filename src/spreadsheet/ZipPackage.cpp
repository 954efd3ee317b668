/*
 * Wraps one libzip archive handle so that workbook parts can be read as byte arrays, replaced or
 * added, removed, and written back to the file. open() must come first; it discards any handle
 * already open, unsaved, along with its kept buffers. read, replace and remove act on the open
 * handle and report failures through fail(), which adds libzip's own message while a handle
 * exists. commit() closes the archive, and only then does libzip read the buffers replace() kept
 * and write the file; afterwards no handle is held until open() is called again.
 */
#include "ZipPackage.h"

#include <QFile>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace spreadsheet {

namespace {

// read() refuses any part larger than 256 MiB (268435456 bytes), which bounds the buffer it
// allocates.
constexpr zip_uint64_t MaxPartSize = 256u * 1024u * 1024u;

} // namespace

// zip_discard drops the handle without writing, so changes made since open() never reach the file.
ZipPackage::~ZipPackage()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipPackage::fail(const QString &message)
{
    // zip_strerror gives the last error recorded on the handle; with no handle only the message is
    // kept.
    m_error = m_zip ? u"%1: %2"_s.arg(message, QString::fromUtf8(zip_strerror(m_zip))) : message;
    return false;
}

bool ZipPackage::open(const QString &path, bool writable)
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_buffers.clear();
    m_error.clear();
    m_path = path;
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), writable ? 0 : ZIP_RDONLY, &code);
    if (!m_zip) {
        // With no handle, the code from zip_open is turned into text through a temporary
        // zip_error_t, which must be finished afterwards.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        m_error = u"Файл %1 не открывается как архив: %2"_s.arg(path, QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return false;
    }
    return true;
}

QStringList ZipPackage::entryNames() const
{
    QStringList names;
    if (!m_zip)
        return names;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char *name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names.append(QString::fromUtf8(name));
    return names;
}

bool ZipPackage::contains(const QString &name) const
{
    return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
}

bool ZipPackage::read(const QString &name, QByteArray *data)
{
    const QString failure = u"Часть %1 книги %2 не читается"_s.arg(name, m_path);
    if (!m_zip)
        return fail(failure);
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be known and at most MaxPartSize before any buffer is allocated for it.
    if (zip_stat(m_zip, name.toUtf8().constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > MaxPartSize)
        return fail(failure);
    zip_file_t *file = zip_fopen(m_zip, name.toUtf8().constData(), 0);
    if (!file)
        return fail(failure);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    // A short read fails and leaves *data as it was.
    if (got != zip_int64_t(st.size))
        return fail(failure);
    *data = bytes;
    return true;
}

bool ZipPackage::replace(const QString &name, const QByteArray &data)
{
    const QString failure = u"Не удалось записать %1"_s.arg(name);
    if (!m_zip)
        return fail(failure);
    // zip_source_buffer uses the bytes without copying them until zip_close, so a copy is kept
    // here; std::list elements do not move when more are appended, which keeps earlier pointers
    // valid.
    m_buffers.push_back(data);
    const QByteArray &kept = m_buffers.back();
    zip_source_t *src = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!src)
        return fail(failure);
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
    // A part already present is replaced at its index; otherwise it is added under the name.
    const bool ok = index >= 0 ? zip_file_replace(m_zip, zip_uint64_t(index), src, 0) == 0
                               : zip_file_add(m_zip, name.toUtf8().constData(), src, 0) >= 0;
    if (!ok) {
        // The archive did not take the source, so it is freed here; the kept copy stays in
        // m_buffers until commit() or the next open().
        zip_source_free(src);
        return fail(failure);
    }
    return true;
}

bool ZipPackage::remove(const QString &name)
{
    if (!m_zip)
        return fail(u"Не удалось записать %1"_s.arg(m_path));
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), 0);
    if (index >= 0 && zip_delete(m_zip, zip_uint64_t(index)) != 0)
        return fail(u"Не удалось записать %1"_s.arg(m_path));
    return true;
}

bool ZipPackage::commit()
{
    if (!m_zip)
        return fail(u"Не удалось записать %1"_s.arg(m_path));
    // When closing fails libzip keeps the handle open, so it and the buffers remain for the
    // destructor or a later open() to discard.
    if (zip_close(m_zip) != 0)
        return fail(u"Не удалось записать %1"_s.arg(m_path));
    m_zip = nullptr;
    m_buffers.clear();
    return true;
}

} // namespace spreadsheet
