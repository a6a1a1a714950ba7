// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/table_saving.h"

#include "tag_table/bom_target.h"
#include "tag_table/kept_workbook.h"
#include "tag_table/output_buffer.h"
#include "tag_table/saved_file.h"
#include "tag_table/sheet_converter.h"
#include "tag_table/table_converter.h"
#include "windows/common/work_control.h"
#include "windows/table/table_cells.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>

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
        const long read = m_source != nullptr ? std::ftell(m_source) : 0;
        m_control.done = read > 0 ? static_cast<std::uint64_t>(read) : m_control.done.load();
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

// Rows on their way to a file, until the user cancels.
class CancellableSink final : public tag_table::SheetSink {
  public:
    CancellableSink(tag_table::SheetSink &sink, WorkControl &control) : m_sink(sink), m_control(control) {}
    void row(std::size_t number, const std::vector<tag_table::XlsxCell> &cells, std::size_t width,
             const std::vector<std::string> &results) override {
        m_sink.row(number, cells, width, results);
    }
    bool failed() const override { return m_sink.failed() || m_control.cancelled; }

  private:
    tag_table::SheetSink &m_sink;
    WorkControl &m_control;
};

std::vector<std::size_t> everyColumn() {
    std::vector<std::size_t> every(tag_table::kColumns.size());
    std::iota(every.begin(), every.end(), std::size_t{0});
    return every;
}

// The source must be as it was opened, or gone with the table `held`, and
// the target a file or nothing.
std::optional<SaveOutcome> refusal(const QString &source, const SourceStamp &stamp, const QString &target,
                                   const TableCells *held = nullptr) {
    const SourceStamp now = stampOf(source);
    if (now.size < 0 && held == nullptr) {
        return SaveOutcome{SaveFailure::SourceGone, 0, {}};
    }
    if (now.size >= 0 && (now.size != stamp.size || now.modified != stamp.modified)) {
        return SaveOutcome{SaveFailure::SourceChanged, 0, {}};
    }
    // A rename over a folder, a device or a pipe would put a file in its place.
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) {
        return SaveOutcome{SaveFailure::NotAFile, 0, {}};
    }
    return std::nullopt;
}

// Why a table read as rows of cells was not converted whole.
std::optional<SaveOutcome> sheetFailure(const tag_table::SheetConversion &done, const WorkControl &control) {
    if (control.cancelled) {
        return SaveOutcome{SaveFailure::Cancelled, 0, {}};
    }
    if (done.read.fault == tag_table::XlsxFault::CannotOpen || done.readError != 0) {
        return SaveOutcome{
            SaveFailure::SourceUnreadable, done.readError != 0 ? done.readError : done.read.error, {}};
    }
    // It was read whole when it was opened.
    if (done.read.fault != tag_table::XlsxFault::None || done.headerFault) {
        return SaveOutcome{SaveFailure::SourceChanged, 0, {}};
    }
    if (done.cellFault != tag_table::CellFault::None) {
        return SaveOutcome{SaveFailure::CellUnfit, 0, {}, done.cellLine};
    }
    return std::nullopt;
}

// The rows of a table held since its file was read, converted as they were
// from the file.
tag_table::SheetConversion convertHeld(const TableCells &cells, bool workbook,
                                       const tag_table::TagTableOptions &options,
                                       const ModbusSettings &settings,
                                       const tag_table::ResultWording &wording, tag_table::SheetSink &sink,
                                       WorkControl &control) {
    control.total = cells.rowCount() + 1;
    if (workbook) {
        return tag_table::convertHeldSheet(
            [&](const std::function<bool(const tag_table::XlsxRow &)> &take) {
                tag_table::XlsxRow row;
                const auto fill = [&row](std::size_t count, auto textAt, auto numberAt) {
                    row.cells.clear();
                    for (std::size_t column = 0; column < count; ++column) {
                        const std::string_view text = textAt(column);
                        if (!text.empty()) {
                            row.cells.push_back({column,
                                                 numberAt(column) ? tag_table::XlsxCell::Kind::Number
                                                                  : tag_table::XlsxCell::Kind::String,
                                                 std::string(text)});
                        }
                    }
                };
                row.number = cells.headerLine();
                fill(
                    cells.header().size(),
                    [&](std::size_t column) { return std::string_view(cells.header()[column]); },
                    [](std::size_t) { return false; });
                if (!take(row)) {
                    return;
                }
                for (std::size_t i = 0; i < cells.rowCount(); ++i) {
                    control.done = i;
                    row.number = cells.line(i);
                    fill(
                        cells.cellCount(i), [&](std::size_t column) { return cells.cell(i, column); },
                        [&](std::size_t column) { return cells.mayHaveLostAZero(i, column); });
                    row.uncachedFormulas.clear();
                    for (std::size_t column = 0; column < std::max(cells.cellCount(i), cells.header().size());
                         ++column) {
                        if (cells.uncached(i, column)) {
                            row.uncachedFormulas.push_back(column);
                        }
                    }
                    if (!take(row)) {
                        return;
                    }
                }
            },
            options, settings, everyColumn(), wording, sink);
    }
    return tag_table::convertHeldRecords(
        [&](tag_table::TagTableReader::Sink &records) {
            std::vector<std::string> texts = cells.header();
            records.record(
                {texts, texts.size(), false, cells.headerLine(), 0, cells.delimiter(), cells.encoding()});
            for (std::size_t i = 0; i < cells.rowCount() && !control.cancelled; ++i) {
                control.done = i;
                texts.resize(cells.cellCount(i));
                for (std::size_t column = 0; column < texts.size(); ++column) {
                    texts[column].assign(cells.cell(i, column));
                }
                records.record({texts, texts.size(), cells.blank(i), cells.line(i),
                                cells.unclosedQuoteLine(i), cells.delimiter(), cells.encoding(),
                                cells.foreign(i)});
            }
        },
        options, settings, everyColumn(), wording, sink);
}

} // namespace

SourceStamp stampOf(const QString &path) {
    const QFileInfo info(path);
    return info.exists() ? SourceStamp{info.size(), info.lastModified()} : SourceStamp{};
}

std::FILE *openForReading(const QString &path) {
    return tag_table::openFile(path.toStdString(), "rb");
}

SaveOutcome saveConvertedCsv(const QString &source, const std::string &sheet, const SourceStamp &stamp,
                             const tag_table::TagTableOptions &options, const ModbusSettings &settings,
                             const tag_table::ResultWording &wording, const QString &target,
                             WorkControl &control, bool bom, const TableCells *held) {
    if (const auto refused = refusal(source, stamp, target, held)) {
        return *refused;
    }
    const bool gone = held != nullptr && stampOf(source).size < 0;
    // A workbook's table is known by its sheet.
    const bool workbook = gone ? !sheet.empty() : tag_table::looksLikeWorkbook(source.toStdString());
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> table(workbook || gone ? nullptr : openForReading(source));
    if (!workbook && !gone && !table) {
        return {SaveFailure::SourceUnreadable, errno, {}};
    }
    control.total = static_cast<std::uint64_t>(stamp.size);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return {SaveFailure::CannotCreate, 0, file.errorString()};
    }
    SaveTarget saved(file, table.get(), control);
    tag_table::BomTarget bytes(saved, bom);
    tag_table::TableConversion done;
    tag_table::SheetConversion converted;
    int writeError = 0;
    {
        tag_table::OutputBuffer out(bytes);
        if (gone) {
            tag_table::CsvSheetSink csv(out);
            CancellableSink sink(csv, control);
            converted = convertHeld(*held, workbook, options, settings, wording, sink, control);
        } else if (workbook) {
            tag_table::CsvSheetSink csv(out);
            CancellableSink sink(csv, control);
            converted = tag_table::convertWorkbook(source.toStdString(), sheet, options, settings,
                                                   everyColumn(), wording, sink);
        } else {
            done = tag_table::convertTable(table.get(), options, settings, everyColumn(), wording, out);
        }
        out.flush();
        writeError = out.failed() ? out.error() : 0;
    }
    table.reset(); // closed before the rename, which Microsoft Windows refuses over an open file
    std::optional<SaveOutcome> failed;
    if (workbook || gone) {
        failed = sheetFailure(converted, control);
    } else if (control.cancelled) {
        failed = SaveOutcome{SaveFailure::Cancelled, 0, {}};
    } else if (done.readError != 0) {
        failed = SaveOutcome{SaveFailure::SourceUnreadable, done.readError, {}};
    } else if (done.headerFault) {
        failed = SaveOutcome{SaveFailure::SourceChanged, 0, {}}; // its header was good when it was opened
    }
    if (!failed && writeError != 0) {
        failed = SaveOutcome{SaveFailure::WriteFailed, writeError, {}};
    }
    if (failed) {
        file.cancelWriting();
        return *failed;
    }
    if (!file.commit()) {
        return {SaveFailure::CommitFailed, 0, file.errorString()};
    }
    SaveOutcome outcome;
    outcome.garbledInExcel = bytes.garbledInExcel();
    return outcome;
}

SaveOutcome saveKeptXlsx(const QString &source, const std::string &sheet, const SourceStamp &stamp,
                         const tag_table::TagTableOptions &options, const ModbusSettings &settings,
                         const tag_table::ResultWording &wording, const QString &target,
                         WorkControl &control) {
    if (const auto refused = refusal(source, stamp, target)) {
        return *refused;
    }
    control.total = tag_table::kKeptSteps;
    const auto saved =
        tag_table::saveKeptWorkbook(source.toStdString(), sheet, target.toStdString(), options, settings,
                                    everyColumn(), wording, [&control](std::uint64_t done) {
                                        control.done = done;
                                        return !control.cancelled;
                                    });
    switch (saved.fault) {
    case tag_table::KeptFault::None:
        return {};
    case tag_table::KeptFault::Unreadable:
        return saved.read == tag_table::XlsxFault::CannotOpen
                   ? SaveOutcome{SaveFailure::SourceUnreadable, saved.error, {}}
                   : SaveOutcome{SaveFailure::SourceChanged, 0, {}}; // it was read whole when it was opened
    case tag_table::KeptFault::NotConverted:
        return {SaveFailure::SourceChanged, 0, {}};
    case tag_table::KeptFault::CannotWrite:
        return {saved.error == ENOSPC || saved.error == 0 ? SaveFailure::WriteFailed
                                                          : SaveFailure::CannotCreate,
                saved.error,
                {}};
    case tag_table::KeptFault::CannotReplace:
        return {SaveFailure::CommitFailed, saved.error, {}};
    case tag_table::KeptFault::Cancelled:
        return {SaveFailure::Cancelled, 0, {}};
    default:
        return {SaveFailure::NotKeptWhole, 0, {}};
    }
}

SaveOutcome saveConvertedXlsx(const QString &source, const std::string &sheet, const SourceStamp &stamp,
                              const tag_table::TagTableOptions &options, const ModbusSettings &settings,
                              const tag_table::ResultWording &wording, const QString &target,
                              WorkControl &control, const TableCells *held) {
    if (const auto refused = refusal(source, stamp, target, held)) {
        return *refused;
    }
    const std::string path = source.toStdString();
    const bool gone = held != nullptr && stampOf(source).size < 0;
    const bool workbook = gone ? !sheet.empty() : tag_table::looksLikeWorkbook(path);
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> table(workbook || gone ? nullptr : openForReading(source));
    if (!workbook && !gone && !table) {
        return {SaveFailure::SourceUnreadable, errno, {}};
    }
    tag_table::XlsxWriter writer(target.toStdString(), "点表");
    tag_table::XlsxSheetSink xlsx(writer);
    CancellableSink sink(xlsx, control);
    const auto done =
        gone       ? convertHeld(*held, workbook, options, settings, wording, sink, control)
        : workbook ? tag_table::convertWorkbook(path, sheet, options, settings, everyColumn(), wording, sink)
                   : tag_table::convertCsvRows(table.get(), options, settings, everyColumn(), wording, sink);
    table.reset();
    if (const auto failed = sheetFailure(done, control)) {
        return *failed; // the writer, unfinished, leaves the target as it was
    }
    const auto finished = xlsx.failed() ? tag_table::XlsxWriteResult{xlsx.fault(), 0} : writer.finish();
    switch (finished.fault) {
    case tag_table::XlsxWriteFault::None:
        return {};
    case tag_table::XlsxWriteFault::CannotReplace:
        return {SaveFailure::CommitFailed, finished.error, {}};
    case tag_table::XlsxWriteFault::CannotWrite:
        return {finished.error == ENOSPC || finished.error == 0 ? SaveFailure::WriteFailed
                                                                : SaveFailure::CannotCreate,
                finished.error,
                {}};
    default:
        break;
    }
    return {SaveFailure::WriteFailed, 0, QStringLiteral("工作簿写不下其中一行的内容")};
}

} // namespace tarnovel
