// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The events of an XML document as text, from the workbook parts' scanner
// and from expat, so that the two can be compared.
#include "tag_table/xml_scanner.h"

#include <expat.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace xml_event_log {

using tarnovel::tag_table::XmlAttribute;
using tarnovel::tag_table::XmlEvents;
using tarnovel::tag_table::XmlScanner;

// Events written out one per line, adjacent text joined.
class Log {
  public:
    // Appended piece by piece: GCC 12 warns falsely on "<" + std::string.
    void start(std::string_view name, const std::string &attributes) {
        m_log += '<';
        m_log += name;
        m_log += attributes;
        m_log += ">\n";
    }
    void end(std::string_view name) {
        m_log += "</";
        m_log += name;
        m_log += ">\n";
    }
    void text(std::string_view text) {
        if (!m_log.ends_with("'\n"))
            m_log += "'\n";
        m_log.insert(m_log.size() - 2, text);
    }
    const std::string &str() const { return m_log; }

  private:
    std::string m_log;
};

inline std::string attributeText(std::string_view name, std::string_view value) {
    std::string text(" ");
    text += name;
    text += "=[";
    text += value;
    text += ']';
    return text;
}

class ScannerLog : public XmlEvents {
  public:
    Log log;
    void start(std::string_view name, std::span<const XmlAttribute> attributes) override {
        std::string text;
        for (const auto &attribute : attributes)
            text += attributeText(attribute.name, attribute.value);
        log.start(name, text);
    }
    void end(std::string_view name) override { log.end(name); }
    void text(std::string_view text) override { log.text(text); }
    bool stopped() const override { return false; }
};

struct Outcome {
    bool wellFormed = false;
    std::string events;
};

// The document fed to the scanner in pieces of the given size.
inline Outcome scan(std::string_view document, std::size_t piece) {
    ScannerLog events;
    XmlScanner scanner(events);
    bool going = true;
    for (std::size_t at = 0; going && at < document.size(); at += piece)
        going = scanner.feed(document.substr(at, piece), false);
    if (going)
        going = scanner.feed({}, true);
    return {going, events.log.str()};
}

struct ExpatLog {
    Log log;
    bool doctype = false;
};

// The document parsed by expat in one go.
inline Outcome parseWithExpat(std::string_view document) {
    ExpatLog recorded;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    XML_SetUserData(parser.get(), &recorded);
    XML_SetElementHandler(
        parser.get(),
        [](void *data, const XML_Char *name, const XML_Char **attributes) {
            std::string text;
            for (; *attributes; attributes += 2)
                text += attributeText(attributes[0], attributes[1]);
            static_cast<ExpatLog *>(data)->log.start(name, text);
        },
        [](void *data, const XML_Char *name) { static_cast<ExpatLog *>(data)->log.end(name); });
    XML_SetCharacterDataHandler(parser.get(), [](void *data, const XML_Char *text, int length) {
        static_cast<ExpatLog *>(data)->log.text(std::string_view(text, static_cast<std::size_t>(length)));
    });
    // A document type counts as a refusal, as the scanner refuses it.
    XML_SetStartDoctypeDeclHandler(parser.get(),
                                   [](void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
                                       static_cast<ExpatLog *>(data)->doctype = true;
                                   });
    const bool ok = XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE) ==
                    XML_STATUS_OK;
    return {ok && !recorded.doctype, recorded.log.str()};
}

} // namespace xml_event_log
