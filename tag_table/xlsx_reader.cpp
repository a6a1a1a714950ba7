// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/xlsx_reader.h"

#include "tag_table/number_format.h"
#include "tag_table/saved_file.h"
#include "tag_table/xml_scanner.h"

#include <expat.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

namespace tarnovel::tag_table {
namespace {

// Excel's sheet size.
constexpr std::size_t kLastRow = 1048576;
// Counts from 0 while kLastRow counts from 1, so code that numbers columns from 1 must compare
// with kLastColumn + 1, which is 16384.
constexpr std::size_t kLastColumn = 16383; // XFD, from 0

// --- The zip's bytes: an open file or memory, behind minizip's file functions.

struct Source {
    // When set, this file is what is read, and bytes and position play no part; null chooses the
    // memory. The file is borrowed: closing it is left to whoever opened it.
    std::FILE *file = nullptr;
    std::string_view bytes;
    std::uint64_t position = 0;
};

// Zip passes the Source both as the path and as the opaque pointer, so opening just hands it back
// as the stream that the other functions receive.
voidpf openSource(voidpf opaque, const void *, int) {
    return opaque;
}

uLong readSource(voidpf, voidpf stream, void *buffer, uLong size) {
    auto &source = *static_cast<Source *>(stream);
    if (source.file)
        return static_cast<uLong>(std::fread(buffer, 1, size, source.file));
    // At or past the end the read gives 0. Nearer than size to the end it gives what is left: with
    // 100 bytes and position 90, a request for 64 yields 10 and moves the position to 100.
    if (source.position >= source.bytes.size())
        return 0;
    const auto count = std::min<std::uint64_t>(size, source.bytes.size() - source.position);
    std::copy_n(source.bytes.data() + source.position, count, static_cast<char *>(buffer));
    source.position += count;
    return static_cast<uLong>(count);
}

// The archive is read and not changed, but minizip's table of functions has a slot for writing; 0
// tells it that nothing was written.
uLong writeSource(voidpf, voidpf, const void *, uLong) {
    return 0;
}

ZPOS64_T tellSource(voidpf, voidpf stream) {
    auto &source = *static_cast<Source *>(stream);
    if (!source.file)
        return source.position;
#ifdef _WIN32
    return static_cast<ZPOS64_T>(_ftelli64(source.file));
#else
    return static_cast<ZPOS64_T>(ftello(source.file));
#endif
}

long seekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto &source = *static_cast<Source *>(stream);
    // minizip has its own seek constants, which are mapped to those of the C library. An origin
    // that is neither current nor end counts from the start.
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
                       : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                          : SEEK_SET;
    if (source.file) {
#ifdef _WIN32
        return _fseeki64(source.file, static_cast<__int64>(offset), whence);
#else
        return fseeko(source.file, static_cast<off_t>(offset), whence);
#endif
    }
    // A backward move comes as a wrapped unsigned offset.
    const auto size = static_cast<std::int64_t>(source.bytes.size());
    const std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(source.position)
                              : whence == SEEK_END ? size
                                                   : 0;
    // Casting to a signed number undoes the wrap: from position 100, a relative offset of 2^64 -
    // 30 becomes -30 and the target 70. A target equal to the size is allowed, as seeking to the
    // end is how an archive's length is found.
    const std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0 || target > size)
        return -1;
    source.position = static_cast<std::uint64_t>(target);
    return 0;
}

// Nothing is closed here, since the Source did not open its file; the unique_ptr in OpenedFile
// closes it after the Zip is gone.
int closeSource(voidpf, voidpf) {
    return 0;
}

int errorSource(voidpf, voidpf stream) {
    auto &source = *static_cast<Source *>(stream);
    return source.file ? std::ferror(source.file) : 0;
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

struct ZipCloser {
    void operator()(void *zip) const { unzClose(zip); }
};

// --- Parts of the zip, inflated in pieces, within the limits.

class Zip {
  public:
    // The Source and the limits are used by reference for as long as the Zip lives, so both must
    // outlive it. If minizip finds no archive, m_zip stays null, and callers must ask valid()
    // before anything else.
    Zip(Source &source, const XlsxLimits &limits) : m_limits(limits) {
        zlib_filefunc64_def functions{openSource, readSource,  writeSource, tellSource,
                                      seekSource, closeSource, errorSource, &source};
        m_zip.reset(unzOpen2_64(&source, &functions));
    }
    bool valid() const { return m_zip != nullptr; }
    // The 2 asks minizip to compare names without regard to case. A successful search also makes
    // the entry the current one, which open() relies on for its size and its bytes.
    bool has(const std::string &name) { return unzLocateFile(m_zip.get(), name.c_str(), 2) == UNZ_OK; }

    // The size is the inflated one that the zip's directory states, known before any byte is read;
    // it serves as the total when progress is reported.
    struct Part {
        XlsxFault fault = XlsxFault::None;
        std::uint64_t size = 0;
    };
    // Opens a part for read(); NoSheet when it is missing. Its inflated size
    // counts against the limit once, however often it is read.
    Part open(const std::string &name) {
        if (!has(name))
            return {XlsxFault::NoSheet, 0};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return {XlsxFault::Malformed, 0};
        const std::uint64_t size = info.uncompressed_size;
        // The allowance lets small parts that compress very well through. With a ratio of 100 and
        // an allowance of 1000, for example, a part of 50 compressed bytes could inflate to 6000
        // bytes but not to 6001.
        if (size > m_limits.ratio * info.compressed_size + m_limits.ratioAllowance)
            return {XlsxFault::Bomb, 0};
        // The insertion succeeds for a name's first opening alone. A sheet's part is opened twice
        // in one read, by findMerges and then for its rows, and would otherwise use up the limit
        // twice.
        if (m_counted.insert(name).second) {
            // Compares with what is left instead of adding first, so that a huge stated size
            // cannot overflow the sum. The min keeps the subtraction from going below zero.
            if (size > m_limits.inflatedBytes - std::min(m_inflated, m_limits.inflatedBytes))
                return {XlsxFault::Bomb, 0};
            m_inflated += size;
        }
        if (unzOpenCurrentFile(m_zip.get()) != UNZ_OK)
            return {XlsxFault::Malformed, 0};
        return {XlsxFault::None, size};
    }
    // The next piece of the open part: bytes, 0 at its end, -1 when damaged.
    int read(char *buffer, unsigned size) { return unzReadCurrentFile(m_zip.get(), buffer, size); }
    // Closes the part; false when it was read whole and its CRC differs.
    bool close() { return unzCloseCurrentFile(m_zip.get()) == UNZ_OK; }

  private:
    const XlsxLimits &m_limits;
    std::unique_ptr<void, ZipCloser> m_zip;
    std::set<std::string> m_counted;
    std::uint64_t m_inflated = 0;
};

// --- XML: UTF-8 parts by the scanner, any other encoding by expat, with
// element names stripped of any prefix.

using Attributes = std::span<const XmlAttribute>;

std::string_view localName(std::string_view name) {
    // A name such as "x:row" gives "row", and one without a colon is returned as it is, so
    // handlers work the same whichever prefix a workbook's writer chose.
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An attribute's value by its name without a prefix.
std::optional<std::string_view> attribute(Attributes attributes, std::string_view name) {
    for (const auto &attribute : attributes)
        if (attribute.name == name)
            return attribute.value;
    return std::nullopt;
}

// An attribute's value by its local name behind a prefix (r:id).
std::optional<std::string_view> prefixedAttribute(Attributes attributes, std::string_view name) {
    for (const auto &attribute : attributes)
        if (attribute.name.find(':') != std::string_view::npos && localName(attribute.name) == name)
            return attribute.value;
    return std::nullopt;
}

// What a parse reports to, and how it is stopped. fail() and finish() merely set a flag that
// XmlParser looks at between callbacks, so a callback that calls one must also return by itself. A
// handler is not reset, so each parse needs a fresh one.
class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, Attributes attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view) {}

    // Stops the parse with a fault, from within a callback.
    void fail(XlsxFault fault) {
        // The first fault wins: a later one, raised while the parse winds down, must not hide the
        // cause.
        if (m_fault == XlsxFault::None)
            m_fault = fault;
    }
    // Stops the parse with nothing more wanted.
    void finish() { m_finished = true; }
    XlsxFault fault() const { return m_fault; }
    bool finished() const { return m_finished; }
    bool stopped() const { return m_fault != XlsxFault::None || m_finished; }

  private:
    XlsxFault m_fault = XlsxFault::None;
    bool m_finished = false;
};

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Feeds one part to a handler through whichever of two parsers suits its encoding. The choice is
// made once, from the first bytes; later pieces go straight to the chosen parser. It is fed in
// order, with `last` set on the final call, and the handler must outlive it.
class XmlParser : private XmlEvents {
  public:
    explicit XmlParser(XmlHandler &handler) : m_handler(handler) {}

    // False once the parse has stopped, by a fault, by the handler, or at
    // malformed XML (a Malformed fault then).
    bool feed(std::string_view bytes, bool last) {
        if (m_handler.stopped())
            return false;
        if (m_scanner)
            return feedScanner(bytes, last);
        if (m_expat)
            return feedExpat(bytes, last);
        // The part's own declaration or byte order mark names its encoding:
        // UTF-8, or UTF-16, which the package format allows too.
        m_start += bytes;
        // Waits for enough bytes to hold a declaration, however small the first piece is. A part
        // shorter than 256 bytes is decided when its last piece comes.
        if (m_start.size() < 256 && !last)
            return true;
        const std::string start = std::move(m_start);
        if (readsAsUtf8(start)) {
            m_scanner = std::make_unique<XmlScanner>(static_cast<XmlEvents &>(*this));
            return feedScanner(start, last);
        }
        createExpat();
        return feedExpat(start, last);
    }

  private:
    void start(std::string_view name, Attributes attributes) override {
        m_handler.start(localName(name), attributes);
    }
    void end(std::string_view name) override { m_handler.end(localName(name)); }
    void text(std::string_view text) override { m_handler.text(text); }
    bool stopped() const override { return m_handler.stopped(); }

    bool feedScanner(std::string_view bytes, bool last) {
        if (m_scanner->feed(bytes, last))
            return true;
        // The scanner also gives false when the handler stopped it, so only malformed XML adds a
        // fault; a handler that finished early keeps None.
        if (m_scanner->malformed())
            m_handler.fail(XlsxFault::Malformed);
        return false;
    }

    bool feedExpat(std::string_view bytes, bool last) {
        if (XML_Parse(m_expat.get(), bytes.data(), static_cast<int>(bytes.size()), last) == XML_STATUS_OK)
            return !m_handler.stopped();
        // XML_Parse reports an error after XML_StopParser too. Without this test a handler that
        // had called finish() would turn into a Malformed fault.
        if (!m_handler.stopped())
            m_handler.fail(XlsxFault::Malformed);
        return false;
    }

    void afterCallback() {
        // expat does not know the handler's flags, so each callback passes a stop on to it.
        // XML_FALSE makes the stop final: the parser cannot be resumed.
        if (m_handler.stopped())
            XML_StopParser(m_expat.get(), XML_FALSE);
    }

    void createExpat() {
        // Without a given encoding expat takes it from the part's byte order mark or declaration.
        m_expat.reset(XML_ParserCreate(nullptr));
        XML_SetUserData(m_expat.get(), this);
        XML_SetElementHandler(
            m_expat.get(),
            [](void *data, const XML_Char *name, const XML_Char **attributes) {
                auto &parser = *static_cast<XmlParser *>(data);
                parser.m_attributes.clear();
                // expat gives names and values in turn, ended by a null: "r", "A1", null is one
                // attribute. Their prefixes are kept, unlike the element's, since
                // prefixedAttribute has to see them.
                for (; *attributes; attributes += 2)
                    parser.m_attributes.push_back({attributes[0], attributes[1]});
                parser.m_handler.start(localName(name), parser.m_attributes);
                parser.afterCallback();
            },
            [](void *data, const XML_Char *name) {
                auto &parser = *static_cast<XmlParser *>(data);
                // expat may still report an element's end after the parse was stopped.
                if (!parser.m_handler.stopped())
                    parser.m_handler.end(localName(name));
                parser.afterCallback();
            });
        XML_SetCharacterDataHandler(m_expat.get(), [](void *data, const XML_Char *text, int length) {
            auto &parser = *static_cast<XmlParser *>(data);
            parser.m_handler.text(std::string_view(text, static_cast<std::size_t>(length)));
            parser.afterCallback();
        });
        // No part of a workbook has a DTD: refusing one refuses entity expansion.
        XML_SetStartDoctypeDeclHandler(
            m_expat.get(), [](void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
                auto &parser = *static_cast<XmlParser *>(data);
                parser.m_handler.fail(XlsxFault::Malformed);
                parser.afterCallback();
            });
    }

    XmlHandler &m_handler;
    std::string m_start; // the first bytes, until the encoding is known
    std::unique_ptr<XmlScanner> m_scanner;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> m_expat;
    std::vector<XmlAttribute> m_attributes;
};

// The bytes inflated at a time. Each reading loop keeps one such buffer on the stack, and the size
// fits both the unsigned that minizip takes and the int that it gives back.
constexpr unsigned kPiece = 1 << 16;

// Reads a part through a handler; `piece` sees each inflated piece first.
template <typename Piece>
XlsxFault parsePart(Zip &zip, const std::string &name, XmlHandler &handler, Piece piece) {
    const auto part = zip.open(name);
    if (part.fault != XlsxFault::None)
        return part.fault;
    XmlParser parser(handler);
    std::array<char, kPiece> buffer;
    std::uint64_t done = 0;
    bool whole = false;
    for (;;) {
        const int count = zip.read(buffer.data(), kPiece);
        if (count < 0) {
            zip.close();
            return XlsxFault::Malformed;
        }
        done += static_cast<unsigned>(count);
        // Told before the piece is parsed, so rows delivered from it already carry the new
        // position.
        piece(done, part.size);
        // The read that gives 0 bytes is still fed, as the last piece. That is how the parser
        // learns of the end and can refuse a document that breaks off.
        if (!parser.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), count == 0))
            break;
        if (count == 0) {
            whole = true;
            break;
        }
    }
    // A part read to its end must match its CRC.
    if (!zip.close() && whole)
        return XlsxFault::Malformed;
    // None covers both a part read whole and a handler that finished early; a fault raised by
    // either parser reaches the caller here as well, since both record it in the handler.
    return handler.fault();
}

XlsxFault parsePart(Zip &zip, const std::string &name, XmlHandler &handler) {
    return parsePart(zip, name, handler, [](std::uint64_t, std::uint64_t) {});
}

// --- Text of cells.

// Excel's length of UTF-8 text: UTF-16 units.
std::size_t utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Counts at each character's first byte and skips continuation bytes, so a character split
        // between two pieces is counted once. A four-byte sequence is a surrogate pair in UTF-16:
        // "a" followed by U+1F600 is five bytes and 3 units.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Excel writes characters XML cannot hold as _xHHHH_ (a line's CR as _x000D_,
// an underscore before such text as _x005F_).
std::string unescapeText(std::string text) {
    if (text.find("_x") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned code = 0;
        // An escape is seven bytes long, with its closing underscore at offset 6, so the length
        // has to be tested before that byte is read.
        if (text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_') {
            const auto *first = text.data() + i + 2;
            const auto [end, error] = std::from_chars(first, first + 4, code, 16);
            // All four characters must be hex digits, and half of a surrogate pair is left as text
            // because UTF-8 cannot hold it. "_x005F_x000D_" becomes "_x000D_": the first seven
            // bytes give the underscore, and "x000D_" no longer starts with one.
            if (error == std::errc() && end == first + 4 && (code < 0xD800 || code > 0xDFFF)) {
                appendUtf8(out, code);
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Text collected in pieces, up to Excel's limit.
class CellText {
  public:
    bool add(std::string_view piece) {
        // The limit applies to the text as the XML holds it, before unescaping, so "_x000D_"
        // counts as 7 units here. It is tested before the piece is appended, which bounds what is
        // held.
        m_units += utf16Units(piece);
        if (m_units > kLongestXlsxCell)
            return false;
        m_text += piece;
        return true;
    }
    void clear() {
        m_text.clear();
        m_units = 0;
    }
    bool empty() const { return m_text.empty(); }
    std::string take() {
        // The string is moved from, so clear() has to follow: it puts the text in a known state
        // and sets the units back to 0 for the next cell.
        auto text = unescapeText(std::move(m_text));
        clear();
        return text;
    }

  private:
    std::string m_text;
    std::size_t m_units = 0;
};

// --- A1 references.

struct CellRef {
    std::size_t row = 0;    // from 1; 0 when the reference has no digits
    std::size_t column = 0; // from 0
};

// Reads references such as "B7" and also a bare column such as "B", which leaves the row 0;
// callers that need a row must test for that. No letters, a row outside the sheet or anything
// after the digits gives nothing.
std::optional<CellRef> parseRef(std::string_view ref) {
    std::size_t i = 0;
    std::size_t column = 0;
    for (; i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z')); ++i) {
        // Letters are digits from 1 to 26 in base 26: "AB" is 1 * 26 + 2 = 28, which is column 27
        // from 0. Setting the bit 0x20 makes the letter lower case.
        column = column * 26 + static_cast<std::size_t>((ref[i] | 0x20) - 'a' + 1);
        // Tested at each letter, so a long run of letters is refused before the number can
        // overflow.
        if (column > kLastColumn + 1)
            return std::nullopt;
    }
    if (column == 0)
        return std::nullopt;
    CellRef cell{0, column - 1};
    if (i == ref.size())
        return cell;
    const auto [end, error] = std::from_chars(ref.data() + i, ref.data() + ref.size(), cell.row);
    if (error != std::errc() || end != ref.data() + ref.size() || cell.row == 0 || cell.row > kLastRow)
        return std::nullopt;
    return cell;
}

// --- The package's parts: relationships, workbook, shared strings.

struct Relationship {
    std::string id;
    std::string type;
    std::string target;
};

class RelationshipsHandler : public XmlHandler {
  public:
    std::vector<Relationship> relationships;
    void start(std::string_view name, Attributes attributes) override {
        if (name != "Relationship")
            return;
        // An external target lies outside the package, so it could not be found as a part of the
        // zip.
        if (attribute(attributes, "TargetMode") == "External")
            return;
        const auto id = attribute(attributes, "Id");
        const auto type = attribute(attributes, "Type");
        const auto target = attribute(attributes, "Target");
        // An entry that lacks one of the three is passed over without a fault; a sheet that refers
        // to it then finds no relationship and is not listed.
        if (id && type && target)
            relationships.push_back({std::string(*id), std::string(*type), std::string(*target)});
    }
    void end(std::string_view) override {}
};

// Relationship types are compared by their endings, because the transitional and the strict form
// of the format use different beginnings for the same type.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A relationship's target as a part name, from the folder of the part
// that holds it.
std::string resolveTarget(const std::string &folder, std::string_view target) {
    // A leading slash counts from the package's root, and any other target from the folder, which
    // ends in a slash or is empty. From "xl/", "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml".
    std::string path = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const auto segment = path.substr(start, slash - start);
        // Goes up one folder, and at the root stays there. From "xl/", "../docs/./a.xml" gives
        // "docs/a.xml".
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string resolved;
    for (const auto &segment : segments)
        resolved += (resolved.empty() ? "" : "/") + segment;
    return resolved;
}

// Keeps the slash, so that a file name can be appended directly: "xl/workbook.xml" gives "xl/",
// and a part at the root gives an empty string.
std::string folderOf(const std::string &part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A part's relationships stand in a _rels folder beside it: those of "xl/workbook.xml" are in
// "xl/_rels/workbook.xml.rels".
std::string relationshipsOf(const std::string &part) {
    const auto slash = part.rfind('/');
    const auto file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + file + ".rels";
}

// Collects the sheets in the workbook's order, each with the id of the relationship that leads to
// its part. The parse ends with the list of sheets; workbookPr stands before that list, so the
// date system is known by then.
class WorkbookHandler : public XmlHandler {
  public:
    struct Sheet {
        std::string name;
        std::string relationship;
    };
    std::vector<Sheet> sheets;
    bool date1904 = false;
    void start(std::string_view name, Attributes attributes) override {
        if (name == "workbookPr") {
            const auto value = attribute(attributes, "date1904");
            date1904 = value == "1" || value == "true";
        }
        if (name != "sheet")
            return;
        const auto sheetName = attribute(attributes, "name");
        // Taken by its prefix: this id names a relationship, which openWorkbook looks up to find
        // the sheet's part.
        const auto id = prefixedAttribute(attributes, "id");
        if (sheetName && id)
            sheets.push_back({std::string(*sheetName), std::string(*id)});
    }
    void end(std::string_view name) override {
        if (name == "sheets")
            finish();
    }
};

// Shared strings, held as one text and where each ends.
class SharedStrings : public XmlHandler {
  public:
    // The index must be below size(), which is not tested here. The strings "ab", "" and "c" have
    // the ends 2, 2 and 3, so index 1 is empty and index 2 runs from 2 to 3.
    std::string_view at(std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_text).substr(begin, m_ends[index] - begin);
    }
    std::size_t size() const { return m_ends.size(); }

    void start(std::string_view name, Attributes) override {
        if (name == "si") {
            m_inString = true;
            m_current.clear();
        } else if (name == "rPh") {
            m_phonetic = true; // the reading of Japanese text: not shown in the cell
        } else if (name == "t" && m_inString && !m_phonetic) {
            // Formatted text is split over several t elements in one si; they all add to m_current
            // and so come out as one string.
            m_collecting = true;
        }
    }
    void end(std::string_view name) override {
        if (name == "t") {
            m_collecting = false;
        } else if (name == "rPh") {
            m_phonetic = false;
        } else if (name == "si" && m_inString) {
            m_inString = false;
            m_text += m_current.take();
            // One end is kept for each si, even an empty one, because cells name strings by
            // position: leaving one out would shift all that follow.
            m_ends.push_back(m_text.size());
        }
    }
    void text(std::string_view text) override {
        if (m_collecting && !m_current.add(text))
            fail(XlsxFault::CellTooLong);
    }
    void compact() {
        m_text.shrink_to_fit();
        m_ends.shrink_to_fit();
    }

  private:
    std::string m_text;
    std::vector<std::uint64_t> m_ends;
    CellText m_current;
    bool m_inString = false;
    bool m_phonetic = false;
    bool m_collecting = false;
};

// --- Number formats, by the cell formats (xf) that cells name in s.

class NumberFormats : public XmlHandler {
  public:
    // Excel allows some 64,000 cell formats; more are not kept.
    static constexpr std::size_t kKept = 65536;

    // What a number shows in the cell format `xf`, or nothing for General.
    std::optional<std::string> show(double number, std::size_t xf) const {
        // Index 0 stands for General. Before settle() has run m_byXf is empty, so every number
        // then falls back to General too.
        if (xf >= m_byXf.size() || m_byXf[xf] == 0)
            return std::nullopt;
        return showNumber(number, m_formats[m_byXf[xf]], date1904);
    }
    bool date1904 = false;

    void start(std::string_view name, Attributes attributes) override {
        if (name == "numFmts") {
            m_inCustom = true;
        } else if (name == "cellXfs") {
            // xf elements also stand in cellStyleXfs, before this list. Cells count within cellXfs
            // alone, so taking the others in would shift their numbers.
            m_inXfs = true;
        } else if (name == "numFmt" && m_inCustom && m_custom.size() < kKept) {
            const auto id = number(attribute(attributes, "numFmtId"));
            const auto code = attribute(attributes, "formatCode");
            if (id && code)
                m_custom.push_back({*id, std::string(*code)});
        } else if (name == "xf" && m_inXfs && m_xfIds.size() < kKept) {
            // A missing or unreadable id counts as 0 and still takes its place, which keeps later
            // formats at the positions that cells refer to.
            m_xfIds.push_back(number(attribute(attributes, "numFmtId")).value_or(0));
        }
    }
    void end(std::string_view name) override {
        if (name == "numFmts") {
            m_inCustom = false;
        } else if (name == "cellXfs") {
            m_inXfs = false;
            finish(); // nothing after the cell formats is wanted
        }
    }

    // Each format id the cell formats use, parsed once; a custom format
    // takes the place of a built-in one with its id.
    void settle() {
        // Call this once, after the styles are parsed: m_formats starts anew here while m_byXf is
        // appended to, so the two must be built together.
        m_formats.assign(1, NumberFormat{}); // 0: General
        std::vector<std::pair<std::uint32_t, std::size_t>> parsed;
        for (const auto id : m_xfIds) {
            const auto known = std::find_if(parsed.begin(), parsed.end(),
                                            [id](const auto &entry) { return entry.first == id; });
            if (known != parsed.end()) {
                m_byXf.push_back(known->second);
                continue;
            }
            // Searched from the back, so of two custom formats with the same id the later one
            // counts.
            const auto custom = std::find_if(m_custom.rbegin(), m_custom.rend(),
                                             [id](const auto &entry) { return entry.first == id; });
            auto format =
                custom != m_custom.rend() ? parseNumberFormat(custom->second) : builtInNumberFormat(id);
            // Every kind of General shares index 0, which show() reads as nothing to format. If id
            // 0 is General and id 14 a date, the ids 0, 14, 14 give one parsed date format and
            // m_byXf 0, 1, 1.
            std::size_t index = 0;
            if (format.kind != NumberFormat::Kind::General) {
                index = m_formats.size();
                m_formats.push_back(std::move(format));
            }
            parsed.push_back({id, index});
            m_byXf.push_back(index);
        }
        m_xfIds = {};
        m_custom = {};
    }

  private:
    // The whole text must be a number that fits 32 bits: "14" is taken, while "14x", an empty text
    // and an overflow give nothing.
    static std::optional<std::uint32_t> number(std::optional<std::string_view> text) {
        std::uint32_t value = 0;
        if (!text)
            return std::nullopt;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error != std::errc() || end != text->data() + text->size())
            return std::nullopt;
        return value;
    }

    std::vector<std::pair<std::uint32_t, std::string>> m_custom;
    std::vector<std::uint32_t> m_xfIds;
    std::vector<NumberFormat> m_formats;
    std::vector<std::size_t> m_byXf; // into m_formats
    bool m_inCustom = false;
    bool m_inXfs = false;
};

// --- Merged ranges, found in a first pass over the sheet's part.

struct MergedRange {
    CellRef first;
    CellRef last;
    std::optional<XlsxCell> value; // the top-left cell, once its row is read
};

class MergesHandler : public XmlHandler {
  public:
    std::vector<MergedRange> ranges;
    // The cells that all ranges so far will have filled by copying. The limit must be set before
    // the parse; at its default of 0 any range of two cells or more is refused.
    std::uint64_t cells = 0;
    std::uint64_t limit = 0;
    void start(std::string_view name, Attributes attributes) override {
        if (name != "mergeCell")
            return;
        const auto ref = attribute(attributes, "ref");
        if (!ref)
            return fail(XlsxFault::Malformed);
        const std::string_view text(*ref);
        const auto colon = text.find(':');
        if (colon == std::string_view::npos)
            return; // one cell: nothing to copy
        const auto first = parseRef(text.substr(0, colon));
        const auto last = parseRef(text.substr(colon + 1));
        // A bare column has row 0 and is refused, as is a range whose end lies before its start;
        // the subtraction below would wrap on one.
        if (!first || !last || first->row == 0 || last->row < first->row || last->column < first->column)
            return fail(XlsxFault::Malformed);
        // The top-left cell has its own value, so it is not counted: B2:C4 is 3 rows by 2 columns,
        // less 1, which adds 5.
        cells += (last->row - first->row + 1) * (last->column - first->column + 1) - 1;
        if (cells > limit)
            return fail(XlsxFault::Bomb);
        ranges.push_back({*first, *last, std::nullopt});
    }
    void end(std::string_view name) override {
        if (name == "mergeCells")
            finish();
    }
};

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Where "<mergeCells" or "<x:mergeCells" starts in the text, or npos. In
// the XML's text a "<" is always escaped, so such a tag is always one.
std::size_t findMergeCells(std::string_view text) {
    // In "<x:mergeCells>" the name is found at 3; the colon before it leads back over the prefix
    // to the "<" at 0, which is returned. A closing tag has a slash before the name or its prefix,
    // so it is passed over and the search goes on.
    constexpr std::string_view kName = "mergeCells";
    for (auto at = text.find(kName); at != std::string_view::npos; at = text.find(kName, at + 1)) {
        const auto after = at + kName.size();
        if (after >= text.size() || isNameCharacter(text[after])) // the end may come in the next piece
            continue;
        auto open = at;
        if (open > 0 && text[open - 1] == ':') {
            for (--open; open > 0 && at - open < 32 && isNameCharacter(text[open - 1]);)
                --open;
        }
        if (open > 0 && text[open - 1] == '<')
            return open - 1;
    }
    return std::string_view::npos;
}

// Finds the merged ranges without parsing the sheet's XML twice: the part is
// inflated and searched for the mergeCells element, which follows the sheet's
// data, and only that element goes to the parser.
XlsxFault findMerges(Zip &zip, const std::string &name, MergesHandler &merges) {
    const auto part = zip.open(name);
    if (part.fault != XlsxFault::None)
        return part.fault;
    XmlParser parser(merges);
    std::string window;
    std::array<char, kPiece> buffer;
    bool found = false;
    for (;;) {
        const int count = zip.read(buffer.data(), kPiece);
        if (count < 0) {
            zip.close();
            return XlsxFault::Malformed;
        }
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(count));
        if (found) {
            if (!parser.feed(piece, count == 0))
                break;
        } else {
            // Pieces break anywhere, so each is joined to what was kept of the one before, and a
            // tag split between two of them is still found.
            window += piece;
            const auto open = findMergeCells(window);
            if (open != std::string::npos) {
                found = true;
                // The parser sees the element as if it were a whole document. MergesHandler
                // finishes at its end tag, so the sheet's remaining elements are not taken for
                // content after a root.
                if (!parser.feed(std::string_view(window).substr(open), count == 0))
                    break;
            }
            // Keeps enough for a tag that has just begun: "<", a prefix of at most 31 characters,
            // a colon and the name come to 43 bytes. The window thus stays small however large the
            // sheet is.
            if (!found && window.size() > 64)
                window.erase(0, window.size() - 64);
        }
        if (count == 0)
            break;
    }
    zip.close();
    if (merges.fault() != XlsxFault::None)
        return merges.fault();
    // SheetHandler::deliver takes ranges up in order of their first row with an index that just
    // moves forward, so an unsorted range would be taken up late or hold back others.
    std::sort(merges.ranges.begin(), merges.ranges.end(), [](const MergedRange &a, const MergedRange &b) {
        return std::pair(a.first.row, a.first.column) < std::pair(b.first.row, b.first.column);
    });
    return XlsxFault::None;
}

// --- The sheet's rows.

enum class CellType { Number, Shared, Boolean, Error, Text };

// A cell's t attribute: "n" or none, "s", "b", "e"; "str", "inlineStr" and
// "d" (an ISO date) read as their text.
CellType typeOf(std::optional<std::string_view> type) {
    // Number is the default type in the format. A type that is not known falls through to Text, so
    // its content is shown as it stands.
    if (!type || *type == "n")
        return CellType::Number;
    if (*type == "s")
        return CellType::Shared;
    if (*type == "b")
        return CellType::Boolean;
    if (*type == "e")
        return CellType::Error;
    return CellType::Text;
}

// Turns the sheet's elements into rows. Flags track where the parse stands, startCell and endCell
// build one cell at a time in m_row, and deliver fills in merged values, calls the row handler and
// empties m_row for reuse. It keeps references to what it is given: the strings must be loaded,
// the formats settled and the merged ranges sorted before it runs, and the ranges must not move
// while it does.
class SheetHandler : public XmlHandler {
  public:
    SheetHandler(const SharedStrings &strings, const NumberFormats &formats, std::vector<MergedRange> &merges,
                 const XlsxRowHandler &handler)
        : m_strings(strings), m_formats(formats), m_merges(merges), m_handler(handler) {}

    std::size_t rows() const { return m_delivered; }
    // The row being read, or delivered empty before it.
    std::size_t currentRow() const { return std::max(m_rowNumber, m_row.number); }
    void progress(std::uint64_t read, std::uint64_t size) {
        m_row.bytesRead = read;
        m_row.bytes = size;
    }

    void start(std::string_view name, Attributes attributes) override {
        if (name == "sheetData") {
            m_inData = true;
        } else if (!m_inData) {
            // Columns, views and other elements outside the rows are passed over, so their names
            // cannot be mistaken for cells.
            return;
        } else if (name == "row") {
            // Rows stand in the sheet's data, cells in a row, one after another.
            if (m_inRow)
                return fail(XlsxFault::Malformed);
            m_inRow = true;
            startRow(attribute(attributes, "r"));
        } else if (name == "c") {
            // A cell outside a row would have no row number to belong to, and one inside another
            // would overwrite the state of the cell being read.
            if (!m_inRow || m_inCell)
                return fail(XlsxFault::Malformed);
            startCell(attribute(attributes, "r"), attribute(attributes, "t"), attribute(attributes, "s"));
        } else if (m_inCell && (name == "v" || (name == "t" && m_inInline && !m_phonetic))) {
            m_collecting = true;
            // Set at the element's start and not by its text, so that an empty v or t still counts
            // as a value; endCell then decides what that means for each type.
            m_hasValue = true;
        } else if (m_inCell && name == "is") {
            m_inInline = true;
            m_hasValue = true;
        } else if (m_inCell && name == "f") {
            m_hasFormula = true;
        } else if (name == "rPh") {
            m_phonetic = true;
        }
    }

    void end(std::string_view name) override {
        if (!m_inData)
            return;
        if (name == "v" || name == "t") {
            m_collecting = false;
        } else if (name == "rPh") {
            m_phonetic = false;
        } else if (name == "is") {
            m_inInline = false;
        } else if (name == "c" && m_inCell) {
            endCell();
        } else if (name == "row") {
            m_inRow = false;
            // Called even for a row without cells, since the handler receives every row number and
            // merged ranges may reach into an empty row.
            deliver(m_rowNumber);
        } else if (name == "sheetData") {
            m_inData = false;
            // Nothing after the data is wanted, the merged ranges having been found before, so the
            // rest of the part is not parsed.
            finish();
        }
    }

    void text(std::string_view text) override {
        if (m_collecting && !m_text.add(text))
            fail(XlsxFault::CellTooLong);
    }

    // The rows after the last one in the data that merged ranges reach.
    void deliverMergedTail() {
        // With data ending in row 5 and a filled range A5:A8, rows 6, 7 and 8 are delivered. A
        // range without a value adds no rows: its top-left cell was blank or lies below the data.
        // The loop ends early when the row handler cancels.
        std::size_t last = 0;
        for (const auto &range : m_merges)
            if (range.value)
                last = std::max(last, range.last.row);
        for (std::size_t number = m_rowNumber + 1; number <= last && fault() == XlsxFault::None; ++number)
            deliver(number);
    }

  private:
    void startRow(std::optional<std::string_view> ref) {
        // A row without a number follows the one before it.
        std::size_t number = m_rowNumber + 1;
        if (ref) {
            const std::string_view text(*ref);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (error != std::errc() || end != text.data() + text.size())
                return fail(XlsxFault::Malformed);
        }
        // Rows must ascend, as the ones before have already been handed on and cannot be put in
        // order. m_rowNumber starts at 0, so this refuses a row 0 too. After row 3, a row 6 first
        // delivers 4 and 5 below.
        if (number <= m_rowNumber || number > kLastRow)
            return fail(XlsxFault::Malformed);
        // Rows the XML leaves out are delivered empty, so numbers are kept.
        for (std::size_t gap = m_rowNumber + 1; gap < number && fault() == XlsxFault::None; ++gap)
            deliver(gap);
        if (fault() != XlsxFault::None)
            return;
        m_rowNumber = number;
        m_column = std::numeric_limits<std::size_t>::max(); // none yet: the first cell without r is A
    }

    void startCell(std::optional<std::string_view> ref, std::optional<std::string_view> type,
                   std::optional<std::string_view> style) {
        // Before a row's first cell m_column holds the largest size_t, and adding 1 wraps to 0,
        // which is column A.
        std::size_t column = m_column + 1;
        if (ref) {
            const auto cell = parseRef(*ref);
            // A reference may leave out the row; one that names it must name the row it stands in.
            if (!cell || (cell->row != 0 && cell->row != m_rowNumber))
                return fail(XlsxFault::Malformed);
            column = cell->column;
        }
        // Columns must ascend within a row, which also rules out two cells in one place. The
        // largest value means no cell yet and has to be tested apart, since every column is below
        // it.
        if ((m_column != std::numeric_limits<std::size_t>::max() && column <= m_column) ||
            column > kLastColumn)
            return fail(XlsxFault::Malformed);
        m_column = column;
        m_type = typeOf(type);
        // A style that is no number is taken as the default, General.
        m_style = 0;
        if (style)
            std::from_chars(style->data(), style->data() + style->size(), m_style);
        m_inCell = true;
        m_hasValue = false;
        m_hasFormula = false;
        m_text.clear();
    }

    void endCell() {
        m_inCell = false;
        // A formula without a saved result is reported by its column and not as a cell. An empty v
        // counts as missing for a number, but for a formula of type "str" it is a result, the
        // empty string, and the cell is kept.
        if (m_hasFormula && (!m_hasValue || (m_type == CellType::Number && m_text.empty()))) {
            m_row.uncachedFormulas.push_back(m_column);
            return;
        }
        // A cell that carries just a style has nothing to show and is left out of the row.
        if (!m_hasValue)
            return;
        // Starts as a string, which already suits shared and plain text; the other types change
        // the kind below. Taking the text also clears m_text for the next cell.
        XlsxCell cell{m_column, XlsxCell::Kind::String, m_text.take()};
        if (m_type == CellType::Shared) {
            std::size_t index = 0;
            const auto [end, error] =
                std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), index);
            // SharedStrings::at does not check its index, so it is checked here. Without shared
            // strings in the workbook the size is 0 and every such cell is malformed.
            if (error != std::errc() || end != cell.text.data() + cell.text.size() ||
                index >= m_strings.size())
                return fail(XlsxFault::Malformed);
            cell.text = m_strings.at(index);
        } else if (m_type == CellType::Boolean) {
            cell.kind = XlsxCell::Kind::Boolean;
            if (cell.text != "0" && cell.text != "1")
                return fail(XlsxFault::Malformed);
            cell.text = cell.text == "1" ? "TRUE" : "FALSE";
        } else if (m_type == CellType::Error) {
            cell.kind = XlsxCell::Kind::Error;
        } else if (m_type == CellType::Number) {
            // An empty v without a formula is a blank cell, not a malformed number.
            if (cell.text.empty())
                return;
            double number = 0;
            const auto [end, error] =
                std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), number);
            if (error != std::errc() || end != cell.text.data() + cell.text.size())
                return fail(XlsxFault::Malformed);
            // A format other than General gives the text that the cell shows; nothing returned
            // means General, whose text is made from the number itself.
            if (auto shown = m_formats.show(number, m_style)) {
                cell.kind = XlsxCell::Kind::Formatted;
                cell.text = std::move(*shown);
            } else {
                cell.kind = XlsxCell::Kind::Number;
                cell.text = generalNumberText(number);
            }
        }
        m_row.cells.push_back(std::move(cell));
    }

    // Hands the row read so far on, with merged ranges' top-left values
    // copied into the range's other cells.
    void deliver(std::size_t number) {
        // expat may still report an element's end after the parse was stopped.
        if (fault() != XlsxFault::None)
            return;
        auto &cells = m_row.cells;
        // Takes up the ranges that start in this row. It comes before the copying below, since
        // each range's value must be read from the row before covered cells are erased.
        while (m_nextMerge < m_merges.size() && m_merges[m_nextMerge].first.row <= number) {
            auto &range = m_merges[m_nextMerge++];
            const auto found = std::find_if(cells.begin(), cells.end(), [&](const XlsxCell &cell) {
                return cell.column == range.first.column;
            });
            if (found != cells.end())
                range.value = *found;
            m_active.push_back(&range);
        }
        if (!m_active.empty()) {
            for (const auto *range : m_active) {
                // In its first row a range keeps its top-left cell and fills from the next column
                // on. For B2:D3, row 2 fills C and D, and row 3 fills B, C and D.
                const auto from = range->first.row == number ? range->first.column + 1 : range->first.column;
                std::erase_if(cells, [&](const XlsxCell &cell) {
                    return cell.column >= from && cell.column <= range->last.column;
                });
                // With a blank top-left cell the range stays blank: the cells it covers have just
                // been erased, and nothing takes their place.
                if (!range->value)
                    continue;
                for (auto column = from; column <= range->last.column; ++column)
                    cells.push_back({column, range->value->kind, range->value->text});
            }
            // Copied cells were appended at the end, while the row handler is given cells in
            // column order.
            std::sort(cells.begin(), cells.end(),
                      [](const XlsxCell &a, const XlsxCell &b) { return a.column < b.column; });
            // A range is dropped with its last row; otherwise it would go on filling the rows
            // below it.
            std::erase_if(m_active, [&](const MergedRange *range) { return range->last.row <= number; });
        }
        m_row.number = number;
        ++m_delivered;
        // A handler that gives false ends the read with Cancelled. The row it was given still
        // counts as delivered.
        if (!m_handler(m_row))
            fail(XlsxFault::Cancelled);
        cells.clear(); // its room is kept for the next row
        m_row.uncachedFormulas.clear();
    }

    const SharedStrings &m_strings;
    const NumberFormats &m_formats;
    std::vector<MergedRange> &m_merges;
    const XlsxRowHandler &m_handler;
    std::size_t m_nextMerge = 0;
    // Points into m_merges, whose elements must therefore stay where they are until the rows are
    // read.
    std::vector<const MergedRange *> m_active;
    XlsxRow m_row; // the row being read, its cells in column order
    std::size_t m_delivered = 0;
    // The last row whose start was read, 0 before the first; gaps and merged rows below the data
    // do not move it.
    std::size_t m_rowNumber = 0;
    std::size_t m_column = 0;
    CellType m_type = CellType::Number;
    std::size_t m_style = 0;
    CellText m_text;
    bool m_inData = false;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInline = false;
    bool m_phonetic = false;
    bool m_collecting = false;
    bool m_hasValue = false;
    bool m_hasFormula = false;
};

// --- The workbook as a whole.

struct Workbook {
    XlsxFault fault = XlsxFault::None;
    struct Sheet {
        std::string name;
        std::string part;
    };
    std::vector<Sheet> sheets;
    std::string sharedStrings; // the part's name, or empty
    std::string styles;        // the part's name, or empty
    std::string part;          // the workbook's own part
    bool date1904 = false;     // serial numbers count days from 1904
};

// Gives the fault and no sheets, so callers may loop over the sheets without looking at the fault
// first.
Workbook failedWorkbook(XlsxFault fault) {
    Workbook workbook;
    workbook.fault = fault;
    return workbook;
}

XlsxReadResult failedRead(XlsxFault fault, int error = 0) {
    XlsxReadResult result;
    result.fault = fault;
    result.error = error;
    return result;
}

Workbook openWorkbook(Zip &zip) {
    Workbook workbook;
    // Used when the package has no root relationships or when these name no main document.
    std::string workbookPart = "xl/workbook.xml";
    if (zip.has("_rels/.rels")) {
        RelationshipsHandler root;
        if (const auto fault = parsePart(zip, "_rels/.rels", root); fault != XlsxFault::None)
            return failedWorkbook(fault);
        for (const auto &relationship : root.relationships)
            if (endsWith(relationship.type, "/officeDocument"))
                workbookPart = resolveTarget("", relationship.target);
    }
    const auto relationshipsPart = relationshipsOf(workbookPart);
    // Without its relationships a workbook's sheets could not be traced to their parts, so either
    // part missing counts as no workbook.
    if (!zip.has(workbookPart) || !zip.has(relationshipsPart))
        return failedWorkbook(XlsxFault::NoWorkbook);
    workbook.part = workbookPart;
    WorkbookHandler sheets;
    if (const auto fault = parsePart(zip, workbookPart, sheets); fault != XlsxFault::None)
        return failedWorkbook(fault);
    RelationshipsHandler relationships;
    if (const auto fault = parsePart(zip, relationshipsPart, relationships); fault != XlsxFault::None)
        return failedWorkbook(fault);
    // Targets are relative to the workbook's own folder, which need not be "xl/".
    const auto folder = folderOf(workbookPart);
    for (const auto &relationship : relationships.relationships) {
        if (endsWith(relationship.type, "/sharedStrings"))
            workbook.sharedStrings = resolveTarget(folder, relationship.target);
        else if (endsWith(relationship.type, "/styles"))
            workbook.styles = resolveTarget(folder, relationship.target);
    }
    workbook.date1904 = sheets.date1904;
    // Chart sheets and dialog sheets hold no rows: only worksheets are listed.
    for (const auto &sheet : sheets.sheets) {
        const auto found = std::find_if(
            relationships.relationships.begin(), relationships.relationships.end(),
            [&](const Relationship &relationship) { return relationship.id == sheet.relationship; });
        if (found != relationships.relationships.end() && endsWith(found->type, "/worksheet"))
            workbook.sheets.push_back({sheet.name, resolveTarget(folder, found->target)});
    }
    return workbook;
}

struct OpenedFile {
    std::unique_ptr<std::FILE, FileCloser> file;
    // Of use when file is null, which is when callers look at it.
    int error = 0;
};

OpenedFile openFile(const std::string &path) {
    // Cleared first, so that an earlier failure's number is not reported for this one. EIO serves
    // when the open fails without setting any.
    errno = 0;
    // The qualified name reaches the function that takes a mode; without it the call would find
    // just this one.
    std::unique_ptr<std::FILE, FileCloser> file(tag_table::openFile(path, "rb"));
    return {std::move(file), file ? 0 : (errno ? errno : EIO)};
}

XlsxSheetList listSheets(Source &source) {
    const XlsxLimits limits;
    Zip zip(source, limits);
    if (!zip.valid())
        return {{}, XlsxFault::NotZip};
    const auto workbook = openWorkbook(zip);
    XlsxSheetList list{{}, workbook.fault};
    for (const auto &sheet : workbook.sheets)
        list.names.push_back(sheet.name);
    // A fault from opening the workbook is kept. NoSheet is for a workbook that was read well but
    // lists no worksheet.
    if (list.fault == XlsxFault::None && list.names.empty())
        list.fault = XlsxFault::NoSheet;
    return list;
}

XlsxReadResult readSheet(Source &source, const std::string &name, const XlsxRowHandler &handler,
                         const XlsxLimits &limits) {
    Zip zip(source, limits);
    if (!zip.valid())
        return failedRead(XlsxFault::NotZip);
    const auto workbook = openWorkbook(zip);
    if (workbook.fault != XlsxFault::None)
        return failedRead(workbook.fault);
    if (workbook.sheets.empty())
        return failedRead(XlsxFault::NoSheet);
    // An empty name stands for the first worksheet, and chooseSheet relies on this when it leaves
    // its choice empty.
    const auto sheet = name.empty()
                           ? workbook.sheets.begin()
                           : std::find_if(workbook.sheets.begin(), workbook.sheets.end(),
                                          [&](const Workbook::Sheet &sheet) { return sheet.name == name; });
    if (sheet == workbook.sheets.end())
        return failedRead(XlsxFault::UnknownSheet);
    XlsxReadResult result;
    // Set before the parts are read, so that a later fault can still be reported with the sheet's
    // name.
    result.sheet = sheet->name;
    if (!zip.has(sheet->part)) {
        result.fault = XlsxFault::NoSheet;
        return result;
    }

    SharedStrings strings;
    // A workbook may have no shared strings; the table then stays empty, which matters only to
    // cells that refer to it.
    if (!workbook.sharedStrings.empty() && zip.has(workbook.sharedStrings)) {
        result.fault = parsePart(zip, workbook.sharedStrings, strings);
        if (result.fault != XlsxFault::None)
            return result;
        strings.compact();
    }
    NumberFormats formats;
    // The date system comes from the workbook and not from the styles, and must be set before the
    // first row is read, as show() passes it on with each number.
    formats.date1904 = workbook.date1904;
    // Damaged styles leave every number as General shows it; only the
    // limits on inflating stop the read.
    if (!workbook.styles.empty() && zip.has(workbook.styles)) {
        const auto fault = parsePart(zip, workbook.styles, formats);
        if (fault == XlsxFault::Bomb) {
            result.fault = fault;
            return result;
        }
        if (fault == XlsxFault::None)
            formats.settle();
    }
    MergesHandler merges;
    merges.limit = limits.mergedCells;
    result.fault = findMerges(zip, sheet->part, merges);
    if (result.fault != XlsxFault::None)
        return result;

    // Built last, because rows are handed on while the sheet is parsed: strings, formats and
    // merged ranges must all be complete by then.
    SheetHandler rows(strings, formats, merges.ranges, handler);
    result.fault = parsePart(zip, sheet->part, rows,
                             [&](std::uint64_t read, std::uint64_t size) { rows.progress(read, size); });
    if (result.fault == XlsxFault::None)
        rows.deliverMergedTail();
    // Picks up a cancellation from the rows delivered after the parse, which parsePart could not
    // report.
    if (result.fault == XlsxFault::None)
        result.fault = rows.fault();
    result.rows = rows.rows();
    // On a fault the caller learns where the read stopped; the count of rows above is given in
    // either case.
    if (result.fault != XlsxFault::None)
        result.row = rows.currentRow();
    return result;
}

// Stops at a sheet's first cell with a value or a formula.
class FirstCellHandler : public XmlHandler {
  public:
    bool found = false;
    void start(std::string_view name, Attributes) override {
        if (name == "c") {
            // A cell alone is not enough to end the search: one that carries just a style has none
            // of the elements looked for below, and such a sheet counts as empty.
            m_inCell = true;
        } else if (m_inCell && (name == "v" || name == "is" || name == "f")) {
            found = true;
            finish();
        }
    }
    void end(std::string_view name) override {
        if (name == "c")
            m_inCell = false;
        else if (name == "sheetData")
            finish();
    }

  private:
    bool m_inCell = false;
};

XlsxSheetChoice chooseSheet(Source &source) {
    XlsxSheetChoice choice;
    const XlsxLimits limits;
    Zip zip(source, limits);
    if (!zip.valid()) {
        choice.fault = XlsxFault::NotZip;
        return choice;
    }
    const auto workbook = openWorkbook(zip);
    choice.fault = workbook.fault;
    for (const auto &sheet : workbook.sheets) {
        FirstCellHandler cells;
        // The search also ends at a sheet that is missing or cannot be read. Passing over it would
        // hide the trouble, while choosing it lets the later read report the fault.
        if (!zip.has(sheet.part) || parsePart(zip, sheet.part, cells) != XlsxFault::None || cells.found) {
            // With no empty sheet before it, the name stays empty, which means the first sheet.
            // For an empty "Cover" followed by a filled "Data" the choice is "Data", with "Cover"
            // listed as empty.
            if (!choice.emptySheets.empty())
                choice.sheet = sheet.name;
            break;
        }
        choice.emptySheets.push_back(sheet.name);
    }
    // Without a sheet that holds a cell, the first is read as before.
    if (choice.sheet.empty())
        choice.emptySheets.clear();
    return choice;
}

} // namespace

std::string generalNumberText(double number) {
    // Negative zero equals 0 and so gives "0" without a sign. Infinity and NaN, which from_chars
    // accepts as text, become an error text.
    if (number == 0 || !std::isfinite(number))
        return number == 0 ? "0" : "#NUM!";
    std::array<char, 32> buffer{};
    // Integers up to 2^53 are exact: their digits, never an exponent.
    if (std::abs(number) < 9007199254740992.0 && number == std::trunc(number)) {
        const auto [end, error] =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<std::int64_t>(number));
        return std::string(buffer.data(), end);
    }
    // Gives the shortest digits that read back as the same number, so 0.1 stays "0.1". That takes
    // at most 24 characters, which the buffer holds.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    std::string text(buffer.data(), end);
    std::replace(text.begin(), text.end(), 'e', 'E'); // General writes 1E-07
    return text;
}

XlsxSheetList listXlsxSheets(const std::string &path) {
    auto opened = openFile(path);
    if (!opened.file)
        return {{}, XlsxFault::CannotOpen, opened.error};
    // Borrows the file, so `opened` must stay alive until the sheets are listed.
    Source source{opened.file.get(), {}, 0};
    return listSheets(source);
}

XlsxReadResult readXlsxSheet(const std::string &path, const std::string &sheet, const XlsxRowHandler &handler,
                             const XlsxLimits &limits) {
    auto opened = openFile(path);
    if (!opened.file)
        return failedRead(XlsxFault::CannotOpen, opened.error);
    Source source{opened.file.get(), {}, 0};
    return readSheet(source, sheet, handler, limits);
}

// The bytes are read in place through the same path as a file, and must stay valid until the call
// returns. The null file selects memory.
XlsxSheetList listXlsxSheetsInMemory(std::string_view bytes) {
    Source source{nullptr, bytes, 0};
    return listSheets(source);
}

// Finds where a sheet is stored without reading its rows. The name follows the same rule as in
// readSheet, with empty for the first worksheet, and the names of the sheet and parts are filled
// in only when all went well.
XlsxSheetPart findXlsxSheetPart(const std::string &path, const std::string &name) {
    XlsxSheetPart found;
    auto opened = openFile(path);
    if (!opened.file) {
        found.fault = XlsxFault::CannotOpen;
        found.error = opened.error;
        return found;
    }
    Source source{opened.file.get(), {}, 0};
    const XlsxLimits limits;
    Zip zip(source, limits);
    if (!zip.valid()) {
        found.fault = XlsxFault::NotZip;
        return found;
    }
    const auto workbook = openWorkbook(zip);
    found.fault = workbook.fault;
    if (found.fault != XlsxFault::None)
        return found;
    const auto sheet = name.empty()
                           ? workbook.sheets.begin()
                           : std::find_if(workbook.sheets.begin(), workbook.sheets.end(),
                                          [&](const Workbook::Sheet &sheet) { return sheet.name == name; });
    if (sheet == workbook.sheets.end()) {
        // Both cases end the search without a match: a workbook without worksheets is told apart
        // from one that lacks the name asked for.
        found.fault = workbook.sheets.empty() ? XlsxFault::NoSheet : XlsxFault::UnknownSheet;
        return found;
    }
    if (!zip.has(sheet->part)) {
        found.fault = XlsxFault::NoSheet;
        return found;
    }
    found.sheet = sheet->name;
    found.part = sheet->part;
    found.workbookPart = workbook.part;
    return found;
}

// The row handler is called while this runs, so the bytes must also stay unchanged until the last
// row has been handed on.
XlsxReadResult readXlsxSheetInMemory(std::string_view bytes, const std::string &sheet,
                                     const XlsxRowHandler &handler, const XlsxLimits &limits) {
    Source source{nullptr, bytes, 0};
    return readSheet(source, sheet, handler, limits);
}

// Gives the choice without reading the rows; the name it holds can be passed on to readXlsxSheet
// as it is, empty included.
XlsxSheetChoice chooseXlsxSheet(const std::string &path) {
    auto opened = openFile(path);
    if (!opened.file) {
        XlsxSheetChoice choice;
        choice.fault = XlsxFault::CannotOpen;
        choice.error = opened.error;
        return choice;
    }
    Source source{opened.file.get(), {}, 0};
    return chooseSheet(source);
}

XlsxSheetChoice chooseXlsxSheetInMemory(std::string_view bytes) {
    Source source{nullptr, bytes, 0};
    return chooseSheet(source);
}

} // namespace tarnovel::tag_table
