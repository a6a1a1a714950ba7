// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook parts' XML scanner against expat, the reference it stands in
// for: the same events for well-formed documents, fed whole and in small
// pieces, and a refusal wherever expat refuses.
#include "tag_table/xml_scanner.h"
#include "tests/xml_event_log.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace xml_event_log;
using tarnovel::tag_table::readsAsUtf8;

struct Case {
    const char *name;
    std::string_view document;
};

std::ostream &operator<<(std::ostream &out, const Case &c) {
    return out << c.name;
}

std::string caseName(const testing::TestParamInfo<Case> &info) {
    return info.param.name;
}

class WellFormed : public testing::TestWithParam<Case> {};

// Each piece size cuts the tokens at other places: whole, one byte at a
// time, and seven.
TEST_P(WellFormed, GivesExpatsEventsInAnyPieces) {
    const auto expected = parseWithExpat(GetParam().document);
    ASSERT_TRUE(expected.wellFormed) << "expat refuses the case itself";
    for (const std::size_t piece : {GetParam().document.size() + 1, std::size_t{1}, std::size_t{7}}) {
        const auto outcome = scan(GetParam().document, piece);
        EXPECT_TRUE(outcome.wellFormed) << "pieces of " << piece;
        EXPECT_EQ(outcome.events, expected.events) << "pieces of " << piece;
    }
}

const std::string kLongText = "<t>" + std::string(40000, 'x') + "&amp;" + std::string(30000, 'y') + "</t>";

INSTANTIATE_TEST_SUITE_P(
    Documents, WellFormed,
    testing::Values(
        Case{"declaration_and_byte_order_mark",
             "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a>x</a>\n"},
        Case{"prefixed_names", "<x:worksheet xmlns:x=\"urn:s\"><x:c r=\"A1\" x:t='s'/></x:worksheet>"},
        Case{"entities_and_character_references",
             "<t>&lt;&gt;&amp;&apos;&quot; &#65;&#x42;&#x4e2d;&#x1F600;&#0000000067;</t>"},
        Case{"cdata_keeps_markup_as_text", "<t>a<![CDATA[<b>&amp;]]]]>c<![CDATA[]]></t>"},
        Case{"comments_and_instructions",
             "<!-- before --><?pi data?><a><!--in-side--><?x y?>t<?z?></a><!-- after --><?end?>"},
        Case{"line_ends_made_line_feeds", "<t>a\r\nb\rc\nd&#13;e&#xA;f</t>"},
        Case{"attribute_blanks_made_spaces", "<a v=\"x\ty\nz\r\nw\rq&#9;r&#10;s\"/>"},
        Case{"quotes_and_greater_than_in_values", "<a one='say \"hi\" >' two=\"it's\" three = \"&lt;\" />"},
        Case{"blanks_in_end_tags_and_around", " \r\n\t<a><b ></b   ></a  >\n\n"},
        Case{"chinese_text_and_names", "<点表 名称=\"温度\">地址 VW100，V100.0</点表>"},
        Case{"long_text", kLongText},
        Case{"sheet_row",
             "<sheetData><row r=\"2\" spans=\"1:3\"><c r=\"A2\" t=\"s\"><v>12</v></c>"
             "<c r=\"B2\"><v>40051</v></c><c r=\"C2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> "
             "a </t></is></c></row></sheetData>"}),
    caseName);

class Malformed : public testing::TestWithParam<Case> {};

TEST_P(Malformed, IsRefusedInAnyPieces) {
    ASSERT_FALSE(parseWithExpat(GetParam().document).wellFormed) << "expat takes the case itself";
    for (const std::size_t piece : {GetParam().document.size() + 1, std::size_t{1}, std::size_t{3}})
        EXPECT_FALSE(scan(GetParam().document, piece).wellFormed) << "pieces of " << piece;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, Malformed,
    testing::Values(
        Case{"empty", ""}, Case{"only_blanks", "  \n"}, Case{"unclosed", "<a><b></b>"},
        Case{"mismatched_end", "<a><b></a></b>"}, Case{"end_without_start", "</a>"},
        Case{"two_roots", "<a/><b/>"}, Case{"text_before_root", "x<a/>"}, Case{"text_after_root", "<a/>x"},
        Case{"unknown_entity", "<a>&nbsp;</a>"}, Case{"reference_without_semicolon", "<a>&amp</a>"},
        Case{"bare_ampersand", "<a>a & b</a>"}, Case{"null_character_reference", "<a>&#0;</a>"},
        Case{"surrogate_reference", "<a>&#xD800;</a>"}, Case{"reference_past_unicode", "<a>&#x110000;</a>"},
        Case{"uppercase_hex", "<a>&#X41;</a>"},
        Case{"document_type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
        Case{"less_than_in_value", "<a v=\"<\"/>"}, Case{"duplicate_attribute", "<a v=\"1\" v=\"2\"/>"},
        Case{"attributes_run_together", "<a x=\"1\"y=\"2\"/>"}, Case{"unquoted_value", "<a v=1/>"},
        Case{"attribute_without_value", "<a v/>"}, Case{"cdata_end_in_text", "<a>]]></a>"},
        Case{"double_hyphen_in_comment", "<a><!-- a -- b --></a>"},
        Case{"comment_ending_in_hyphen", "<a><!-- a ---></a>"},
        Case{"declaration_not_first", " <?xml version=\"1.0\"?><a/>"},
        Case{"reserved_instruction", "<a><?XML x?></a>"}, Case{"cdata_outside_root", "<![CDATA[x]]><a/>"},
        Case{"overlong_utf8", "<a>\xC0\xAF</a>"}, Case{"utf8_surrogate", "<a>\xED\xA0\x80</a>"},
        Case{"cut_utf8", "<a>\xE4\xB8</a>"}, Case{"control_character", "<a>\x01</a>"},
        Case{"noncharacter_fffe", "<a>\xEF\xBF\xBE</a>"}, Case{"name_starting_with_digit", "<1a/>"},
        Case{"space_after_less_than", "< a/>"}, Case{"slash_not_closing", "<a / >"},
        Case{"unclosed_comment", "<a><!-- x</a>"}, Case{"unclosed_cdata", "<a><![CDATA[x</a>"},
        Case{"unclosed_tag", "<a"}),
    caseName);

// The choice between the scanner and expat, by a part's first bytes.
TEST(ReadsAsUtf8, FollowsTheDeclaredEncoding) {
    const std::pair<std::string_view, bool> cases[] = {
        {"<a/>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true},
        {"<?xml version='1.0' encoding='utf-8' standalone='yes'?>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
        {std::string_view("\xFF\xFE<\0?\0", 6), false},
        {std::string_view("\xFE\xFF\0<\0?", 6), false},
        {std::string_view("<\0?\0x\0", 6), false},
    };
    for (const auto &[start, utf8] : cases)
        EXPECT_EQ(readsAsUtf8(start), utf8) << start;
}

} // namespace
