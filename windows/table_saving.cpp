// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table_saving.h"

#include "tag_table/output_buffer.h"
#include "tag_table/table_converter.h"
#include "windows/work_control.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <memory>
#include <numeric>

namespace tarnovel {
namespace {

// The converter's bytes into the temporary file; a cancel fails the write,
// which ends the conversion.
class SaveTarget final : public tag_table::ByteTarget {
  public:
    SaveTarget(QSaveFile &file, std::FILE *source, WorkControl &control)
        : m_file(file), m_source(source), m_control(control) {}

    bool write(std::string_view bytes) override {
        if (m_control.cancelled) {
            errno = ECANCELED;
            return false;
        }
        // Progress counts source bytes read, not bytes written, to match control.total, which
        // saveConvertedCsv sets to the source's size. ftell gives -1 on failure, which the cast
        // would turn into a huge number, so it counts as 0.
        const long read = std::ftell(m_source);
        m_control.done = read > 0 ? static_cast<std::uint64_t>(read) : 0;
        // Cleared first, so that a code found after a failed write is not left over from an
        // earlier call. Where none was set, EIO stands in: saveConvertedCsv reads the code 0 as no
        // error.
        errno = 0;
        if (m_file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
            errno = errno != 0 ? errno : EIO;
            return false;
        }
        // QSaveFile buffers: push the bytes out now, so that a full disk shows here.
        if (!m_file.flush()) {
            errno = errno != 0 ? errno : ENOSPC;
            return false;
        }
        return true;
    }

  private:
    QSaveFile &m_file;
    std::FILE *m_source;
    WorkControl &m_control;
};

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

// A missing file gives the default stamp, which saveConvertedCsv tells by its negative size; an
// empty file has size 0 and still counts as there.
SourceStamp stampOf(const QString &path) {
    const QFileInfo info(path);
    return info.exists() ? SourceStamp{info.size(), info.lastModified()} : SourceStamp{};
}

// Binary mode keeps ftell in plain bytes, comparable with the file's size. The caller closes the
// result, which is null on failure.
std::FILE *openForReading(const QString &path) {
#ifdef _WIN32
    return _wfopen(reinterpret_cast<const wchar_t *>(path.utf16()), L"rb");
#else
    return std::fopen(QFile::encodeName(path).constData(), "rb");
#endif
}

SaveOutcome saveConvertedCsv(const QString &source, const SourceStamp &stamp,
                             const tag_table::TagTableOptions &options, const ModbusSettings &settings,
                             const tag_table::ResultWording &wording, const QString &target,
                             WorkControl &control) {
    const SourceStamp now = stampOf(source);
    if (now.size < 0) {
        return {SaveFailure::SourceGone, 0, {}};
    }
    if (now.size != stamp.size || now.modified != stamp.modified) {
        return {SaveFailure::SourceChanged, 0, {}};
    }
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> table(openForReading(source));
    if (!table) {
        return {SaveFailure::SourceUnreadable, errno, {}};
    }
    control.total = static_cast<std::uint64_t>(now.size);
    // A rename over a folder, a device or a pipe would put a file in its place.
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) {
        return {SaveFailure::NotAFile, 0, {}};
    }
    // The bytes go to a temporary file and the target keeps its old content until commit() renames
    // over it, so the failures below leave it as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return {SaveFailure::CannotCreate, 0, file.errorString()};
    }
    SaveTarget bytes(file, table.get(), control);
    std::vector<std::size_t> every(tag_table::kColumns.size());
    std::iota(every.begin(), every.end(), std::size_t{0});
    tag_table::TableConversion done;
    int writeError = 0;
    {
        tag_table::OutputBuffer out(bytes);
        done = tag_table::convertTable(table.get(), options, settings, every, wording, out);
        // Flushed by hand before the error is read, as the bytes still buffered may be the very
        // ones that fail.
        out.flush();
        writeError = out.failed() ? out.error() : 0;
    }
    table.reset(); // closed before the rename, which Microsoft Windows refuses over an open file
    // Asked before the other outcomes, because a cancel makes SaveTarget fail with ECANCELED and
    // would otherwise be told as WriteFailed. It also catches a cancel that came after the last
    // write, when nothing has failed.
    if (control.cancelled) {
        file.cancelWriting();
        return {SaveFailure::Cancelled, 0, {}};
    }
    if (done.readError != 0) {
        file.cancelWriting();
        return {SaveFailure::SourceUnreadable, done.readError, {}};
    }
    if (done.headerFault) {
        file.cancelWriting(); // its header was good when it was opened
        return {SaveFailure::SourceChanged, 0, {}};
    }
    if (writeError != 0) {
        file.cancelWriting();
        return {SaveFailure::WriteFailed, writeError, {}};
    }
    if (!file.commit()) {
        return {SaveFailure::CommitFailed, 0, file.errorString()};
    }
    return {};
}

} // namespace tarnovel
