// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/xlsx_writer.h"

#include "tag_table/saved_file.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#endif

namespace tarnovel::tag_table {
namespace {

constexpr std::size_t kLastRow = 1048576;
constexpr std::size_t kLastColumn = 16383;

// Debian's libxlsxwriter formats numbers with the C library's printf, which
// writes "1,5" under a locale with a decimal comma; this thread writes with
// the C locale's numbers while it calls the library. The Microsoft Windows
// build uses the library's own locale-independent formatting.
class CNumbers {
  public:
#ifndef _WIN32
    CNumbers() : m_c(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {}
    ~CNumbers() {
        if (m_c)
            freelocale(m_c);
    }
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

    class Scope {
      public:
        explicit Scope(const CNumbers &numbers)
            : m_previous(numbers.m_c ? uselocale(numbers.m_c) : nullptr) {}
        ~Scope() {
            if (m_previous)
                uselocale(m_previous);
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

      private:
        locale_t m_previous;
    };

  private:
    locale_t m_c;
#else
    struct Scope {
        explicit Scope(const CNumbers &) {}
    };
#endif
};

#ifdef _WIN32
// libxlsxwriter as mingw-w64 builds it opens the workbook through minizip's
// fopen, which takes a path in the ANSI code page, not UTF-8. The existing
// file is named by its short (8.3) path, which is ASCII where the volume
// makes short names, else in the ANSI code page where that holds every
// character of it; empty when neither does.
std::optional<std::string> libraryPathOf(const std::filesystem::path &path) {
    const std::wstring wide = path.wstring();
    std::wstring shortPath(MAX_PATH, L'\0');
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD length =
            GetShortPathNameW(wide.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
        if (length == 0)
            break;
        if (length < shortPath.size()) {
            shortPath.resize(length);
            if (std::all_of(shortPath.begin(), shortPath.end(), [](wchar_t c) { return c < 0x80; }))
                return std::string(shortPath.begin(), shortPath.end());
            break;
        }
        shortPath.resize(length);
    }
    BOOL lost = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
    if (size <= 0 || lost)
        return std::nullopt;
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                        narrow.data(), size, nullptr, &lost);
    return narrow;
}
#else
std::optional<std::string> libraryPathOf(const std::filesystem::path &path) {
    return path.string();
}
#endif

std::string temporaryBeside(const std::string &path) {
    std::random_device random;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", random());
    return path + suffix;
}

XlsxWriteFault faultOf(lxw_error error) {
    switch (error) {
    case LXW_NO_ERROR:
        return XlsxWriteFault::None;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return XlsxWriteFault::CellTooLong;
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return XlsxWriteFault::BeyondColumns;
    default:
        return XlsxWriteFault::CannotWrite;
    }
}

} // namespace

struct XlsxWriter::Workbook {
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *text = nullptr;
    CNumbers numbers;
};

XlsxWriter::XlsxWriter(const std::string &path, const std::string &sheetName)
    : m_workbook(std::make_unique<Workbook>()), m_path(path), m_temporary(temporaryBeside(path)) {
    CNumbers::Scope scope(m_workbook->numbers);
    // Rows go to the file as they come, so that a million rows never sit
    // in memory; strings are written inline then.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    // The temporary file is made here, so that a folder that cannot take it
    // is known with its errno before any row, and the library, which would
    // tell its own failure on stderr, never meets it.
    errno = 0;
    std::FILE *file = openFile(m_temporary, "wb");
    if (!file) {
        m_fault = XlsxWriteFault::CannotWrite;
        m_error = errno ? errno : EIO;
        return;
    }
    std::fclose(file);
    const auto libraryPath = libraryPathOf(pathFromUtf8(m_temporary));
    if (!libraryPath) {
        m_fault = XlsxWriteFault::CannotWrite;
        return;
    }
    m_workbook->workbook = workbook_new_opt(libraryPath->c_str(), &options);
    if (!m_workbook->workbook) {
        m_fault = XlsxWriteFault::CannotWrite;
        return;
    }
    if (sheetName.empty() ||
        workbook_validate_sheet_name(m_workbook->workbook, sheetName.c_str()) != LXW_NO_ERROR) {
        m_fault = XlsxWriteFault::BadSheetName;
        return;
    }
    m_workbook->sheet = workbook_add_worksheet(m_workbook->workbook, sheetName.c_str());
    m_workbook->text = workbook_add_format(m_workbook->workbook);
    if (!m_workbook->sheet || !m_workbook->text) {
        m_fault = XlsxWriteFault::CannotWrite;
        return;
    }
    format_set_num_format(m_workbook->text, "@");
}

XlsxWriter::~XlsxWriter() {
    if (!m_finished)
        discard();
}

// Frees the workbook unwritten and removes the temporary file.
void XlsxWriter::discard() {
    if (m_workbook->workbook)
        lxw_workbook_free(m_workbook->workbook);
    m_workbook->workbook = nullptr;
    std::error_code ignored;
    std::filesystem::remove(pathFromUtf8(m_temporary), ignored);
}

XlsxWriteFault XlsxWriter::writeRow(std::size_t number, const std::vector<XlsxCell> &cells,
                                    std::size_t extraColumn, const std::vector<std::string> &extra) {
    if (m_finished)
        return XlsxWriteFault::Finished;
    if (m_fault != XlsxWriteFault::None)
        return m_fault;
    if (number <= m_lastRow || number > kLastRow)
        return m_fault = XlsxWriteFault::RowOrder;
    m_lastRow = number;
    CNumbers::Scope scope(m_workbook->numbers);
    auto *sheet = m_workbook->sheet;
    const auto row = static_cast<lxw_row_t>(number - 1);
    auto check = [&](std::size_t column) {
        if (column > kLastColumn)
            m_fault = XlsxWriteFault::BeyondColumns;
        return m_fault == XlsxWriteFault::None;
    };
    for (const auto &cell : cells) {
        if (!check(cell.column))
            return m_fault;
        const auto column = static_cast<lxw_col_t>(cell.column);
        lxw_error error = LXW_NO_ERROR;
        switch (cell.kind) {
        case XlsxCell::Kind::Number: {
            double value = 0;
            const auto *end = cell.text.data() + cell.text.size();
            const auto [stop, parse] = std::from_chars(cell.text.data(), end, value);
            if (parse != std::errc() || stop != end || !std::isfinite(value))
                return m_fault = XlsxWriteFault::BadNumber;
            error = worksheet_write_number(sheet, row, column, value, nullptr);
            break;
        }
        case XlsxCell::Kind::Boolean:
            error = worksheet_write_boolean(sheet, row, column, cell.text == "TRUE", nullptr);
            break;
        case XlsxCell::Kind::String:
        case XlsxCell::Kind::Error:     // the library writes no error values: their text stays
        case XlsxCell::Kind::Formatted: // as shown: the source's format is not carried over
            error = worksheet_write_string(sheet, row, column, cell.text.c_str(), nullptr);
            break;
        }
        if ((m_fault = faultOf(error)) != XlsxWriteFault::None)
            return m_fault;
    }
    for (std::size_t k = 0; k < extra.size(); ++k) {
        if (!check(extraColumn + k))
            return m_fault;
        const auto column = static_cast<lxw_col_t>(extraColumn + k);
        // An empty string would be no cell: a blank text cell keeps the format.
        const auto error =
            extra[k].empty() ? worksheet_write_blank(sheet, row, column, m_workbook->text)
                             : worksheet_write_string(sheet, row, column, extra[k].c_str(), m_workbook->text);
        if ((m_fault = faultOf(error)) != XlsxWriteFault::None)
            return m_fault;
    }
    return m_fault;
}

XlsxWriteResult XlsxWriter::finish() {
    if (m_finished)
        return {XlsxWriteFault::Finished, 0};
    m_finished = true;
    if (m_fault != XlsxWriteFault::None) {
        discard();
        return {m_fault, m_error};
    }
    lxw_error closed = LXW_NO_ERROR;
    {
        CNumbers::Scope scope(m_workbook->numbers);
        closed = workbook_close(m_workbook->workbook);
        m_workbook->workbook = nullptr;
    }
    if (closed != LXW_NO_ERROR) {
        discard();
        return {XlsxWriteFault::CannotWrite, 0};
    }
    std::error_code error;
    std::filesystem::rename(pathFromUtf8(m_temporary), pathFromUtf8(m_path), error);
    if (error) {
        discard();
        return {XlsxWriteFault::CannotReplace, error.value()};
    }
    return {};
}

} // namespace tarnovel::tag_table
