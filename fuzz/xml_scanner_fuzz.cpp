// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as XML, read by the workbook parts' scanner and by expat:
// where expat takes a document, the scanner gives the same events, in any
// pieces; where expat refuses a document of ASCII, the scanner refuses it
// too. (Names with other characters follow ASCII's rules only, and the
// declaration's own fields are not checked.) The first byte sets the pieces.
#include "fuzz/require.h"
#include "tests/xml_event_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto piece = static_cast<std::size_t>(data[0] % 16) + 1;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const auto expected = xml_event_log::parseWithExpat(input);
    const auto whole = xml_event_log::scan(input, input.size() + 1);
    const auto pieces = xml_event_log::scan(input, piece);
    require(whole.wellFormed == pieces.wellFormed, "the pieces change whether the scanner takes it", input);
    if (expected.wellFormed) {
        require(whole.wellFormed, "the scanner refuses what expat takes", input);
        require(whole.events == expected.events, "the scanner's events differ from expat's", input);
        require(pieces.events == expected.events, "the events in pieces differ from expat's", input);
        return 0;
    }
    const bool ascii =
        std::all_of(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && input.find("<?") == std::string_view::npos)
        require(!whole.wellFormed, "the scanner takes what expat refuses", input);
    return 0;
}
