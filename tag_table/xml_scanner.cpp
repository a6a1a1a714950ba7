// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/xml_scanner.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tarnovel::tag_table {
namespace {

// Markup that goes on for longer is refused: reading it again with every
// piece would take quadratic time, and no workbook part has such a tag.
constexpr std::size_t kLongestMarkup = std::size_t{1} << 20;

// XML counts just these four characters as blanks. isspace would also take vertical tab and form
// feed and would follow the locale.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Names by ASCII's rules; every byte of a multi-byte character is let through.
bool isNameStart(char c) {
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be negative and
    // fail the comparison.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isNameCharacter(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The raw bytes of "&#0;" are plain ASCII and pass checkCharacters(), so a character named by
// number must be tested here, after it is decoded.
bool isXmlCharacter(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// A reference's name between & and ;, resolved onto text. Without a
// document type only the five predefined entities exist.
bool resolveReference(std::string_view name, std::string &text) {
    if (name.starts_with('#')) {
        // Only a lower-case x marks hexadecimal: "#x41" and "#65" both give A, while "#X41" is
        // read as decimal and fails at the X.
        const bool hex = name.size() > 1 && name[1] == 'x';
        const auto digits = name.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // from_chars stops at the first character that is no digit and reports overflow, so end
        // must be the end of the name: "#65z" fails, as do "#", "#x" and a number too large for 32
        // bits.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            !isXmlCharacter(code))
            return false;
        appendUtf8(text, code);
        return true;
    }
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto &[entity, character] : kEntities) {
        if (name == entity) {
            text += character;
            return true;
        }
    }
    return false;
}

// Whether resolveText would change raw. (find_first_of calls memchr for
// every character.)
bool needsResolving(std::string_view raw, bool references, bool attribute) {
    // Callers use this to pass the original bytes on without a copy when nothing in them would
    // change. It must therefore notice each character that resolveText() treats specially under
    // the same two flags.
    for (const char c : raw)
        if (c == '\r' || (references && c == '&') || (attribute && (c == '\n' || c == '\t')))
            return true;
    return false;
}

// Text with its references resolved and its line ends made \n, or, in an
// attribute's value, every blank made a space.
bool resolveText(std::string_view raw, bool references, bool attribute, std::string &text) {
    text.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // CR LF becomes one character and a lone CR becomes one too: "a\r\nb" gives "a\nb" as text
        // and "a b" as an attribute's value.
        if (c == '\r') {
            text += attribute ? ' ' : '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else if (attribute && (c == '\n' || c == '\t')) {
            text += ' ';
        } else if (c == '&' && references) {
            const auto semicolon = raw.find(';', i);
            if (semicolon == std::string_view::npos ||
                !resolveReference(raw.substr(i + 1, semicolon - i - 1), text))
                return false;
            // Scanning goes on after the semicolon and never looks at what was just appended, so
            // "&amp;lt;" yields the text "&lt;" and not "<".
            i = semicolon;
        } else {
            text += c;
        }
    }
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    // The sizes are compared first because std::equal is given no end for b and would read past it
    // if b were shorter.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

// Encodes one code point in one to four bytes and does not check it: the caller must rule out
// surrogates and values past 0x10FFFF. For 0x20AC the third branch writes E2 (0xE0 | 2), 82 (0x80
// | 2) and AC (0x80 | 0x2C).
void appendUtf8(std::string &text, std::uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Judges by the first bytes alone: a UTF-16 byte order mark, or a zero among the first two bytes,
// means another encoding. A part without a declaration, or whose declaration names no encoding,
// counts as UTF-8, which is XML's default.
bool readsAsUtf8(std::string_view start) {
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    if (start.starts_with("\xFE\xFF") || start.starts_with("\xFF\xFE") ||
        (start.size() > 1 && (start[0] == '\0' || start[1] == '\0')))
        return false;
    if (!start.starts_with("<?xml"))
        return true;
    // The search ends at the declaration's "?>", so the word "encoding" further on in the document
    // is not mistaken for it. If start is cut before "?>", all of it is searched.
    const auto declaration = start.substr(0, start.find("?>"));
    auto at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return true;
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return false;
    const auto close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos)
        return false;
    // encoding="utf-8" is accepted and encoding="ISO-8859-1" is not, since the comparison ignores
    // case but wants the whole name.
    return equalsIgnoringCase(declaration.substr(at + 1, close - at - 1), "UTF-8");
}

// Scans as much of the document as has arrived and keeps the unfinished tail in m_buffer for the
// next call. The final call must set last, for only then are an unclosed root and a cut-off tag
// reported as malformed. Once a call has stopped or failed, later ones return false at once.
bool XmlScanner::feed(std::string_view piece, bool last) {
    if (m_stopped || m_malformed)
        return false;
    // Only the new piece is checked, before it joins the buffer: the kept tail was checked when it
    // arrived, and a second pass would upset the state carried between pieces. A sequence still
    // open at the last piece is a truncated character.
    if (!checkCharacters(piece) || (last && m_utf8Need != 0)) {
        m_malformed = true;
        return false;
    }
    const bool buffered = !m_buffer.empty();
    if (buffered)
        m_buffer.append(piece);
    // With nothing kept back, the piece is scanned where it lies and is not copied.
    m_data = buffered ? std::string_view(m_buffer) : piece;
    m_at = 0;
    if (!m_started) {
        // One or two bytes that may begin a byte order mark are held until the third decides. An
        // empty first piece waits here too, so m_started stays false.
        if (!last && m_data.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(m_data)) {
            m_buffer.assign(m_data);
            return true;
        }
        if (m_data.starts_with("\xEF\xBB\xBF"))
            m_at = 3;
        m_started = true;
    }
    const Step step = scan(last);
    if (step == Step::Stop) {
        m_stopped = true;
        return false;
    }
    // Waiting is an error when no more input will come, or when the unconsumed tail has grown past
    // kLongestMarkup, which also bounds m_buffer between calls.
    const bool incomplete = step == Step::Wait && (last || m_data.size() - m_at > kLongestMarkup);
    if (step == Step::Malformed || incomplete || (last && (!m_rootClosed || !m_openEnds.empty()))) {
        m_malformed = true;
        return false;
    }
    // The buffer changes only after scan() has returned, because m_data and the names and text
    // handed to m_events may point into it. A handler must copy what it wants to keep.
    if (buffered)
        m_buffer.erase(0, m_at);
    else
        m_buffer.assign(m_data.substr(m_at));
    return true;
}

// UTF-8 without overlong forms, surrogates, U+FFFE or U+FFFF, and no control
// characters but tab and the line ends, across the pieces' seams.
bool XmlScanner::checkCharacters(std::string_view piece) {
    const auto *p = reinterpret_cast<const unsigned char *>(piece.data());
    const auto *end = p + piece.size();
    while (p < end) {
        // This state outlives the call, so a character split between pieces resumes here.
        // m_utf8Low and m_utf8High bound the next byte only; after it the range returns to 80..BF,
        // which the two-byte case below relies on.
        if (m_utf8Need != 0) {
            const unsigned char c = *p++;
            if (c < m_utf8Low || c > m_utf8High)
                return false;
            --m_utf8Need;
            m_utf8Low = 0x80;
            // After EF BF the last byte may go up to BD only: EF BF BE is U+FFFE and EF BF BF is
            // U+FFFF.
            m_utf8High = m_utf8Ef && m_utf8Need == 1 && c == 0xBF ? 0xBD : 0xBF;
            m_utf8Ef = false;
            continue;
        }
        // Eight printable ASCII bytes at a time: no high bit, none below a blank.
        constexpr std::uint64_t kHigh = 0x8080808080808080;
        constexpr std::uint64_t kBlanks = 0x2020202020202020;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // Subtracting 0x20 from a smaller byte sets its high bit: 0x09 becomes 0xE9, while
            // 0x41 becomes 0x21. A borrow can mark a neighbouring byte as well, but only when a
            // smaller one is present, and the byte-wise code below then decides.
            if ((word & kHigh) != 0 || ((word - kBlanks) & ~word & kHigh) != 0)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p++;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
        } else if (c < 0xC2) {
            // 80 to BF cannot begin a character, and C0 and C1 would begin overlong forms of
            // ASCII.
            return false;
        } else if (c < 0xE0) {
            m_utf8Need = 1;
        } else if (c < 0xF0) {
            m_utf8Need = 2;
            // E0 needs A0 or more, since E0 A0 80 is U+0800, the first code that takes three
            // bytes. ED stops at 9F, since ED A0 80 would be the first surrogate.
            m_utf8Low = c == 0xE0 ? 0xA0 : 0x80;
            m_utf8High = c == 0xED ? 0x9F : 0xBF;
            m_utf8Ef = c == 0xEF;
        } else if (c < 0xF5) {
            m_utf8Need = 3;
            // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte
            // range.
            m_utf8Low = c == 0xF0 ? 0x90 : 0x80;
            m_utf8High = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
    }
    return true;
}

XmlScanner::Step XmlScanner::scan(bool last) {
    // Each step that returns Next has moved m_at forward, so the loop ends. Wait leaves m_at at
    // the first byte to be read again with the next piece.
    while (m_at < m_data.size()) {
        const Step step = m_data[m_at] == '<' ? markup(last) : characters(last);
        if (step != Step::Next)
            return step;
    }
    return Step::Next;
}

// Reports the text up to the next "<". When the piece ends first, it reports what is certain and
// holds back the rest, so one run of text may reach the handler in several calls.
XmlScanner::Step XmlScanner::characters(bool last) {
    const auto rest = m_data.substr(m_at);
    // Mostly a cell's few characters: a plain loop beats a call to memchr.
    std::size_t length = 0;
    bool special = false; // a reference, a CR or a "]]>"
    for (; length < rest.size() && rest[length] != '<'; ++length)
        special |= rest[length] == '&' || rest[length] == '\r' || rest[length] == ']';
    const bool open = length < rest.size();
    auto raw = rest.substr(0, length);
    const bool complete = open || last;
    if (!complete) {
        // A reference, a CR before LF or a "]]>" may go on in the next piece.
        const auto ampersand = raw.rfind('&');
        if (ampersand != std::string_view::npos && raw.find(';', ampersand) == std::string_view::npos) {
            // No reference that resolves needs so many characters, bar one padded with zeros, so a
            // stray ampersand is refused here and not carried on from piece to piece.
            if (raw.size() - ampersand > 64)
                return Step::Malformed;
            raw = raw.substr(0, ampersand);
        }
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);
        // Of "x]]]" the last two brackets are kept, so that a ">" at the start of the next piece
        // completes a "]]>" that the check below can find.
        for (int bracket = 0; bracket < 2 && raw.ends_with(']'); ++bracket)
            raw.remove_suffix(1);
    }
    m_at += raw.size();
    if (raw.empty())
        return complete ? Step::Next : Step::Wait;
    // Even a blank ends the chance of an XML declaration, which special() accepts only while
    // m_first is set.
    m_first = false;
    if (m_openEnds.empty()) {
        // Outside the root element only blanks may stand.
        if (raw.find_first_not_of(" \t\r\n") != std::string_view::npos)
            return Step::Malformed;
        return complete ? Step::Next : Step::Wait;
    }
    if (special && raw.find("]]>") != std::string_view::npos)
        return Step::Malformed;
    const Step step = emitText(raw, false, special);
    // Wait makes feed() keep the held-back bytes, but a Stop or Malformed from the handler's side
    // goes first.
    return step == Step::Next && !complete ? Step::Wait : step;
}

XmlScanner::Step XmlScanner::emitText(std::string_view raw, bool inCdata, bool special) {
    // In CDATA references stay as written, so "&amp;" remains five characters, but line ends are
    // still made \n.
    if (!special || !needsResolving(raw, !inCdata, false)) {
        m_events.text(raw);
    } else {
        if (!resolveText(raw, !inCdata, false, m_text))
            return Step::Malformed;
        m_events.text(m_text);
    }
    return after();
}

XmlScanner::Step XmlScanner::markup(bool last) {
    if (m_data.size() - m_at < 2)
        return last ? Step::Malformed : Step::Wait;
    const char kind = m_data[m_at + 1];
    if (kind == '/')
        return endTag(last);
    if (kind == '?' || kind == '!')
        return special(last);
    return startTag(last);
}

// Reads the whole tag before it reports anything. If the piece ends inside it, m_at still points
// at the "<" and the tag is read afresh next time, so the handler never sees half a tag or the
// same one twice.
XmlScanner::Step XmlScanner::startTag(bool last) {
    const Step more = last ? Step::Malformed : Step::Wait;
    const char *p = m_data.data() + m_at + 1;
    const char *end = m_data.data() + m_data.size();
    if (m_rootClosed || !isNameStart(*p))
        return Step::Malformed;
    const char *q = p;
    while (q < end && isNameCharacter(*q))
        ++q;
    const std::string_view name(p, static_cast<std::size_t>(q - p));
    m_attributes.clear();
    // Counts the strings of m_values that this tag uses; they are overwritten from tag to tag,
    // which keeps their memory.
    std::size_t resolved = 0;
    bool empty = false;
    for (;;) {
        const char *blank = q;
        while (q < end && isBlank(*q))
            ++q;
        if (q == end)
            return more;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end)
                return more;
            if (q[1] != '>')
                return Step::Malformed;
            q += 2;
            empty = true;
            break;
        }
        // Attributes stand apart from the name and from each other.
        if (q == blank || !isNameStart(*q))
            return Step::Malformed;
        const char *nameStart = q;
        while (q < end && isNameCharacter(*q))
            ++q;
        const std::string_view attributeName(nameStart, static_cast<std::size_t>(q - nameStart));
        while (q < end && isBlank(*q))
            ++q;
        if (q == end)
            return more;
        if (*q++ != '=')
            return Step::Malformed;
        while (q < end && isBlank(*q))
            ++q;
        if (q == end)
            return more;
        const char quote = *q++;
        if (quote != '"' && quote != '\'')
            return Step::Malformed;
        // Values are short: a plain loop beats a call to memchr.
        const char *close = q;
        bool lessThan = false;
        for (; close < end && *close != quote; ++close)
            lessThan |= *close == '<';
        if (close == end)
            return more;
        // The test comes before references are resolved, so "&lt;" in a value is accepted and a
        // bare "<" is not.
        if (lessThan)
            return Step::Malformed;
        std::string_view value(q, static_cast<std::size_t>(close - q));
        q = close + 1;
        if (needsResolving(value, true, true)) {
            if (resolved == m_values.size())
                m_values.emplace_back();
            if (!resolveText(value, true, true, m_values[resolved]))
                return Step::Malformed;
            value = m_values[resolved++];
        }
        for (const auto &attribute : m_attributes)
            if (attribute.name == attributeName)
                return Step::Malformed;
        m_attributes.push_back({attributeName, value});
    }
    m_at = static_cast<std::size_t>(q - m_data.data());
    m_first = false;
    // m_open holds the names of the open elements run together, and m_openEnds where each one
    // ends: inside <ab><c> they are "abc" and {2, 3}.
    m_open += name;
    m_openEnds.push_back(m_open.size());
    m_events.start(name, m_attributes);
    if (m_events.stopped())
        return Step::Stop;
    if (!empty)
        return Step::Next;
    // <a/> is reported as a start and an end. The name points into m_data, not m_open, so it
    // outlives the shortening here, and an empty root closes the document.
    m_openEnds.pop_back();
    m_open.resize(m_openEnds.empty() ? 0 : m_openEnds.back());
    m_rootClosed = m_openEnds.empty();
    m_events.end(name);
    return after();
}

XmlScanner::Step XmlScanner::endTag(bool last) {
    const auto rest = m_data.substr(m_at + 2);
    std::size_t close = 0; // a short name: a plain loop beats memchr
    while (close < rest.size() && rest[close] != '>')
        ++close;
    if (close == rest.size())
        return last ? Step::Malformed : Step::Wait;
    std::size_t length = 0;
    while (length < close && isNameCharacter(rest[length]))
        ++length;
    const auto name = rest.substr(0, length);
    if (name.empty() || !isNameStart(name[0]) || m_openEnds.empty())
        return Step::Malformed;
    for (auto i = length; i < close; ++i)
        if (!isBlank(rest[i]))
            return Step::Malformed;
    // The innermost name begins where its parent's ends: with "abc" and {2, 3}, begin is 2 and
    // only </c> matches. A root's name begins at 0.
    const std::size_t begin = m_openEnds.size() > 1 ? m_openEnds[m_openEnds.size() - 2] : 0;
    if (std::string_view(m_open).substr(begin) != name)
        return Step::Malformed;
    m_openEnds.pop_back();
    m_open.resize(begin);
    m_rootClosed = m_openEnds.empty();
    // Two for "</", then close, then one for ">": "</c >" has close at 2 and takes 5.
    m_at += 2 + close + 1;
    m_events.end(name);
    return after();
}

// Processing instructions, comments, CDATA sections and declarations.
XmlScanner::Step XmlScanner::special(bool last) {
    const Step more = last ? Step::Malformed : Step::Wait;
    const auto rest = m_data.substr(m_at);
    if (rest[1] == '?') {
        // The search starts after "<?", so the question mark in "<?>" does not serve as its end
        // too.
        const auto close = rest.find("?>", 2);
        if (close == std::string_view::npos)
            return more;
        const auto body = rest.substr(2, close - 2);
        std::size_t length = 0;
        while (length < body.size() && isNameCharacter(body[length]))
            ++length;
        const auto target = body.substr(0, length);
        if (target.empty() || !isNameStart(target[0]) || (length < body.size() && !isBlank(body[length])))
            return Step::Malformed;
        // Only the declaration may be named xml, and only at the very start.
        if (equalsIgnoringCase(target, "xml") && (!m_first || target != "xml"))
            return Step::Malformed;
        m_first = false;
        m_at += close + 2;
        return Step::Next;
    }
    constexpr std::string_view kComment = "<!--";
    constexpr std::string_view kCdata = "<![CDATA[";
    if (rest.starts_with(kComment)) {
        const auto close = rest.find("-->", kComment.size());
        if (close == std::string_view::npos)
            return more;
        const auto body = rest.substr(kComment.size(), close - kComment.size());
        // XML forbids "--" inside a comment. The second test catches "<!--a--->", whose body is
        // "a-".
        if (body.find("--") != std::string_view::npos || body.ends_with('-'))
            return Step::Malformed;
        m_first = false;
        m_at += close + 3;
        return Step::Next;
    }
    if (rest.starts_with(kCdata)) {
        if (m_openEnds.empty())
            return Step::Malformed;
        const auto close = rest.find("]]>", kCdata.size());
        if (close == std::string_view::npos)
            return more;
        const auto body = rest.substr(kCdata.size(), close - kCdata.size());
        m_at += close + 3;
        // special is passed as true because nobody has looked for a CR in the body yet. An empty
        // section reports no text.
        return body.empty() ? Step::Next : emitText(body, true, true);
    }
    // "<!-" or "<![CDA" at the end of a piece may still become a comment or a CDATA section, so it
    // waits, while "<!D" is already refused.
    if (kComment.starts_with(rest) || kCdata.starts_with(rest))
        return more;
    return Step::Malformed; // a document type or another declaration
}

} // namespace tarnovel::tag_table
