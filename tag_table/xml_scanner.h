// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A small streaming reader for the UTF-8 XML of a workbook's parts. A sheet's
// part is most of a workbook's bytes, and general parsers spend several times
// the inflating's time on it; this one does the same checks of well-formedness
// that matter here in a fraction of that. Parts in other encodings go to expat.
namespace tarnovel::tag_table {

struct XmlAttribute {
    std::string_view name;  // as written, with any prefix
    std::string_view value; // with references resolved and blanks normalized
};

// What the reader reports, in document order. Names come as written, with
// any prefix.
class XmlEvents {
  public:
    virtual ~XmlEvents() = default;
    virtual void start(std::string_view name, std::span<const XmlAttribute> attributes) = 0;
    virtual void end(std::string_view name) = 0;
    // Character data within the root element, possibly in several pieces.
    virtual void text(std::string_view text) = 0;
    // Asked after each event: true stops the reading.
    virtual bool stopped() const = 0;
};

// Whether a document's first bytes declare UTF-8, or no encoding, which this
// reader takes; false for UTF-16 and for any other declared encoding.
bool readsAsUtf8(std::string_view start);

// A Unicode scalar value appended as UTF-8: for references, and for the
// characters Excel writes as _xHHHH_.
void appendUtf8(std::string &text, std::uint32_t code);

class XmlScanner {
  public:
    explicit XmlScanner(XmlEvents &events) : m_events(events) {}

    // Reads the next piece of the document, `last` at its end. False once
    // reading has stopped: by the events, or at bytes that are not
    // well-formed XML (then malformed()). A document type declaration counts
    // as malformed: no workbook part has one, and refusing it refuses entities.
    bool feed(std::string_view piece, bool last);
    bool malformed() const { return m_malformed; }

  private:
    enum class Step {
        Next,      // a token was read
        Wait,      // the token goes on in the next piece
        Stop,      // the events asked to stop
        Malformed, // the bytes are not well-formed
    };
    bool checkCharacters(std::string_view piece);
    Step scan(bool last);
    Step markup(bool last);
    Step characters(bool last);
    Step startTag(bool last);
    Step endTag(bool last);
    Step special(bool last);
    Step emitText(std::string_view raw, bool inCdata, bool special);
    Step after() const { return m_events.stopped() ? Step::Stop : Step::Next; }

    XmlEvents &m_events;
    std::string m_buffer;                // bytes of a token that goes on in the next piece
    std::string_view m_data;             // the bytes being read: a piece, or m_buffer
    std::size_t m_at = 0;                // where in m_data
    std::string m_open;                  // the open elements' names, one after another
    std::vector<std::size_t> m_openEnds; // where each name in m_open ends
    std::vector<XmlAttribute> m_attributes;
    std::deque<std::string> m_values; // attribute values that needed resolving
    std::string m_text;               // text that needed resolving
    unsigned m_utf8Need = 0;          // continuation bytes still due
    unsigned char m_utf8Low = 0x80;   // the range of the next one
    unsigned char m_utf8High = 0xBF;
    bool m_utf8Ef = false;     // the character began EF BF: U+FFFE and U+FFFF are no characters
    bool m_started = false;    // past the byte order mark
    bool m_first = true;       // nothing but the byte order mark read yet
    bool m_rootClosed = false; // the root element has ended
    bool m_malformed = false;
    bool m_stopped = false;
};

} // namespace tarnovel::tag_table
