// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/kept_workbook.h"

#include "tag_table/saved_file.h"
#include "tag_table/xml_scanner.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace tarnovel::tag_table {
namespace {

// Saves a converted tag table back into its own workbook in two passes over the source. The first
// converts the sheet's rows into CollectedRows, which keeps the result texts and finds the column
// where they go. The second, copyWorkbook, copies the zip entry by entry and sends only the
// sheet's XML through SheetRewriter, which puts the result cells in as the markup streams by.
// saveKeptWorkbook runs both passes once checkKeptWorkbook has found nothing to refuse, and
// commits the target only after a copy without fault.
constexpr std::size_t kLastColumn = 16383; // XFD, from 0
// Stands for a missing column. As the bound given to addRowsBefore it lets out all rows still
// pending.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kStrictNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// --- minizip's file functions over a FILE stream opened elsewhere, so that
// names in UTF-8 open on every system.

voidpf openStream(voidpf opaque, const void *, int) {
    // The stream is already open and comes in as the opaque pointer, so the path and mode minizip
    // passes are left unread.
    return opaque;
}

uLong readStream(voidpf, voidpf stream, void *buffer, uLong size) {
    return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<std::FILE *>(stream)));
}

uLong writeStream(voidpf, voidpf stream, const void *buffer, uLong size) {
    return static_cast<uLong>(std::fwrite(buffer, 1, size, static_cast<std::FILE *>(stream)));
}

ZPOS64_T tellStream(voidpf, voidpf stream) {
#ifdef _WIN32
    // ftell returns a long, which has 32 bits on Microsoft Windows and cannot count past 2 GiB, so
    // the 64-bit call is needed for large workbooks.
    return static_cast<ZPOS64_T>(_ftelli64(static_cast<std::FILE *>(stream)));
#else
    return static_cast<ZPOS64_T>(ftello(static_cast<std::FILE *>(stream)));
#endif
}

long seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
                       : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                          : SEEK_SET;
#ifdef _WIN32
    return _fseeki64(static_cast<std::FILE *>(stream), static_cast<__int64>(offset), whence);
#else
    return fseeko(static_cast<std::FILE *>(stream), static_cast<off_t>(offset), whence);
#endif
}

int closeStream(voidpf, voidpf) {
    return 0; // the stream's owner closes it
}

int errorStream(voidpf, voidpf stream) {
    return std::ferror(static_cast<std::FILE *>(stream));
}

// The order is that of the struct's members, with the stream last as the opaque pointer that
// openStream hands back. The FILE must outlive the zip handle made from it, because closeStream
// leaves it open.
zlib_filefunc64_def streamFunctions(std::FILE *file) {
    return {openStream, readStream, writeStream, tellStream, seekStream, closeStream, errorStream, file};
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// A holder with this closer is declared after the file's, so it is destroyed first and minizip is
// done with the stream before fclose.
struct UnzipCloser {
    void operator()(void *zip) const { unzClose(zip); }
};

std::string lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

// `end` must be given in lower case, as only `text` is lowered.
bool endsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && lower(text.substr(text.size() - end.size())) == end;
}

// An entry's name, and its information, at the zip's current entry.
struct Entry {
    unz_file_info64 info{};
    std::string name;
    std::string extra;   // the central directory's extra field
    std::string comment; // the entry's comment
};

std::optional<Entry> currentEntry(void *zip) {
    Entry entry;
    // Asked twice: the first call, without buffers, gives the three lengths, and the second fills
    // strings resized to exactly those. minizip adds no closing NUL to a buffer that is just full,
    // but std::string keeps its own.
    if (unzGetCurrentFileInfo64(zip, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return std::nullopt;
    }
    entry.name.resize(entry.info.size_filename);
    entry.extra.resize(entry.info.size_file_extra);
    entry.comment.resize(entry.info.size_file_comment);
    if (unzGetCurrentFileInfo64(zip, &entry.info, entry.name.data(), static_cast<uLong>(entry.name.size()),
                                entry.extra.data(), static_cast<uLong>(entry.extra.size()),
                                entry.comment.data(), static_cast<uLong>(entry.comment.size())) != UNZ_OK) {
        return std::nullopt;
    }
    return entry;
}

// A small part inflated whole, up to `limit` bytes.
std::optional<std::string> smallPart(void *zip, const std::string &name, std::size_t limit) {
    // The 2 asks minizip to compare names without case.
    if (unzLocateFile(zip, name.c_str(), 2) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    int read = 0;
    // The size is looked at between reads, so a part is given up when bytes still come after
    // `limit` has been passed; the loop then ends with `read` above zero.
    while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0 && bytes.size() <= limit) {
        bytes.append(buffer, static_cast<std::size_t>(read));
    }
    // The close stands first so that it runs whatever the reads gave; it also reports a CRC
    // mismatch of a part read to its end. `read` is zero only at a proper end: negative is an
    // error, positive means the limit was passed.
    const bool whole = unzCloseCurrentFile(zip) == UNZ_OK && read == 0;
    return whole ? std::optional(std::move(bytes)) : std::nullopt;
}

// --- A1 references.

std::string columnName(std::size_t column) {
    // Letters count from 1 with no zero digit, hence the n - 1 in each step. Column 27 starts with
    // n = 28: 27 % 26 is 1, so B; then n = 27 / 26 = 1 puts A before it, and the name is AB.
    std::string name;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    return name;
}

struct CellRef {
    std::size_t column = kNone; // from 0; kNone without letters
    std::size_t row = 0;        // from 1; 0 without digits
};

// Takes letters, digits or both: B12 is column 1 and row 12, while 12 alone leaves the column
// kNone. Digits must run to the end of the text, so B2C and $B$2 give nullopt.
std::optional<CellRef> parseRef(std::string_view ref) {
    CellRef cell;
    std::size_t i = 0;
    std::size_t column = 0;
    for (; i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z')); ++i) {
        // XFD gives 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384, the largest value let
        // through. Checking after each letter also keeps a long run of letters from overflowing.
        column = column * 26 + static_cast<std::size_t>((ref[i] | 0x20) - 'a' + 1);
        if (column > kLastColumn + 1) {
            return std::nullopt;
        }
    }
    cell.column = column == 0 ? kNone : column - 1;
    if (i < ref.size()) {
        const auto [end, error] = std::from_chars(ref.data() + i, ref.data() + ref.size(), cell.row);
        if (error != std::errc() || end != ref.data() + ref.size()) {
            return std::nullopt;
        }
    }
    return cell;
}

// --- The first read: each row's results, kept small.

struct PendingRow {
    // The row's number as in the sheet's r attribute. SheetRewriter goes through the rows once,
    // forwards, so they must be in rising order.
    std::size_t number = 0;
    std::string results; // the row's result texts, each ended by a NUL
};

// Takes the converted rows in place of a written table and keeps just what the second pass needs:
// the result texts, the columns in use and the place of earlier results.
class CollectedRows final : public SheetSink {
  public:
    void row(std::size_t number, const std::vector<XlsxCell> &cells, std::size_t width,
             const std::vector<std::string> &results) override {
        // Counted before the early return below, so that rows without results also push the
        // results right; otherwise new cells could land on theirs. The last cell is taken as the
        // rightmost.
        m_used = std::max(m_used, cells.empty() ? width : std::max(width, cells.back().column + 1));
        // A row whose results are all empty needs no cells. A kept row therefore has at least one
        // text, and so at least one result column.
        if (std::all_of(results.begin(), results.end(), [](const auto &text) { return text.empty(); })) {
            return;
        }
        // Must come before the push_back, since an empty m_rows is what marks the header.
        if (m_rows.empty()) {
            findEarlierResults(cells, results);
        }
        PendingRow pending{number, {}};
        // Empty texts get their NUL too, so that the position of a text still tells its column: A,
        // nothing, B is kept as A NUL NUL B NUL.
        for (const std::string &text : results) {
            pending.results += text;
            pending.results += '\0';
        }
        m_rows.push_back(std::move(pending));
    }
    bool failed() const override { return false; }

    std::vector<PendingRow> &rows() { return m_rows; }
    // The columns that rows with a value reach, and the header's.
    std::size_t used() const { return m_used; }
    // The first column of the results an earlier save put at the header's
    // end under the same headings, which are replaced rather than added again.
    std::optional<std::size_t> earlier() const { return m_earlier; }

  private:
    // The first row with results is the header's, its results the headings.
    void findEarlierResults(const std::vector<XlsxCell> &cells, const std::vector<std::string> &headings) {
        // Compares the header's last `count` cells with the headings. With header cells in columns
        // 0 to 4 and two headings, the cells in columns 3 and 4 are compared, and a match gives 3.
        // One difference leaves m_earlier empty, and the results are then added on the right.
        const std::size_t count = headings.size();
        // At least one cell has to remain for the table's own columns, so a header made of the
        // headings alone is not taken for an earlier save.
        if (cells.size() <= count) {
            return;
        }
        const std::size_t first = cells.size() - count;
        for (std::size_t i = 0; i < count; ++i) {
            const XlsxCell &cell = cells[first + i];
            if (cell.column != cells[first].column + i || cell.kind != XlsxCell::Kind::String ||
                cell.text != headings[i]) {
                return;
            }
        }
        m_earlier = cells[first].column;
    }

    std::vector<PendingRow> m_rows;
    std::size_t m_used = 0;
    std::optional<std::size_t> m_earlier;
};

// --- The second read: the sheet's XML copied as it is, with the result
// cells put in before each row's end.

std::string_view localName(std::string_view name) {
    // A sheet may bind its namespace to a prefix, so elements are told apart without it: x:row and
    // row both give row.
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Keeps the colon, so that the result can be put straight before a name; empty for a name without
// a prefix.
std::string_view prefixOf(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where an attribute's value lies in a start tag, as written.
struct Span {
    // An offset into the tag rather than a view, so that a caller can copy what lies before and
    // after the value and put a new one between.
    std::size_t at = 0;
    std::size_t size = 0;
};

std::string_view tagName(std::string_view tag) {
    // Starts after the tag's first character, whatever it is, so an end tag works too once its
    // opening bracket is cut off: the slash then takes that place.
    std::size_t end = 1;
    while (end < tag.size() && !isBlank(tag[end]) && tag[end] != '/' && tag[end] != '>') {
        ++end;
    }
    return tag.substr(1, end - 1);
}

// Goes attribute by attribute instead of searching the text, so that r is not found inside another
// name or a value. In a c tag that opens with r="B2", the value lies at offset 6 with size 2.
std::optional<Span> attributeSpan(std::string_view tag, std::string_view wanted) {
    std::size_t i = 1 + tagName(tag).size();
    while (i < tag.size()) {
        while (i < tag.size() && isBlank(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') {
            return std::nullopt;
        }
        const std::size_t nameStart = i;
        while (i < tag.size() && tag[i] != '=' && !isBlank(tag[i])) {
            ++i;
        }
        const auto name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && (isBlank(tag[i]) || tag[i] == '=')) {
            ++i;
        }
        if (i >= tag.size()) {
            return std::nullopt;
        }
        const char quote = tag[i];
        const auto close = tag.find(quote, i + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        if (name == wanted) {
            return Span{i + 1, close - i - 1};
        }
        i = close + 1;
    }
    return std::nullopt;
}

// Text as an inline string's content: markup characters as references,
// line breaks kept, and what Excel would read as _xHHHH_ escaped.
void appendEscaped(std::string &out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '\r') {
            // An XML reader turns a bare carriage return into a line feed; a reference keeps it.
            out += "&#13;";
        } else if (byte < 0x20 && c != '\t' && c != '\n') {
            // XML 1.0 has no way to write the other control characters, so they take Excel's form:
            // byte 0x1F splits into 1 and 15 and becomes _x001F_.
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "_x00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
            out += '_';
        } else if (c == '_' && text.substr(i).starts_with("_x")) {
            // Only the underscore is replaced, and the x follows in the next round: _x0041_
            // becomes _x005F_x0041_, which reads back as the same text and not as the letter A.
            out += "_x005F_";
        } else {
            out += c;
        }
    }
}

// Why the rewrite stopped.
enum class RewriteFault {
    None,
    Malformed,     // the XML breaks off, or a row or cell reference cannot be read
    Strict,        // the sheet's root names the strict namespace
    BeyondColumns, // a result would lie past XFD
};

// A state machine over the sheet's XML, fed in pieces that may break anywhere. Markup it has no
// reason to change goes out byte for byte. It moves forwards only: m_next is the next row whose
// results are not yet written, so the sheet's rows and the pending ones must both rise. On a fault
// feed() returns false and fault() has the reason.
class SheetRewriter {
  public:
    // With `replace`, `start` is where an earlier save's results are: from
    // the header row on, the cells under them are replaced.
    SheetRewriter(const std::vector<PendingRow> &rows, std::size_t start, std::size_t count, bool replace,
                  std::string &out)
        : m_rows(rows), m_start(start), m_count(count), m_out(out),
          m_replaceFrom(replace && !rows.empty() ? rows.front().number : 0) {}

    RewriteFault fault() const { return m_fault; }
    std::size_t start() const { return m_start; }

    // Takes the next piece of the part; its output is appended to `out`.
    bool feed(std::string_view piece, bool last) {
        // What the last call left unfinished stands at the front of m_buffer, so markup split
        // between two pieces is seen whole.
        m_buffer.append(piece);
        std::size_t at = 0;
        while (at < m_buffer.size() && m_fault == RewriteFault::None) {
            // Text between markup need not wait for its end: it goes out as far as it has come,
            // and the rest follows with the next piece.
            if (m_buffer[at] != '<') {
                const auto next = m_buffer.find('<', at);
                const auto end = next == std::string::npos ? m_buffer.size() : next;
                if (!m_skipping) {
                    m_out.append(m_buffer, at, end - at);
                }
                at = end;
                continue;
            }
            const auto end = tokenEnd(at, last);
            if (end == std::string::npos) {
                break;
            }
            // The token is a view into m_buffer, so take() and all it calls must leave the buffer
            // alone; it is trimmed only after the loop.
            take(std::string_view(m_buffer).substr(at, end - at));
            at = end;
        }
        m_buffer.erase(0, at);
        // Nothing may be left at the end. Markup without its close is Malformed, and so is a row
        // whose results found no place, for instance in a part without sheetData.
        if (last && m_fault == RewriteFault::None && (!m_buffer.empty() || m_next < m_rows.size())) {
            m_fault = RewriteFault::Malformed;
        }
        return m_fault == RewriteFault::None;
    }

  private:
    // One past the markup that starts at `at`, or npos when it goes on in the next piece.
    std::size_t tokenEnd(std::size_t at, bool last) const {
        const std::string_view rest = std::string_view(m_buffer).substr(at);
        const auto closedBy = [&](std::string_view open, std::string_view close) {
            const auto found = rest.find(close, open.size());
            return found == std::string_view::npos ? std::string::npos : at + found + close.size();
        };
        // Comments, CDATA sections and tags end in different ways, and the first few bytes may fit
        // more than one of them. On the last piece there is nothing to wait for.
        if (!last && rest.size() < 9 &&
            (std::string_view("<![CDATA[").starts_with(rest) ||
             std::string_view("<!--").starts_with(rest.substr(0, 4)))) {
            return std::string::npos; // which kind it is shows in the next piece
        }
        if (rest.starts_with("<!--")) {
            return closedBy("<!--", "-->");
        }
        if (rest.starts_with("<![CDATA[")) {
            return closedBy("<![CDATA[", "]]>");
        }
        if (rest.starts_with("<?")) {
            return closedBy("<?", "?>");
        }
        // A closing bracket within quotes belongs to a value and does not end the tag; a quote is
        // closed only by its own kind.
        char quote = 0;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (quote != 0) {
                quote = rest[i] == quote ? 0 : quote;
            } else if (rest[i] == '"' || rest[i] == '\'') {
                quote = rest[i];
            } else if (rest[i] == '>') {
                return at + i + 1;
            }
        }
        return std::string::npos;
    }

    void take(std::string_view token) {
        // The markup inside the cell goes with it, and the cell's own end tag is the last token
        // dropped.
        if (m_skipping) {
            // An earlier result cell, dropped up to its end.
            m_skipping = !(token.size() > 2 && token[1] == '/' && localName(tagName(token.substr(1))) == "c");
            return;
        }
        if (token.size() < 3 || token[1] == '!' || token[1] == '?') {
            m_out += token;
            return;
        }
        if (token[1] == '/') {
            const auto name = localName(tagName(token.substr(1)));
            // Results go out before the row's end tag. In a replaced row startCell may have
            // written them already; addResults then finds nothing pending for this row.
            if (m_inRow && name == "row") {
                m_inRow = false;
                // Pending rows that belong below this one are not touched here; they wait for the
                // next row or for the end of sheetData.
                addResults();
            } else if (m_inData && name == "sheetData") {
                m_inData = false;
                // Results below the sheet's last row get rows of their own here, while still
                // inside sheetData.
                addRowsBefore(kNone);
            }
            m_out += token;
            return;
        }
        const auto fullName = tagName(token);
        const auto name = localName(fullName);
        const bool empty = token[token.size() - 2] == '/';
        if (!m_rootSeen) {
            m_rootSeen = true;
            if (token.find(kStrictNamespace) != std::string_view::npos) {
                m_fault = RewriteFault::Strict;
                return;
            }
        }
        // Taken only before sheetData, because the start column must be settled before the first
        // row is written.
        if (name == "dimension" && !m_dataSeen) {
            dimension(token);
        } else if (name == "sheetData" && !m_dataSeen) {
            m_dataSeen = true;
            m_prefix = prefixOf(fullName);
            if (!empty) {
                m_inData = true;
                m_out += token;
            } else if (m_next < m_rows.size()) {
                // An empty sheetData is opened up to hold the rows: the closing slash and bracket
                // are cut off, and a matching end tag follows the rows.
                m_out += token.substr(0, token.size() - 2);
                m_out += '>';
                addRowsBefore(kNone);
                m_out.append("</").append(fullName).append(">");
            } else {
                m_out += token;
            }
        } else if (m_inData && !m_inRow && name == "row") {
            startRow(token, fullName, empty);
        } else if (m_inRow && name == "c") {
            startCell(token);
        } else {
            m_out += token;
        }
    }

    // The dimension covers the result columns too. The results start right
    // of it, so that they stand under their headers in every row.
    void dimension(std::string_view tag) {
        // A single reference such as B2 counts as both corners. With A1:C10, two result columns, a
        // given start of at most 3 and results in rows 1 to 12, the start becomes column 3 and the
        // reference A1:E12. A dimension that cannot be read is copied as it is and leaves the
        // start alone.
        const auto span = attributeSpan(tag, "ref");
        if (!span) {
            m_out += tag;
            return;
        }
        const auto ref = tag.substr(span->at, span->size);
        const auto colon = ref.find(':');
        const auto first = parseRef(ref.substr(0, colon));
        const auto last = colon == std::string_view::npos ? first : parseRef(ref.substr(colon + 1));
        if (!first || !last || first->column == kNone || last->column == kNone || first->row == 0 ||
            last->row == 0) {
            m_out += tag;
            return;
        }
        // Earlier results can lie within the dimension, so when they are replaced its right edge
        // would move the start past them.
        if (m_replaceFrom == 0) {
            m_start = std::max(m_start, last->column + 1);
        }
        if (m_rows.empty()) {
            m_out += tag;
            return;
        }
        // A row is pending at this point, so m_count is at least 1 and the subtraction cannot
        // wrap.
        if (m_start + m_count - 1 > kLastColumn) {
            m_fault = RewriteFault::BeyondColumns;
            return;
        }
        const std::size_t top = std::min(first->row, m_rows.front().number);
        const std::size_t bottom = std::max(last->row, m_rows.back().number);
        const std::size_t right = m_start + m_count - 1;
        m_out += tag.substr(0, span->at);
        m_out += columnName(first->column) + std::to_string(top) + ":" + columnName(right) +
                 std::to_string(bottom);
        m_out += tag.substr(span->at + span->size);
    }

    // Settles the row's number, writes the pending rows that belong above it, then the row's own
    // tag. A row without r follows the one before. A number that does not rise is Malformed, as
    // results could no longer be put in order.
    void startRow(std::string_view tag, std::string_view fullName, bool empty) {
        std::size_t number = m_row + 1;
        if (const auto span = attributeSpan(tag, "r")) {
            const auto text = tag.substr(span->at, span->size);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (error != std::errc() || end != text.data() + text.size() || number <= m_row) {
                m_fault = RewriteFault::Malformed;
                return;
            }
        }
        // Must come before the assignments below, since it moves m_row, m_lastColumn and m_rowName
        // to the rows it makes.
        addRowsBefore(number);
        m_row = number;
        m_lastColumn = kNone;
        m_rowName.assign(fullName);
        const bool results = m_next < m_rows.size() && m_rows[m_next].number == number;
        std::string_view rest = tag;
        // A row's spans, a hint of the columns its cells reach, grows to the results.
        if (const auto span = attributeSpan(tag, "spans"); span && results) {
            // spans counts from 1 and m_start from 0, so the last result column is m_start +
            // m_count here: 1:3 with a start of 3 and two results becomes 1:5. Of several ranges
            // the last one grows. An end that cannot be read leaves the tag unchanged.
            const auto spans = tag.substr(span->at, span->size);
            const auto colon = spans.rfind(':');
            std::size_t end = 0;
            if (colon != std::string_view::npos &&
                std::from_chars(spans.data() + colon + 1, spans.data() + spans.size(), end).ec ==
                    std::errc()) {
                m_out += tag.substr(0, span->at + colon + 1);
                m_out += std::to_string(std::max(end, m_start + m_count));
                rest = tag.substr(span->at + span->size);
            }
        }
        // A row written as one empty tag has no end tag to put results before, so it is opened,
        // filled and closed at once, and m_inRow stays false.
        if (empty && results) {
            m_out += rest.substr(0, rest.size() - 2);
            m_out += '>';
            addResults();
            m_out.append("</").append(fullName).append(">");
        } else {
            m_inRow = !empty;
            m_out += rest;
        }
    }

    // Decides whether a cell is copied or dropped as an earlier result, and whether the new
    // results must go before it. A cell without r stands right of the one before, or in column 0
    // when it is the first.
    void startCell(std::string_view tag) {
        std::size_t column = m_lastColumn == kNone ? 0 : m_lastColumn + 1;
        if (const auto span = attributeSpan(tag, "r")) {
            const auto cell = parseRef(tag.substr(span->at, span->size));
            if (!cell || cell->column == kNone) {
                m_fault = RewriteFault::Malformed;
                return;
            }
            column = cell->column;
        }
        // From the header row down, cells under the result columns go, even in a row that now has
        // no results. Several cells of a row can come here, but only the first call of addResults
        // finds the row pending.
        if (m_replaceFrom != 0 && m_row >= m_replaceFrom && column >= m_start) {
            // The results go before the first cell under them or right of them.
            addResults();
            if (column < m_start + m_count) {
                // A cell written as one empty tag has no end tag to wait for; skipping from it
                // would swallow the cells after it.
                m_skipping = tag[tag.size() - 2] != '/';
                return;
            }
        }
        m_lastColumn = column;
        m_out += tag;
    }

    // The results of rows before `number` that have no row element of their own.
    void addRowsBefore(std::size_t number) {
        // Sets the row's state as startRow does, since addResults reads it. Each call of
        // addResults moves m_next on, which is what ends the loop.
        while (m_next < m_rows.size() && m_rows[m_next].number < number) {
            m_row = m_rows[m_next].number;
            m_lastColumn = kNone;
            m_rowName = m_prefix + "row";
            m_out.append("<").append(m_rowName).append(" r=\"").append(std::to_string(m_row)).append("\">");
            addResults();
            m_out.append("</").append(m_rowName).append(">");
        }
    }

    // The current row's results, if it has any, right of its last cell.
    void addResults() {
        if (m_next >= m_rows.size() || m_rows[m_next].number != m_row) {
            return;
        }
        const std::string_view results = m_rows[m_next++].results;
        // A cell the dimension left out pushes its row's results right.
        std::size_t column =
            m_lastColumn == kNone || m_replaceFrom != 0 ? m_start : std::max(m_start, m_lastColumn + 1);
        // With a start of 3 and a last cell in column 5 the results begin at column 6. That can
        // pass the last column even where the dimension's check did not, so it is checked again.
        if (column + m_count - 1 > kLastColumn) {
            m_fault = RewriteFault::BeyondColumns;
            return;
        }
        const std::string prefix(prefixOf(m_rowName));
        const std::string row = std::to_string(m_row);
        std::size_t at = 0;
        for (std::size_t i = 0; i < m_count; ++i, ++column) {
            const auto end = results.find('\0', at);
            const auto text = results.substr(at, end - at);
            at = end + 1;
            // An empty result gets no cell, but the column still moves on, so the later results
            // stay under their headings.
            if (text.empty()) {
                continue;
            }
            // Blanks at a text's ends can be lost on reading unless the element asks to keep them.
            // Empty texts have been passed over, so front() and back() exist.
            const bool keepBlanks = isBlank(text.front()) || isBlank(text.back()) ||
                                    text.find_first_of("\n\t") != std::string_view::npos;
            // Inline strings keep the change within this one part; shared ones would need the
            // workbook's string table rewritten as well.
            m_out.append("<").append(prefix).append("c r=\"").append(columnName(column)).append(row);
            m_out.append("\" t=\"inlineStr\"><").append(prefix).append("is><").append(prefix).append("t");
            m_out.append(keepBlanks ? " xml:space=\"preserve\">" : ">");
            appendEscaped(m_out, text);
            m_out.append("</").append(prefix).append("t></").append(prefix).append("is></");
            m_out.append(prefix).append("c>");
        }
    }

    // Held by reference, as is m_out: the caller's rows and output string must outlive the
    // rewriter.
    const std::vector<PendingRow> &m_rows;
    std::size_t m_next = 0; // the next row with results
    std::size_t m_start;    // the first result column
    std::size_t m_count;    // result columns
    std::string &m_out;
    std::string m_buffer; // markup that goes on in the next piece
    std::string m_prefix; // sheetData's namespace prefix, for rows made anew
    std::string m_rowName;
    // The number of the row begun last; 0 before the first, so a row numbered 0 is refused.
    std::size_t m_row = 0;
    // The last column copied in the current row; kNone while it has none.
    std::size_t m_lastColumn = kNone;
    bool m_rootSeen = false;
    bool m_dataSeen = false;
    bool m_inData = false;
    bool m_inRow = false;
    std::size_t m_replaceFrom; // the header row, when an earlier save's results are replaced; else 0
    bool m_skipping = false;   // within an earlier result cell
    RewriteFault m_fault = RewriteFault::None;
};

// --- The zip written again.

// The extra field without its Zip64 block: minizip writes its own sizes.
std::string withoutZip64(std::string_view extra) {
    std::string kept;
    std::size_t at = 0;
    // The field is a run of blocks: two bytes of id and two of size, low byte first, then the
    // data. A block with id 1 and size 16 takes 20 bytes and is passed over whole.
    while (at + 4 <= extra.size()) {
        const auto id = static_cast<unsigned>(static_cast<unsigned char>(extra[at])) |
                        static_cast<unsigned>(static_cast<unsigned char>(extra[at + 1])) << 8;
        const auto size = static_cast<std::size_t>(static_cast<unsigned char>(extra[at + 2])) |
                          static_cast<std::size_t>(static_cast<unsigned char>(extra[at + 3])) << 8;
        // A block that claims more than is left ends the walk, and neither it nor what follows is
        // kept.
        if (at + 4 + size > extra.size()) {
            break;
        }
        if (id != 0x0001) {
            kept.append(extra.substr(at, 4 + size));
        }
        at += 4 + size;
    }
    return kept;
}

zip_fileinfo fileInfoOf(const unz_file_info64 &info) {
    zip_fileinfo file{};
    file.tmz_date.tm_sec = info.tmu_date.tm_sec;
    file.tmz_date.tm_min = info.tmu_date.tm_min;
    file.tmz_date.tm_hour = info.tmu_date.tm_hour;
    file.tmz_date.tm_mday = info.tmu_date.tm_mday;
    file.tmz_date.tm_mon = info.tmu_date.tm_mon;
    file.tmz_date.tm_year = info.tmu_date.tm_year;
    // minizip uses dosDate when it is not zero and works the date out from tmz_date otherwise.
    file.dosDate = info.dosDate;
    file.internal_fa = info.internal_fa;
    file.external_fa = info.external_fa;
    return file;
}

constexpr uLong kUtf8Names = 0x800; // the general purpose flag for UTF-8 names

struct CopyResult {
    KeptFault fault = KeptFault::None;
    XlsxFault read = XlsxFault::None;
    int error = 0;
    std::size_t start = 0;
};

CopyResult writeError(std::FILE *file) {
    // Relies on errno having been cleared before the copy. When no call set it, a stream in error
    // gives EIO and anything else ENOSPC, so a failed write does not come back with error 0.
    return {KeptFault::CannotWrite, XlsxFault::None, errno != 0 ? errno : (std::ferror(file) ? EIO : ENOSPC)};
}

// `copied` hears the share of the entries copied, from 0 to 1; false from it stops the copy.
CopyResult copyWorkbook(void *in, std::FILE *file, const std::string &sheetPart,
                        const std::vector<PendingRow> &rows, std::size_t start, std::size_t count,
                        bool replace, const std::function<bool(double)> &copied) {
    // Writes each entry in the source's order, with its name, date, attributes and comment. The
    // first fault ends the walk and stays the result, as later steps report only while there is
    // none.
    auto functions = streamFunctions(file);
    zipFile out = zipOpen2_64(file, APPEND_STATUS_CREATE, nullptr, &functions);
    if (out == nullptr) {
        return writeError(file);
    }
    CopyResult result{KeptFault::None, XlsxFault::None, 0, start};
    const auto unreadable = [&](XlsxFault fault) { result = {KeptFault::Unreadable, fault, 0, start}; };
    std::vector<char> buffer(1 << 16);
    std::string rewritten;
    bool sheetSeen = false;
    unz_global_info64 zipInfo{};
    // At least 1, because the share told to `copied` is divided by it.
    const double entries = unzGetGlobalInfo64(in, &zipInfo) == UNZ_OK && zipInfo.number_entry > 0
                               ? static_cast<double>(zipInfo.number_entry)
                               : 1.0;
    std::uint64_t done = 0;
    int at = unzGoToFirstFile(in);
    for (; at == UNZ_OK && result.fault == KeptFault::None; at = unzGoToNextFile(in), ++done) {
        auto entry = currentEntry(in);
        if (!entry) {
            unreadable(XlsxFault::Malformed);
            break;
        }
        // Part names are compared without case, as the package's rules have it.
        const bool sheet = lower(entry->name) == lower(sheetPart);
        sheetSeen = sheetSeen || sheet;
        int method = 0;
        int level = 0;
        // The last argument asks for raw data: 0 inflates the sheet so that its XML can be
        // changed, 1 hands over the other entries still compressed, so their bytes stay the same.
        if (unzOpenCurrentFile2(in, &method, &level, sheet ? 0 : 1) != UNZ_OK) {
            unreadable(XlsxFault::Malformed);
            break;
        }
        const auto zipInfo = fileInfoOf(entry->info);
        const std::string global = withoutZip64(entry->extra);
        // Without a buffer the call gives the size of the local header's extra field, which can
        // differ from the central directory's. An error counts as an empty field.
        std::string local(static_cast<std::size_t>(std::max(unzGetLocalExtrafield(in, nullptr, 0), 0)), '\0');
        if (!local.empty()) {
            unzGetLocalExtrafield(in, local.data(), static_cast<unsigned>(local.size()));
        }
        local = withoutZip64(local);
        // A raw entry's sizes are known beforehand; Zip64 is needed once either no longer fits in
        // 32 bits.
        const int zip64 =
            entry->info.uncompressed_size >= 0xFFFFFFFFU || entry->info.compressed_size >= 0xFFFFFFFFU;
        // This header goes out before the rewritten sheet's size is known. The sheet therefore
        // takes Zip64 from half the 32-bit range on, which leaves room for the added cells.
        if (zipOpenNewFileInZip4_64(
                out, entry->name.c_str(), &zipInfo, local.data(), static_cast<uInt>(local.size()),
                global.data(), static_cast<uInt>(global.size()),
                entry->comment.empty() ? nullptr : entry->comment.c_str(), sheet ? Z_DEFLATED : method,
                sheet ? Z_DEFAULT_COMPRESSION : level, sheet ? 0 : 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                nullptr, 0, entry->info.version, entry->info.flag & kUtf8Names,
                sheet ? (entry->info.uncompressed_size >= 0x7FFFFFFFU ? 1 : 0) : zip64) != ZIP_OK) {
            unzCloseCurrentFile(in);
            result = writeError(file);
            break;
        }
        std::optional<SheetRewriter> rewriter;
        if (sheet) {
            rewriter.emplace(rows, start, count, replace, rewritten);
        }
        bool checkedStart = false;
        int read = 0;
        // Raw entries are read as stored, the sheet inflated.
        const double size = static_cast<double>(
            std::max<ZPOS64_T>(sheet ? entry->info.uncompressed_size : entry->info.compressed_size, 1));
        double readInEntry = 0;
        while ((read = unzReadCurrentFile(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
            // With the second of four entries half read, the share is (1 + 0.5) / 4 = 0.375. The
            // min keeps an entry within its own part when more bytes come than its header gives.
            readInEntry += read;
            if (copied &&
                !copied((static_cast<double>(done) + std::min(readInEntry / size, 1.0)) / entries)) {
                result.fault = KeptFault::Cancelled;
                break;
            }
            std::string_view piece(buffer.data(), static_cast<std::size_t>(read));
            if (rewriter) {
                // The rewriter looks for single bytes such as brackets and quotes, so the encoding
                // must be settled before the first piece is fed.
                if (!checkedStart) {
                    checkedStart = true;
                    if (!readsAsUtf8(piece)) {
                        result.fault = KeptFault::NotUtf8;
                        break;
                    }
                }
                rewritten.clear();
                // The reason stays in the rewriter and is turned into a result after the loop.
                // `read` is still above zero then, so the final feed is passed over.
                if (!rewriter->feed(piece, false)) {
                    break;
                }
                piece = rewritten;
            }
            if (zipWriteInFileInZip(out, piece.data(), static_cast<unsigned>(piece.size())) != ZIP_OK) {
                result = writeError(file);
                break;
            }
        }
        // Only a part read to its end gets the final feed, which tells the rewriter that nothing
        // follows. A fault it finds is taken up by the switch below.
        if (rewriter && result.fault == KeptFault::None && read == 0) {
            rewritten.clear();
            rewriter->feed({}, true);
            if (zipWriteInFileInZip(out, rewritten.data(), static_cast<unsigned>(rewritten.size())) !=
                ZIP_OK) {
                result = writeError(file);
            }
        }
        if (rewriter && result.fault == KeptFault::None) {
            switch (rewriter->fault()) {
            case RewriteFault::None:
                break;
            case RewriteFault::Malformed:
                unreadable(XlsxFault::Malformed);
                break;
            case RewriteFault::Strict:
                result.fault = KeptFault::Strict;
                break;
            case RewriteFault::BeyondColumns:
                result.fault = KeptFault::BeyondColumns;
                break;
            }
            result.start = rewriter->start();
        }
        // Raw, the entry's CRC is not checked: it is copied as it came.
        const bool closed = unzCloseCurrentFile(in) == UNZ_OK;
        // A negative `read` is a failed read. For the inflated sheet the close also fails when the
        // CRC does not match.
        if (result.fault == KeptFault::None && (read < 0 || !closed)) {
            unreadable(XlsxFault::Malformed);
        }
        // minizip did not see a raw entry's content, so the size and CRC have to be given to it
        // from the source's directory.
        const int written = sheet
                                ? zipCloseFileInZip(out)
                                : zipCloseFileInZipRaw64(out, entry->info.uncompressed_size, entry->info.crc);
        if (result.fault == KeptFault::None && written != ZIP_OK) {
            result = writeError(file);
        }
    }
    // A central directory that breaks off, or a copy without the sheet's
    // results, must not pass for a saved workbook.
    if (result.fault == KeptFault::None && (at != UNZ_END_OF_LIST_OF_FILE || !sheetSeen)) {
        unreadable(XlsxFault::Malformed);
    }
    unz_global_info64 global{};
    std::string comment;
    // A zip comment that cannot be read is left out and does not count as a fault.
    if (unzGetGlobalInfo64(in, &global) == UNZ_OK && global.size_comment > 0) {
        comment.resize(global.size_comment);
        if (unzGetGlobalComment(in, comment.data(), static_cast<uLong>(comment.size())) < 0) {
            comment.clear();
        }
    }
    // This writes the central directory, without which the copy is no complete zip. It runs after
    // a fault too, so that the handle is released.
    const int closed = zipClose(out, comment.empty() ? nullptr : comment.c_str());
    if (result.fault == KeptFault::None && closed != ZIP_OK) {
        result = writeError(file);
    }
    return result;
}

} // namespace

// Goes from the file's first bytes to its entries and then to single parts, and gives the first
// reason found against keeping the workbook. Without a fault only `sheet` is filled in.
KeptCheck checkKeptWorkbook(const std::string &utf8Path, const std::string &sheet) {
    KeptCheck check;
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(openFile(utf8Path, "rb"));
    if (!file) {
        return {KeptFault::Unreadable, XlsxFault::CannotOpen, errno != 0 ? errno : EIO, {}};
    }
    char head[4] = {};
    // Looked at before the file is opened as a zip, which would otherwise give NotZip for such a
    // file instead of Encrypted.
    if (std::fread(head, 1, sizeof head, file.get()) == sizeof head &&
        std::string_view(head, sizeof head) == "\xD0\xCF\x11\xE0") {
        return {KeptFault::Encrypted, XlsxFault::None, 0, {}};
    }
    // The name alone is enough to refuse; the entries and content types below find macros under
    // any other name.
    if (endsWithNoCase(utf8Path, ".xlsm")) {
        return {KeptFault::Macros, XlsxFault::None, 0, {}};
    }
    std::rewind(file.get());
    auto functions = streamFunctions(file.get());
    const std::unique_ptr<void, UnzipCloser> zip(unzOpen2_64(file.get(), &functions));
    if (!zip) {
        return {KeptFault::Unreadable, XlsxFault::NotZip, 0, {}};
    }
    for (int at = unzGoToFirstFile(zip.get()); at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
        const auto entry = currentEntry(zip.get());
        if (!entry) {
            return {KeptFault::Unreadable, XlsxFault::Malformed, 0, {}};
        }
        // Bit 0 of a zip entry's flags marks it as encrypted, and one such entry is enough.
        if ((entry->info.flag & 1) != 0) {
            return {KeptFault::Encrypted, XlsxFault::None, 0, {}};
        }
        if (endsWithNoCase(entry->name, "vbaproject.bin")) {
            return {KeptFault::Macros, XlsxFault::None, 0, {}};
        }
    }
    // 16 MiB, as these parts are held in memory whole. Content types past it count as absent, a
    // workbook part past it as Malformed.
    constexpr std::size_t kSmallPart = std::size_t{16} << 20;
    // Without content types (no writer of workbooks leaves them out) only the
    // vbaProject part tells of macros.
    const auto types = smallPart(zip.get(), "[Content_Types].xml", kSmallPart);
    if (types && lower(*types).find("macroenabled") != std::string::npos) {
        return {KeptFault::Macros, XlsxFault::None, 0, {}};
    }
    const auto part = findXlsxSheetPart(utf8Path, sheet);
    if (part.fault != XlsxFault::None) {
        return {KeptFault::Unreadable, part.fault, part.error, {}};
    }
    const auto workbook = smallPart(zip.get(), part.workbookPart, kSmallPart);
    if (!workbook) {
        return {KeptFault::Unreadable, XlsxFault::Malformed, 0, {}};
    }
    // Found here, a strict workbook is refused before a row is converted; the sheet's own root is
    // looked at during the copy.
    if (workbook->find(kStrictNamespace) != std::string::npos) {
        return {KeptFault::Strict, XlsxFault::None, 0, {}};
    }
    check.sheet = part.sheet;
    return check;
}

// Checks, converts and copies in this order and returns at the first fault. The target is not
// opened until the conversion has succeeded. An empty `watch` is allowed and means no progress
// reports and no way to stop.
KeptSave saveKeptWorkbook(const std::string &source, const std::string &sheet, const std::string &target,
                          const TagTableOptions &options, const ModbusSettings &settings,
                          const std::vector<std::size_t> &results, const ResultWording &wording,
                          const KeptWatch &watch) {
    KeptSave saved;
    const auto check = checkKeptWorkbook(source, sheet);
    if (check.fault != KeptFault::None) {
        saved.fault = check.fault;
        saved.read = check.read;
        saved.error = check.error;
        return saved;
    }
    saved.sheet = check.sheet;
    // Half the steps for each pass: converting the rows, then copying the workbook.
    constexpr std::uint64_t kHalf = kKeptSteps / 2;
    bool stopped = false;
    const auto rowRead = [&watch, &stopped](const XlsxRow &row) {
        // A quarter of the bytes read gives a quarter of kHalf. A size of 0 cannot be divided by
        // and reports step 0.
        stopped = !watch(row.bytes > 0 ? kHalf * row.bytesRead / row.bytes : 0);
        return !stopped;
    };
    CollectedRows rows;
    saved.conversion = convertWorkbook(source, check.sheet, options, settings, results, wording, rows,
                                       watch ? XlsxRowHandler(rowRead) : XlsxRowHandler());
    // Tested before the read's own fault, so that a stopped read is told as Cancelled whatever
    // else it reports.
    if (stopped) {
        saved.fault = KeptFault::Cancelled;
        return saved;
    }
    if (saved.conversion.read.fault != XlsxFault::None) {
        saved.fault = KeptFault::Unreadable;
        saved.read = saved.conversion.read.fault;
        saved.error = saved.conversion.read.error;
        return saved;
    }
    // The exact reason stays in saved.conversion for the caller.
    if (saved.conversion.headerFault || saved.conversion.cellFault != CellFault::None) {
        saved.fault = KeptFault::NotConverted;
        return saved;
    }
    // The conversion goes by the sheet's name, but the copy has to know which zip entry holds it.
    const auto part = findXlsxSheetPart(source, check.sheet);
    if (part.fault != XlsxFault::None) {
        saved.fault = KeptFault::Unreadable;
        saved.read = part.fault;
        return saved;
    }
    CopyResult copied;
    SavedFile out(target);
    if (out.openError() != 0) {
        saved.fault = KeptFault::CannotWrite;
        saved.error = out.openError();
        return saved;
    }
    {
        errno = 0;
        const std::unique_ptr<std::FILE, FileCloser> file(openFile(source, "rb"));
        if (!file) {
            saved.fault = KeptFault::Unreadable;
            saved.read = XlsxFault::CannotOpen;
            saved.error = errno != 0 ? errno : EIO;
            return saved;
        }
        auto functions = streamFunctions(file.get());
        const std::unique_ptr<void, UnzipCloser> zip(unzOpen2_64(file.get(), &functions));
        if (!zip) {
            saved.fault = KeptFault::Unreadable;
            saved.read = XlsxFault::NotZip;
            return saved;
        }
        // Cleared so that writeError sees only an error set during the copy.
        errno = 0;
        // Where earlier results were found, the new ones take their columns and replace them;
        // otherwise they start right of the columns in use. A share of 0.375 is reported as kHalf
        // plus three eighths of kHalf.
        copied =
            copyWorkbook(zip.get(), out.file(), part.part, rows.rows(), rows.earlier().value_or(rows.used()),
                         results.size(), rows.earlier().has_value(), [&watch](double share) {
                             return !watch || watch(kHalf + static_cast<std::uint64_t>(share * kHalf));
                         });
    } // the source is closed before the rename, which Microsoft Windows refuses over an open file
    saved.fault = copied.fault;
    saved.read = copied.read;
    saved.error = copied.error;
    // Taken from the copy and not from `rows`, since the sheet's dimension can move the start to
    // the right.
    saved.firstResultColumn = copied.start;
    if (saved.fault != KeptFault::None) {
        return saved;
    }
    // Reached only with a complete copy; a failure here is told apart from one while writing.
    if (const int error = out.commit(); error != 0) {
        saved.fault = KeptFault::CannotReplace;
        saved.error = error;
    }
    return saved;
}

} // namespace tarnovel::tag_table
