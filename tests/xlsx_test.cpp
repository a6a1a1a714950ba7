// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Excel workbooks: small ones built here part by part, for what Excel and
// other programs write and for hostile archives, and ones the writer makes,
// read back by the reader and by openpyxl.
#include "tag_table/english_wording.h"
#include "tag_table/output_buffer.h"
#include "tag_table/sheet_converter.h"
#include "tag_table/xlsx_reader.h"
#include "tag_table/xlsx_writer.h"
#include "tests/workbook_parts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace workbook_parts;
using tarnovel::tag_table::generalNumberText;
using tarnovel::tag_table::kLongestXlsxCell;
using tarnovel::tag_table::listXlsxSheets;
using tarnovel::tag_table::listXlsxSheetsInMemory;
using tarnovel::tag_table::readXlsxSheet;
using tarnovel::tag_table::readXlsxSheetInMemory;
using tarnovel::tag_table::XlsxCell;
using tarnovel::tag_table::XlsxFault;
using tarnovel::tag_table::XlsxLimits;
using tarnovel::tag_table::XlsxRow;
using tarnovel::tag_table::XlsxWriteFault;
using tarnovel::tag_table::XlsxWriter;

// A folder of its own for each test, removed after it.
class TempFolder {
  public:
    // The random name lets tests run at once in several processes without meeting in one folder.
    TempFolder() {
        std::random_device random;
        m_path = fs::temp_directory_path() / ("tarnovel-xlsx-" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    // The overload with an error code does not throw when a removal fails, which matters in a
    // destructor: a file still held open on Windows merely stays behind.
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // A copy would remove the folder a second time, or while the other object still uses it.
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    // A file's path in the folder, as UTF-8.
    std::string file(const std::string &name) const {
        // Goes through char8_t, because on Windows a path made from a plain string is taken in the
        // system's code page, where a UTF-8 name such as 点表 would be garbled.
        const auto text = (m_path / fs::path(std::u8string(name.begin(), name.end()))).u8string();
        return std::string(text.begin(), text.end());
    }
    // In the order the directory gives, which is unspecified: the tests compare it only with a
    // single name or with none.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_path)) {
            const auto name = entry.path().filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        return names;
    }

  private:
    fs::path m_path;
};

// A file that cannot be opened reads as empty. Binary mode keeps Windows from changing line ends.
std::string readFile(const std::string &path) {
    std::ifstream in(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes are handed to the
// file by the time this returns.
void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary) << bytes;
}

// Column letters have no zero digit, hence the shift by one. Column 27, counted from 0, becomes
// 28: 27 % 26 = 1 gives B, 27 / 26 = 1 goes on and gives A, and the result is AB. Column 25 is Z
// and 26 is AA.
std::string columnName(std::size_t column) {
    std::string name;
    for (++column; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

// A row as "3 A'text B=40051 C?TRUE D!#N/A E#25%": ' a string, = a number,
// ? a boolean, ! an error, # a number shown through its format.
std::string describe(const XlsxRow &row) {
    std::string text = std::to_string(row.number);
    for (const auto &cell : row.cells) {
        // String is what is left after the four kinds asked for, so a kind added to XlsxCell would
        // show as ' until it gets a mark here.
        const char kind = cell.kind == XlsxCell::Kind::Number      ? '='
                          : cell.kind == XlsxCell::Kind::Boolean   ? '?'
                          : cell.kind == XlsxCell::Kind::Error     ? '!'
                          : cell.kind == XlsxCell::Kind::Formatted ? '#'
                                                                   : '\'';
        text.append(" ").append(columnName(cell.column)).append(1, kind).append(cell.text);
    }
    return text;
}

// What the reader returned, beside the rows it had handed over by then: after a fault, rows holds
// those that came before it.
struct Read {
    tarnovel::tag_table::XlsxReadResult result;
    std::vector<std::string> rows;
};

// Turns each row into text while the callback runs. The callback returns true throughout, so it
// does not cancel: a read made here ends at the last row or at a fault.
Read readRows(const std::string &bytes, const std::string &sheet = {}, const XlsxLimits &limits = {}) {
    Read read;
    read.result = readXlsxSheetInMemory(
        bytes, sheet,
        [&](const XlsxRow &row) {
            read.rows.push_back(describe(row));
            return true;
        },
        limits);
    return read;
}

// --- Cells as Excel and other programs write them.

struct CellsCase {
    std::string name;
    std::string sheet;   // the sheetData's rows, or a whole worksheet
    std::string strings; // shared string items
    // The rows expected, in describe()'s form, with those the XML leaves out.
    std::vector<std::string> rows;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the object.
void PrintTo(const CellsCase &c, std::ostream *out) {
    *out << c.name;
}

class XlsxCells : public testing::TestWithParam<CellsCase> {};

TEST_P(XlsxCells, ReadAsExcelShowsThem) {
    const auto &c = GetParam();
    // A case passes a whole worksheet, which kXmlHead opens, when it has to put mergeCells after
    // the rows or a prefix on the elements.
    const auto xml = c.sheet.starts_with("<?xml") ? c.sheet : worksheet(c.sheet);
    const auto read =
        readRows(zipOf(workbookParts({{"Sheet1", xml}}, c.strings.empty() ? "" : sharedStrings(c.strings))));
    EXPECT_EQ(read.result.fault, XlsxFault::None);
    EXPECT_EQ(read.result.sheet, "Sheet1");
    EXPECT_EQ(read.rows, c.rows);
    // The count takes in rows that the XML leaves out: three row elements that end at row 6 count
    // as 6.
    EXPECT_EQ(read.result.rows, c.rows.size());
}

// In the merge case A2:A6 carries REAL down to row 6, past the last row element; D5:E5 shows 1 in
// E5 although that cell holds a 2 of its own; and F1:F3 adds nothing, since F1 is empty. In the
// first case the phonetic text in rPh is left out, and _x005F_ stands for an underscore, so the
// x0041_ after it is text and not an escape for A. In the formulas case F1 has no cached value and
// gives no cell.
INSTANTIATE_TEST_SUITE_P(
    Sheets, XlsxCells,
    testing::Values(
        CellsCase{
            "shared_strings_rich_runs_and_escapes",
            R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)",
            R"(<si><t>VW100</t></si><si><r><t>温度</t></r><r><rPr><b/></rPr><t xml:space="preserve"> 上限</t></r><rPh sb="0" eb="1"><t>オンド</t></rPh></si><si><t>a_x000D_b_x005F_x0041_</t></si>)",
            {"1 A'VW100 B'温度 上限 C'a\rb_x0041_"}},
        CellsCase{
            "inline_strings",
            R"(<row r="1"><c r="A1" t="inlineStr"><is><t>I0.0</t></is></c><c r="B1" t="inlineStr"><is><r><t>Q</t></r><r><t>0.1</t></r></is></c></row>)",
            "",
            {"1 A'I0.0 B'Q0.1"}},
        CellsCase{
            "formulas_by_cached_value",
            R"(<row r="1"><c r="A1" t="str"><f>"V"&amp;"W0"</f><v>VW0</v></c><c r="B1"><f>40000+51</f><v>40051</v></c><c r="C1" t="b"><f>1=1</f><v>1</v></c><c r="D1" t="e"><f>NA()</f><v>#N/A</v></c><c r="E1" t="b"><v>0</v></c><c r="F1"><f>A2</f></c></row>)",
            "",
            {"1 A'VW0 B=40051 C?TRUE D!#N/A E?FALSE"}},
        CellsCase{
            "numbers_as_general",
            R"(<row r="1"><c r="A1"><v>40051.0</v></c><c r="B1"><v>4.0051E4</v></c><c r="C1"><v>0.1</v></c><c r="D1"><v>1E-7</v></c><c r="E1"><v>-0</v></c><c r="F1"><v>1e20</v></c><c r="G1"><v>-12.5</v></c><c r="H1" t="n"><v>0.30000000000000004</v></c></row>)",
            "",
            {"1 A=40051 B=40051 C=0.1 D=1E-07 E=0 F=1E+20 G=-12.5 H=0.30000000000000004"}},
        CellsCase{
            "cells_and_rows_without_r_follow_the_previous",
            R"(<row><c><v>1</v></c><c><v>2</v></c><c r="E1"><v>5</v></c><c><v>6</v></c></row><row><c><v>7</v></c></row>)",
            "",
            {"1 A=1 B=2 E=5 F=6", "2 A=7"}},
        CellsCase{
            "absent_rows_are_empty_rows",
            R"(<row r="3"><c r="B3"><v>3</v></c></row><row r="4" spans="1:2"/><row r="6"><c r="AB6"><v>6</v></c></row>)",
            "",
            {"1", "2", "3 B=3", "4", "5", "6 AB=6"}},
        CellsCase{
            "merged_cells_read_as_their_top_left",
            kXmlHead + "<worksheet " + kMain +
                R"(><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Type</t></is></c><c r="B1" t="inlineStr"><is><t>Head</t></is></c><c r="C1" s="1"/></row><row r="2"><c r="A2" t="inlineStr"><is><t>REAL</t></is></c><c r="B2"><v>7</v></c></row><row r="3"><c r="A3" s="1"/><c r="B3"><v>8</v></c></row><row r="5"><c r="D5"><v>1</v></c><c r="E5"><v>2</v></c></row></sheetData><mergeCells count="4"><mergeCell ref="A2:A6"/><mergeCell ref="B1:C1"/><mergeCell ref="D5:E5"/><mergeCell ref="F1:F3"/></mergeCells></worksheet>)",
            "",
            {"1 A'Type B'Head C'Head", "2 A'REAL B=7", "3 A'REAL B=8", "4 A'REAL", "5 A'REAL D=1 E=1",
             "6 A'REAL"}},
        CellsCase{
            "prefixed_elements",
            kXmlHead +
                R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>V</x:t></x:is></x:c></x:row><x:row r="2"/></x:sheetData><x:mergeCells><x:mergeCell ref="A1:B2"/></x:mergeCells></x:worksheet>)",
            "",
            {"1 A'V B'V", "2 A'V B'V"}}),
    [](const auto &info) { return info.param.name; });

// The merged ranges are found in the inflated sheet by text, which the
// reader takes 64 KiB at a time: the element may straddle two pieces.
TEST(XlsxMerges, AreFoundWhereverThePiecesOfTheSheetSplitThem) {
    // The row is closed here, so that the padding falls between it and the end of sheetData, where
    // blanks do not belong to a cell.
    const std::string head =
        kXmlHead + "<worksheet " + kMain + R"(><sheetData><row r="1"><c r="A1"><v>5</v></c></row>)";
    const std::string tail =
        R"(</sheetData><mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells></worksheet>)";
    // This is 12, the length of the closing sheetData tag in front of it.
    const std::size_t mergeCells = tail.find("<mergeCells");
    // From "<mergeCells" ending just before the boundary to starting just after it.
    for (std::size_t before = 0; before <= 13; ++before) {
        // Puts the first byte of the opening "<mergeCells" at 65536 - 12 + before. Those are 11
        // bytes: with before at 0 or 1 they lie wholly ahead of the boundary, from 2 to 11 they
        // straddle it, at 12 they start right on it and at 13 one byte after it.
        const auto padding = 65536 - head.size() - mergeCells - 12 + before;
        const auto sheet = head + std::string(padding, ' ') + tail;
        // B1 has no cell in the XML: its 5 shows that the range was found.
        EXPECT_EQ(readRows(zipOf(workbookParts({{"S", sheet}}))).rows, std::vector<std::string>{"1 A=5 B=5"})
            << "padding " << padding;
    }
}

// The package format allows parts in UTF-16 too.
TEST(XlsxEncodings, ReadFromAUtf16Part) {
    auto xml = worksheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>VW100</t></is></c></row>)");
    // The declaration has to name the encoding the bytes are about to get, or it would contradict
    // them.
    xml.replace(xml.find("UTF-8"), 5, "UTF-16");
    // The byte-order mark of little-endian UTF-16. The XML is plain ASCII, so each character
    // becomes its own byte followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (const char c : xml)
        utf16.append({c, '\0'});
    const auto read = readRows(zipOf(workbookParts({{"S", utf16}})));
    EXPECT_EQ(read.result.fault, XlsxFault::None);
    EXPECT_EQ(read.rows, std::vector<std::string>{"1 A'VW100"});
}

TEST(XlsxNumbers, ShowAsGeneralDoesForTypicalValues) {
    // Whole numbers of 16 digits still show in full, while 1e16, with 17, turns to an exponent;
    // exponents have at least two digits. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold: it has become 9007199254740992 before it is formatted. A negative zero loses its sign.
    const std::vector<std::pair<double, std::string>> cases{{40051, "40051"},
                                                            {-3, "-3"},
                                                            {0.5, "0.5"},
                                                            {1.0 / 3, "0.3333333333333333"},
                                                            {1e-7, "1E-07"},
                                                            {1e15, "1000000000000000"},
                                                            {9007199254740993.0, "9007199254740992"},
                                                            {1e16, "1E+16"},
                                                            {-0.0, "0"},
                                                            {123456.789, "123456.789"}};
    for (const auto &[number, text] : cases)
        EXPECT_EQ(generalNumberText(number), text) << number;
}

// --- Number formats: dates, times and percentages as Excel on Chinese
// Windows shows them; every other format as General.

// A workbook of the sheet's `rows`, whose cell format 1 is number format
// `id`, or the custom `code` under that id. A date format in the cell
// styles' own list, which cells do not name, comes first.
std::string styledSheet(const std::string &rows, unsigned id, const std::string &code,
                        bool date1904 = false) {
    auto parts = workbookParts({{"S", worksheet(rows)}});
    // The code becomes an attribute's value, where a quote would end it and & or < would break the
    // XML. Quotes are common in these codes, as in yyyy"年".
    std::string escaped;
    for (const char c : code)
        escaped += c == '"' ? "&quot;" : c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    // Without a code the list of custom formats is left out, and the reader has to know the id as
    // a built-in one.
    const auto custom = code.empty() ? std::string()
                                     : R"(<numFmts count="1"><numFmt numFmtId=")" + std::to_string(id) +
                                           R"(" formatCode=")" + escaped + R"("/></numFmts>)";
    // A cell's s counts the entries of cellXfs from 0, so s="1" means the second, the one with the
    // format under test. A reader that counted the entry in cellStyleXfs as well would take s="1"
    // for the General one.
    parts.push_back({"xl/styles.xml", kXmlHead + "<styleSheet " + kMain + ">" + custom +
                                          R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)" +
                                          R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId=")" +
                                          std::to_string(id) + R"(" applyNumberFormat="1"/></cellXfs>)" +
                                          "</styleSheet>"});
    // workbookParts knows nothing of styles, so its finished XML is edited here. Each addition
    // goes in front of a tag that its part holds once.
    for (auto &[name, bytes] : parts) {
        if (name == "xl/_rels/workbook.xml.rels")
            bytes.insert(bytes.find("</Relationships>"),
                         R"(<Relationship Id="rIdY" Type=")" + kRelType + R"(styles" Target="styles.xml"/>)");
        // workbookPr has to come ahead of sheets, the order that the workbook's schema sets.
        if (name == "xl/workbook.xml" && date1904)
            bytes.insert(bytes.find("<sheets>"), R"(<workbookPr date1904="1"/>)");
    }
    return zipOf(parts);
}

struct FormatCase {
    std::string name;
    unsigned id = 0;
    std::string code; // a custom format under `id`, or empty for the built-in one
    // The number as it stands in the cell's v, kept as text so that no conversion in the test can
    // change its digits.
    std::string value;
    std::string shown; // the cell as describe() gives it: # shown through its format, = as General
    // Counts the days from 1 January 1904, which is then serial 0.
    bool date1904 = false;
};

void PrintTo(const FormatCase &c, std::ostream *out) {
    *out << c.name;
}

class XlsxFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(XlsxFormats, ShowTheCellAsExcelDoes) {
    const auto &c = GetParam();
    // s="1" picks the cell format that styledSheet makes of the id and the code.
    const auto read = readRows(styledSheet(R"(<row r="1"><c r="A1" s="1"><v>)" + c.value + "</v></c></row>",
                                           c.id, c.code, c.date1904));
    EXPECT_EQ(read.result.fault, XlsxFault::None);
    EXPECT_EQ(read.rows, std::vector<std::string>{"1 A" + c.shown});
}

// 46005.5625 is Sunday 14 December 2025, 13:30.
const std::string kDay = "46005.5625";

INSTANTIATE_TEST_SUITE_P(
    BuiltIn, XlsxFormats,
    testing::Values(
        FormatCase{"id_0_general", 0, "", "40051", "=40051"},
        FormatCase{"id_2_decimals_stay_general", 2, "", "40051.1", "=40051.1"},
        FormatCase{"id_9", 9, "", "0.25", "#25%"},
        FormatCase{"id_10_rounds_half_away", 10, "", "0.12345", "#12.35%"},
        FormatCase{"id_11_exponent_stays_general", 11, "", "46005", "=46005"},
        FormatCase{"id_14", 14, "", kDay, "#2025/12/14"}, FormatCase{"id_15", 15, "", kDay, "#14-Dec-25"},
        FormatCase{"id_16", 16, "", kDay, "#14-Dec"}, FormatCase{"id_17", 17, "", kDay, "#Dec-25"},
        FormatCase{"id_18", 18, "", kDay, "#1:30 PM"},
        FormatCase{"id_19", 19, "", "0.000011574", "#12:00:01 AM"},
        FormatCase{"id_20", 20, "", kDay, "#13:30"}, FormatCase{"id_21", 21, "", kDay, "#13:30:00"},
        FormatCase{"id_22", 22, "", kDay, "#2025/12/14 13:30"},
        FormatCase{"id_27", 27, "", kDay, "#2025年12月"}, FormatCase{"id_28", 28, "", kDay, "#12月14日"},
        FormatCase{"id_29", 29, "", kDay, "#12月14日"}, FormatCase{"id_30", 30, "", kDay, "#12-14-25"},
        FormatCase{"id_31", 31, "", kDay, "#2025年12月14日"}, FormatCase{"id_32", 32, "", kDay, "#13时30分"},
        FormatCase{"id_33", 33, "", kDay, "#13时30分00秒"}, FormatCase{"id_34", 34, "", kDay, "#下午1时30分"},
        FormatCase{"id_35", 35, "", "0.25", "#上午6时00分00秒"},
        FormatCase{"id_36", 36, "", kDay, "#2025年12月"},
        FormatCase{"id_45", 45, "", "0.001736111", "#02:30"},
        FormatCase{"id_46", 46, "", "1.500231481", "#36:00:20"},
        FormatCase{"id_47", 47, "", "0.001739120", "#02:30.3"},
        FormatCase{"id_49_text_stays_general", 49, "", "40051", "=40051"},
        FormatCase{"id_50", 50, "", kDay, "#2025年12月"}, FormatCase{"id_51", 51, "", kDay, "#12月14日"},
        FormatCase{"id_52", 52, "", kDay, "#2025年12月"}, FormatCase{"id_53", 53, "", kDay, "#12月14日"},
        FormatCase{"id_54", 54, "", kDay, "#12月14日"}, FormatCase{"id_55", 55, "", kDay, "#下午1时30分"},
        FormatCase{"id_56", 56, "", kDay, "#下午1时30分00秒"},
        FormatCase{"id_57", 57, "", kDay, "#2025年12月"}, FormatCase{"id_58", 58, "", kDay, "#12月14日"}),
    [](const auto &info) { return info.param.name; });

// Many of these codes use a letter or mark that has more than one meaning. m is a month in m/d but
// minutes after h or before ss; E in 0.00E+00 is an exponent and no year; a semicolon starts
// another section, and a positive number takes the first. Square brackets hold a locale, a colour
// or an elapsed unit: [mm] for 1.5 days counts 1.5 times 1440, or 2160 minutes.
INSTANTIATE_TEST_SUITE_P(
    Custom, XlsxFormats,
    testing::Values(
        FormatCase{"quoted_chinese", 176, R"(yyyy"年"mm"月"dd"日" hh:mm)", kDay, "#2025年12月14日 13:30"},
        FormatCase{"locale_escapes_and_a_text_section", 177, R"([$-804]yyyy\-mm\-dd;@)", kDay, "#2025-12-14"},
        FormatCase{"month_and_minute_by_their_neighbours", 178, "m/d h:mm", kDay, "#12/14 13:30"},
        FormatCase{"minutes_before_seconds", 179, "m:ss", "0.001736111", "#2:30"},
        FormatCase{"weekdays", 180, "dddd ddd aaaa aaa", kDay, "#Sunday Sun 星期日 日"},
        FormatCase{"month_names", 181, "mmmm mmm mmmmm yy", "45658", "#January Jan J 25"},
        FormatCase{"lower_case_am_pm", 182, "hh:mm am/pm", "0", "#12:00 am"},
        FormatCase{"a_p", 183, "h A/P", "0.5", "#12 P"},
        FormatCase{"elapsed_minutes", 184, "[mm]:ss", "1.5", "#2160:00"},
        FormatCase{"percent_with_colour_and_sections", 185, "[Red]0.0%;[Blue]-0.0%", "0.5", "#50.0%"},
        FormatCase{"percent_three_decimals", 186, "0.000%", "0.0012345", "#0.123%"},
        FormatCase{"percent_grouped", 187, "#,##0%", "12.5", "#1250%"},
        FormatCase{"fixed_decimals_stay_general", 188, "0.00", "40051", "=40051"},
        FormatCase{"grouping_stays_general", 189, "#,##0", "40051", "=40051"},
        FormatCase{"exponent_is_no_year", 190, "0.00E+00", "40051", "=40051"},
        FormatCase{"general_word", 191, "General", "40051.1", "=40051.1"}),
    [](const auto &info) { return info.param.name; });

// Serial numbers: Excel's 29 February 1900, the 1904 date system, the ends
// of Excel's years, and times rounded to the second shown.
INSTANTIATE_TEST_SUITE_P(
    Serials, XlsxFormats,
    testing::Values(FormatCase{"serial_0_is_january_0", 14, "", "0", "#1900/1/0"},
                    FormatCase{"serial_59", 14, "", "59", "#1900/2/28"},
                    FormatCase{"serial_60_is_february_29", 14, "", "60", "#1900/2/29"},
                    FormatCase{"serial_61", 14, "", "61", "#1900/3/1"},
                    FormatCase{"serial_1_weekday_as_excel_counts", 180, "dddd", "1", "#Sunday"},
                    FormatCase{"serial_0_in_1904", 14, "", "0", "#1904/1/1", true},
                    FormatCase{"serial_46005_in_1904", 14, "", "46005", "#2029/12/15", true},
                    FormatCase{"weekday_in_1904", 180, "dddd", "0", "#Friday", true},
                    FormatCase{"last_day", 14, "", "2958465", "#9999/12/31"},
                    FormatCase{"after_the_last_day_as_general", 14, "", "2958466", "=2958466"},
                    FormatCase{"negative_as_general", 14, "", "-1", "=-1"},
                    FormatCase{"rounded_up_to_the_next_day", 181, "yyyy/m/d h:mm:ss", "46005.999999",
                               "#2025/12/15 0:00:00"},
                    FormatCase{"minutes_cut_after_the_second_is_rounded", 20, "", "0.437499", "#10:30"},
                    FormatCase{"minutes_not_rounded", 20, "", "0.4372685", "#10:29"},
                    FormatCase{"tenths_rounded", 47, "", "0.00000058", "#00:00.1"}),
    [](const auto &info) { return info.param.name; });

// A date in the address column is read as it shows, which is no address:
// an error, and not the warning for a number that lost a zero.
TEST(XlsxFormats, ADateInTheAddressColumnIsItsShownText) {
    TempFolder folder;
    const auto path = folder.file("dates.xlsx");
    // Under built-in format 14 the serial 40051.1 shows as 2009/8/26. As a plain number it would
    // look like the address 40051.10 after a spreadsheet dropped its last zero.
    writeFile(path, styledSheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Address</t></is></c></row>)"
                                R"(<row r="2"><c r="A2" s="1"><v>40051.1</v></c></row>)",
                                14, ""));
    // Gathers the converter's CSV in memory; returning true reports each write as done.
    struct Target final : tarnovel::tag_table::ByteTarget {
        bool write(std::string_view bytes) override {
            text.append(bytes);
            return true;
        }
        std::string text;
    } csv;
    {
        using namespace tarnovel::tag_table;
        // The sink is given out, and out is given csv. The block destroys both before csv.text is
        // examined, so that nothing more can arrive in it.
        OutputBuffer out(csv);
        CsvSheetSink sink(out);
        TagTableOptions options;
        options.column = "Address";
        const EnglishWording wording;
        const auto done = convertWorkbook(path, "", options, {100, tarnovel::CpuFamily::Smart},
                                          {kWarning, kError}, wording, sink);
        // The date row counts as failed, not merely as one with a warning.
        EXPECT_EQ(done.failed, 1u);
    }
    const auto row = csv.text.substr(csv.text.find("\r\n") + 2);
    // The cell's own text is followed by an empty column: no address was made of it.
    EXPECT_TRUE(row.starts_with("2009/8/26,,")) << row;
    // These words belong to the warning about a lost zero, which would mislead here, since the
    // cell is a date.
    EXPECT_EQ(row.find("type it as text"), std::string::npos) << row;
}

// --- Sheets.

TEST(XlsxSheets, AreListedInWorkbookOrderAndReadByName) {
    // The second sheet's only row is row 2, so reading it by name also has to give an empty row 1.
    auto parts = workbookParts({{"Zeta", worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")},
                                {"点表", worksheet(R"(<row r="2"><c r="A2"><v>2</v></c></row>)")}});
    // A chart sheet holds no rows: it is left out.
    for (auto &[name, bytes] : parts) {
        if (name == "xl/workbook.xml")
            bytes.insert(bytes.find("</sheets>"), R"(<sheet name="Chart" sheetId="9" r:id="rIdC"/>)");
        // The target has no part in the zip: the sheet has to be left out for its relationship's
        // type, without a look at the part, whose absence must not turn into a fault.
        if (name == "xl/_rels/workbook.xml.rels")
            bytes.insert(bytes.find("</Relationships>"),
                         R"(<Relationship Id="rIdC" Type=")" + kRelType +
                             R"(chartsheet" Target="/xl/chartsheets/sheet1.xml"/>)");
    }
    const auto bytes = zipOf(parts);
    const auto list = listXlsxSheetsInMemory(bytes);
    EXPECT_EQ(list.fault, XlsxFault::None);
    EXPECT_EQ(list.names, (std::vector<std::string>{"Zeta", "点表"}));
    EXPECT_EQ(readRows(bytes).rows, (std::vector<std::string>{"1 A=1"}));
    EXPECT_EQ(readRows(bytes, "点表").rows, (std::vector<std::string>{"1", "2 A=2"}));
    // A sheet that the list leaves out cannot be read by its name either.
    EXPECT_EQ(readRows(bytes, "Chart").result.fault, XlsxFault::UnknownSheet);
    // Names have to match in case as well: the workbook has Zeta.
    EXPECT_EQ(readRows(bytes, "zeta").result.fault, XlsxFault::UnknownSheet);
}

// --- Faults.

struct FaultCase {
    std::string name;
    // A function, so that the zip is made when its own case runs: the checks inside zipOf then
    // count for that test, and the large workbooks are not all held in memory at once.
    std::function<std::string()> bytes;
    XlsxFault fault;
    // Left at the reader's own limits unless a case needs lower ones, which a small workbook can
    // then pass.
    XlsxLimits limits = {};
};

void PrintTo(const FaultCase &c, std::ostream *out) {
    *out << c.name;
}

class XlsxFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(XlsxFaults, AreReportedAndEndTheRead) {
    const auto &c = GetParam();
    const auto bytes = c.bytes();
    // Rows handed over before the fault are not looked at: what counts is how the read ended.
    EXPECT_EQ(readRows(bytes, {}, c.limits).result.fault, c.fault);
}

// 1 MiB, which the 8 MiB of blanks in part_inflating_far_past_its_size pass by far. Such a run
// deflates about a thousand to one, so the zip itself stays small.
XlsxLimits smallAllowance() {
    XlsxLimits limits;
    limits.ratioAllowance = 1u << 20;
    return limits;
}

// The sheet in parts_inflating_past_the_total has 600 characters of text in about 230 bytes of XML
// and stays under 1000 by itself. Only together with the workbook's other parts does it pass the
// limit, so the sum has to run across parts.
XlsxLimits smallTotal() {
    XlsxLimits limits;
    limits.inflatedBytes = 1000;
    return limits;
}

// Places are tried one step past the edge: row 1048577 after Excel's last, 1048576, and column XFE
// after XFD. 4O ends in the letter O and only looks like a number. The faults tell how far the
// reader came: NotZip for bytes that are no archive, NoWorkbook when the workbook or its
// relationships are absent, NoSheet when there is no sheet to read, and Malformed for content that
// breaks the rules.
INSTANTIATE_TEST_SUITE_P(
    Workbooks, XlsxFaults,
    testing::Values(
        FaultCase{"csv_text", [] { return std::string("Name,Address\nP,VW100\n"); }, XlsxFault::NotZip},
        FaultCase{"empty_file", [] { return std::string(); }, XlsxFault::NotZip},
        FaultCase{"zip_without_workbook",
                  [] {
                      // The package's root relationships stay and point at a workbook that is not
                      // there.
                      return zipOf(without(workbookParts({{"S", worksheet("")}}), "xl/workbook.xml"));
                  },
                  XlsxFault::NoWorkbook},
        FaultCase{
            "workbook_without_relationships",
            [] {
                // The workbook names its sheets by ids such as rId1; without this part no id leads
                // to a file.
                return zipOf(without(workbookParts({{"S", worksheet("")}}), "xl/_rels/workbook.xml.rels"));
            },
            XlsxFault::NoWorkbook},
        FaultCase{"workbook_without_sheets", [] { return zipOf(workbookParts({})); }, XlsxFault::NoSheet},
        FaultCase{
            "sheet_part_missing",
            [] {
                // The sheet and its relationship are both still listed: only the part they lead to
                // is gone.
                return zipOf(without(workbookParts({{"S", worksheet("")}}), "xl/worksheets/sheet1.xml"));
            },
            XlsxFault::NoSheet},
        FaultCase{"unclosed_element",
                  [] {
                      // The text ends with three elements open.
                      return zipOf(workbookParts({{"S", "<worksheet><sheetData><row>"}}));
                  },
                  XlsxFault::Malformed},
        FaultCase{
            "entity_declarations",
            [] {
                // The entity is declared but not used in the sheet: the declaration alone has to
                // end the read.
                return zipOf(workbookParts(
                    {{"S", R"(<!DOCTYPE w [<!ENTITY a "aaaa">]><worksheet><sheetData/></worksheet>)"}}));
            },
            XlsxFault::Malformed},
        FaultCase{
            "shared_string_past_the_list",
            [] { return oneSheet(R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)", "<si><t>a</t></si>"); },
            XlsxFault::Malformed},
        FaultCase{"row_inside_a_row", [] { return oneSheet(R"(<row r="1"><row r="3"/></row>)"); },
                  XlsxFault::Malformed},
        FaultCase{"cell_outside_a_row", [] { return oneSheet(R"(<c r="A1"><v>1</v></c>)"); },
                  XlsxFault::Malformed},
        FaultCase{"cell_inside_a_cell",
                  [] { return oneSheet(R"(<row r="1"><c r="A1"><c r="B1"/></c></row>)"); },
                  XlsxFault::Malformed},
        FaultCase{"rows_out_of_order", [] { return oneSheet(R"(<row r="2"/><row r="1"/>)"); },
                  XlsxFault::Malformed},
        FaultCase{"row_past_excels_last", [] { return oneSheet(R"(<row r="1048577"/>)"); },
                  XlsxFault::Malformed},
        FaultCase{"column_past_xfd", [] { return oneSheet(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"); },
                  XlsxFault::Malformed},
        FaultCase{"boolean_neither_0_nor_1",
                  [] { return oneSheet(R"(<row r="1"><c r="A1" t="b"><v>2</v></c></row>)"); },
                  XlsxFault::Malformed},
        FaultCase{"number_that_is_no_number",
                  [] { return oneSheet(R"(<row r="1"><c r="A1"><v>4O</v></c></row>)"); },
                  XlsxFault::Malformed},
        FaultCase{"inline_cell_over_excels_limit",
                  [] { return oneSheet(inlineCell(std::string(kLongestXlsxCell + 1, 'x'))); },
                  XlsxFault::CellTooLong},
        FaultCase{"shared_string_over_excels_limit",
                  [] {
                      // 16,384 characters outside the BMP: 32,768 UTF-16 units.
                      std::string text;
                      // The limit counts UTF-16 units, of which each of these characters takes
                      // two, though it is four bytes in UTF-8. Half the limit and one more is
                      // therefore the first count that passes it.
                      for (std::size_t i = 0; i < kLongestXlsxCell / 2 + 1; ++i)
                          text += "\xF0\x9F\x98\x80";
                      // The only cell is inline and does not use the shared string, so the length
                      // has to be checked on the list itself and not when a cell asks for the
                      // text.
                      return oneSheet(inlineCell("a"), "<si><t>" + text + "</t></si>");
                  },
                  XlsxFault::CellTooLong},
        FaultCase{"part_inflating_far_past_its_size",
                  [] { return oneSheet(inlineCell("x") + std::string(8u << 20, ' ')); }, XlsxFault::Bomb,
                  smallAllowance()},
        FaultCase{"parts_inflating_past_the_total",
                  [] { return oneSheet(inlineCell(std::string(600, 'x'))); }, XlsxFault::Bomb, smallTotal()},
        FaultCase{
            "merged_range_over_the_whole_sheet",
            [] {
                // 1,048,576 rows of 16,384 columns are over 17 thousand million cells, all to be
                // filled with A1's text because of one short element. What counts is the size it
                // would grow to, hence the same fault as for parts that inflate too far.
                return zipOf(workbookParts(
                    {{"S",
                      kXmlHead + "<worksheet><sheetData>" + inlineCell("x") +
                          R"(</sheetData><mergeCells><mergeCell ref="A1:XFD1048576"/></mergeCells></worksheet>)"}}));
            },
            XlsxFault::Bomb},
        FaultCase{"damaged_deflate_data",
                  [] {
                      // The zip's headers stay as they were, so the archive still opens and its
                      // parts are found. Only the sheet's compressed data is changed, which has to
                      // show when the sheet is read.
                      auto bytes = oneSheet(inlineCell(std::string(4000, 'v')));
                      // The sheet is the first part: its data follows a 30-byte header and its name.
                      bytes[30 + std::string("xl/worksheets/sheet1.xml").size() + 8] ^= 0x55;
                      return bytes;
                  },
                  XlsxFault::Malformed}),
    [](const auto &info) { return info.param.name; });

TEST(XlsxFaults, TheLongestCellExcelTakesReads) {
    // Exactly the limit, one character less than in inline_cell_over_excels_limit: the two
    // together hold the edge in place.
    const auto read = readRows(oneSheet(inlineCell(std::string(kLongestXlsxCell, 'x'))));
    EXPECT_EQ(read.result.fault, XlsxFault::None);
    // An assertion and not an expectation, since rows[0] below must exist.
    ASSERT_EQ(read.rows.size(), 1u);
    // The text is all x, so bytes and characters are the same number; the four more are the "1 A'"
    // that describe() puts in front.
    EXPECT_EQ(read.rows[0].size(), std::string("1 A'").size() + kLongestXlsxCell);
}

TEST(XlsxFaults, AFileThatCannotBeOpenedGivesItsErrno) {
    // The folder exists and is empty, so that ENOENT tells of the file and not of its folder.
    TempFolder folder;
    const auto path = folder.file("无此文件.xlsx");
    EXPECT_EQ(listXlsxSheets(path).fault, XlsxFault::CannotOpen);
    EXPECT_EQ(listXlsxSheets(path).error, ENOENT);
    const auto read = readXlsxSheet(path, {}, [](const XlsxRow &) { return true; });
    EXPECT_EQ(read.fault, XlsxFault::CannotOpen);
    EXPECT_EQ(read.error, ENOENT);
}

// Without a sheet named, a workbook whose first sheet holds no cell opens at
// the first sheet that holds one.
TEST(XlsxSheets, TheFirstThatHoldsACellIsChosen) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> sheets;
        // The sheet expected as the choice. It is empty when there is none to switch to: the first
        // sheet already holds a cell, or no sheet does.
        std::string sheet;
        // The sheets passed over before the chosen one, in workbook order; none when sheet is
        // empty.
        std::vector<std::string> empty;
    };
    const auto cell = worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    // Has rows and a cell with a style but no value: for the choice such a sheet is empty, though
    // its XML is not.
    const auto blank = worksheet(R"(<row r="1"><c r="A1" s="1"/></row><row r="3"/>)");
    // A formula without its value counts as content, so that its sheet is not passed over. A
    // damaged sheet ends the search too, and with fault None: the read that follows then reports
    // the damage, where going on to C would hide it.
    const std::vector<Case> cases{
        {"first_holds_a_cell", {{"A", cell}, {"B", cell}}, "", {}},
        {"first_two_empty",
         {{"封面", blank}, {"说明", worksheet("")}, {"符号表", cell}, {"D", cell}},
         "符号表",
         {"封面", "说明"}},
        {"all_empty", {{"A", blank}, {"B", blank}}, "", {}},
        {"a_formula_without_its_value",
         {{"A", blank}, {"B", worksheet(R"(<row r="2"><c r="B2"><f>A1</f></c></row>)")}},
         "B",
         {"A"}},
        {"a_damaged_sheet_is_read_for_its_fault",
         {{"A", blank}, {"B", "<worksheet><sheetData><row>"}, {"C", cell}},
         "B",
         {"A"}},
    };
    for (const auto &c : cases) {
        const auto choice = tarnovel::tag_table::chooseXlsxSheetInMemory(zipOf(workbookParts(c.sheets)));
        EXPECT_EQ(choice.fault, XlsxFault::None) << c.name;
        EXPECT_EQ(choice.sheet, c.sheet) << c.name;
        EXPECT_EQ(choice.emptySheets, c.empty) << c.name;
    }
    TempFolder folder;
    EXPECT_EQ(tarnovel::tag_table::chooseXlsxSheet(folder.file("无此文件.xlsx")).error, ENOENT);
}

// A formula saved without its value, as programs that do not calculate save
// it, has no cell: the row names its column instead. A cached empty text is a value.
TEST(XlsxFormulas, WithoutACachedValueAreNamedByColumn) {
    std::vector<XlsxRow> rows;
    // A1 has no v at all and D1 an empty one, which for a number is as good as none. C1 has an
    // empty v too, but its type is str, so the empty text is its value.
    const auto result = readXlsxSheetInMemory(
        oneSheet(R"(<row r="1"><c r="A1"><f>B9</f></c><c r="B1"><f>1+1</f><v>2</v></c>)"
                 R"(<c r="C1" t="str"><f>""</f><v></v></c><c r="D1"><f>B9</f><v></v></c></row><row r="2"/>)"),
        {}, [&rows](const XlsxRow &row) {
            // Keeps the whole row, since describe() shows nothing of uncachedFormulas.
            rows.push_back(row);
            return true;
        });
    EXPECT_EQ(result.fault, XlsxFault::None);
    ASSERT_EQ(rows.size(), 2u);
    // Columns are counted from 0: A is 0 and D is 3.
    EXPECT_EQ(rows[0].uncachedFormulas, (std::vector<std::size_t>{0, 3}));
    // Only B1 and C1 are left as cells, so the place in the list is not the column: cells[1] is
    // column 2, which is C.
    ASSERT_EQ(rows[0].cells.size(), 2u);
    EXPECT_EQ(rows[0].cells[0].text, "2");
    EXPECT_EQ(rows[0].cells[1].column, 2u);
    // Row 2 has no formula: what was noted for row 1 must not carry over to it.
    EXPECT_TRUE(rows[1].uncachedFormulas.empty());
}

TEST(XlsxCancel, StopsAtTheRowThatAsksAndReportsProgress) {
    std::string rows;
    // Makes over 300,000 bytes of XML, several of the 64 KiB pieces that the reader takes, so that
    // progress can be seen to grow and the read can stop well before the end.
    for (int row = 1; row <= 5000; ++row)
        rows += "<row r=\"" + std::to_string(row) + R"("><c t="inlineStr"><is><t>VW)" + std::to_string(row) +
                "</t></is></c></row>";
    std::vector<std::uint64_t> read;
    std::uint64_t size = 0;
    const auto result = readXlsxSheetInMemory(oneSheet(rows), {}, [&](const XlsxRow &row) {
        read.push_back(row.bytesRead);
        size = row.bytes;
        // Row 3000 is the first to be refused. It has been handed over by then, so it still counts
        // among the rows read.
        return row.number < 3000;
    });
    EXPECT_EQ(result.fault, XlsxFault::Cancelled);
    EXPECT_EQ(result.rows, 3000u);
    EXPECT_EQ(result.row, 3000u);
    // Sorted, but not strictly rising: rows that come out of one piece may report the same number.
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_GT(read.back(), 0u);
    // Less than the whole, as 2000 rows were left when the read stopped.
    EXPECT_LT(read.back(), size);

    // Stopped on a row the XML leaves out.
    const auto gap = readXlsxSheetInMemory(oneSheet(R"(<row r="1"/><row r="9"/>)"), {},
                                           [](const XlsxRow &row) { return row.number < 5; });
    // Rows 2 to 8 are not in the XML and are handed over as empty ones between its two elements.
    // Refusing row 5 has to stop that filling at once, not at the next element, which is row 9.
    EXPECT_EQ(gap.fault, XlsxFault::Cancelled);
    EXPECT_EQ(gap.row, 5u);
    EXPECT_EQ(gap.rows, 5u);
}

// --- The writer.

const std::vector<std::pair<std::size_t, std::vector<XlsxCell>>> kTable{
    {1,
     {{0, XlsxCell::Kind::String, "Name"},
      {1, XlsxCell::Kind::String, "Address"},
      {3, XlsxCell::Kind::String, "注释"}}},
    {2,
     {{0, XlsxCell::Kind::String, "泵 1"},
      {1, XlsxCell::Kind::String, "VW100"},
      {2, XlsxCell::Kind::Number, "40051"}}},
    {4,
     {{0, XlsxCell::Kind::Boolean, "TRUE"},
      {1, XlsxCell::Kind::Number, "0.1"},
      {2, XlsxCell::Kind::Number, "-1E-07"},
      {3, XlsxCell::Kind::Error, "#N/A"}}},
};

// kTable has no row 3 and no cell C1, so writing it tries gaps as well. A failed ASSERT in a
// helper leaves only the helper: the calling test goes on.
void writeTable(XlsxWriter &writer) {
    for (const auto &[number, cells] : kTable) {
        const std::vector<std::string> extra = number == 1 ? std::vector<std::string>{"Modbus", "Type"}
                                                           : std::vector<std::string>{"00014", "40051.10"};
        // The extra texts go from column 4 on, counted from 0: Modbus lands in E1 and Type in F1.
        // In row 4 the empty text leaves E4 without a cell, and x still goes to F4. 00014 and
        // 40051.10 have to be written as strings, or their zeros would be lost.
        ASSERT_EQ(writer.writeRow(number, cells, 4, number == 4 ? std::vector<std::string>{"", "x"} : extra),
                  XlsxWriteFault::None);
    }
}

TEST(XlsxWriter, WritesWhatTheReaderReadsBack) {
    TempFolder folder;
    const auto path = folder.file("点表 结果.xlsx");
    XlsxWriter writer(path, "点表");
    writeTable(writer);
    // The workbook stands at path only after finish(), and the reads below need it there.
    ASSERT_EQ(writer.finish().fault, XlsxWriteFault::None);
    EXPECT_EQ(listXlsxSheets(path).names, std::vector<std::string>{"点表"});
    std::vector<std::string> rows;
    const auto result = readXlsxSheet(path, "点表", [&](const XlsxRow &row) {
        rows.push_back(describe(row));
        return true;
    });
    EXPECT_EQ(result.fault, XlsxFault::None);
    // Row 3 was not written and comes back as an empty row. The error in D4 comes back as a
    // string: its text is kept and its kind is not. The numbers return just as kTable spells them,
    // -1E-07 with its two-digit exponent.
    EXPECT_EQ(rows, (std::vector<std::string>{"1 A'Name B'Address D'注释 E'Modbus F'Type",
                                              "2 A'泵 1 B'VW100 C=40051 E'00014 F'40051.10", "3",
                                              "4 A?TRUE B=0.1 C=-1E-07 D'#N/A F'x"}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"点表 结果.xlsx"}); // no temporary file left
}

TEST(XlsxWriter, ReplacesTheTargetOnlyWhenTheWorkbookIsWhole) {
    TempFolder folder;
    const auto path = folder.file("tags.xlsx");
    // These bytes are no workbook, so any change to the target would show.
    writeFile(path, "old");
    {
        XlsxWriter writer(path, "S");
        writeTable(writer);
        // Destroyed unfinished, as when a conversion is stopped.
    }
    EXPECT_EQ(readFile(path), "old");
    {
        XlsxWriter writer(path, "S");
        EXPECT_EQ(writer.writeRow(1, {{0, XlsxCell::Kind::String, std::string(kLongestXlsxCell + 1, 'x')}}),
                  XlsxWriteFault::CellTooLong);
        // The row's fault sticks: finish() repeats it, and must not put a workbook that lacks a
        // cell in the target's place.
        EXPECT_EQ(writer.finish().fault, XlsxWriteFault::CellTooLong);
    }
    EXPECT_EQ(readFile(path), "old");
    // The two writers that came to nothing must not stand in the way of a third for the same path.
    XlsxWriter writer(path, "S");
    writeTable(writer);
    EXPECT_EQ(writer.finish().fault, XlsxWriteFault::None);
    EXPECT_EQ(listXlsxSheets(path).names, std::vector<std::string>{"S"});
    // Speaks for all three writers: the two that came to nothing left no temporary file either.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"tags.xlsx"});
}

TEST(XlsxWriter, FailsInAFolderThatDoesNotExist) {
    TempFolder folder;
    // The folder none is not created by anyone. The constructor has no result to tell it by, so
    // the first row reports the fault and finish() repeats it with the errno.
    XlsxWriter writer(folder.file("none/tags.xlsx"), "S");
    EXPECT_EQ(writer.writeRow(1, {}), XlsxWriteFault::CannotWrite);
    const auto result = writer.finish();
    EXPECT_EQ(result.fault, XlsxWriteFault::CannotWrite);
    EXPECT_EQ(result.error, ENOENT);
}

struct WriteFaultCase {
    std::string name;
    std::string sheet;
    // The rows written before the check, with row numbers counted from 1 and the cells' columns
    // from 0.
    std::vector<std::pair<std::size_t, std::vector<XlsxCell>>> rows;
    XlsxWriteFault fault;
};

void PrintTo(const WriteFaultCase &c, std::ostream *out) {
    *out << c.name;
}

class XlsxWriteFaults : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(XlsxWriteFaults, StickAndLeaveNoFile) {
    const auto &c = GetParam();
    TempFolder folder;
    XlsxWriter writer(folder.file("t.xlsx"), c.sheet);
    // The results are dropped here. The fault may come from the sheet's name, before any row, or
    // from one of these rows; either way the calls below ask for it.
    for (const auto &[number, cells] : c.rows)
        writer.writeRow(number, cells);
    // Excel's last row, empty and after all the others: nothing is wrong with it by itself, so a
    // fault returned here has to be the earlier one, remembered.
    EXPECT_EQ(writer.writeRow(1048576, {}), c.fault);
    EXPECT_EQ(writer.finish().fault, c.fault);
    // Neither a target nor a temporary file is there, although the writer is still alive: finish()
    // has to clean up by itself and not leave it to the destructor.
    EXPECT_TRUE(folder.names().empty());
}

// Two cases sit one step past a limit: 32 characters where Excel takes 31 for a sheet name, and
// column 16384, counted from 0, where XFD is 16383. Row numbers start at 1 and must rise, so 0 and
// a second 2 are both out of order. C's own parsing takes inf for a number, but a cell cannot hold
// it.
INSTANTIATE_TEST_SUITE_P(
    Rows, XlsxWriteFaults,
    testing::Values(
        WriteFaultCase{"sheet_name_with_a_slash", "A/B", {}, XlsxWriteFault::BadSheetName},
        WriteFaultCase{"sheet_name_of_32_characters", std::string(32, 'n'), {}, XlsxWriteFault::BadSheetName},
        WriteFaultCase{"empty_sheet_name", "", {}, XlsxWriteFault::BadSheetName},
        WriteFaultCase{"row_again", "S", {{2, {}}, {2, {}}}, XlsxWriteFault::RowOrder},
        WriteFaultCase{"row_zero", "S", {{0, {}}}, XlsxWriteFault::RowOrder},
        WriteFaultCase{"column_past_xfd",
                       "S",
                       {{1, {{16384, XlsxCell::Kind::String, "x"}}}},
                       XlsxWriteFault::BeyondColumns},
        WriteFaultCase{"number_that_is_no_number",
                       "S",
                       {{1, {{0, XlsxCell::Kind::Number, "4O"}}}},
                       XlsxWriteFault::BadNumber},
        WriteFaultCase{
            "infinite_number", "S", {{1, {{0, XlsxCell::Kind::Number, "inf"}}}}, XlsxWriteFault::BadNumber}),
    [](const auto &info) { return info.param.name; });

// Debian's libxlsxwriter formats numbers with printf: under a locale with a
// decimal comma it would write 0,5, which no reader takes.
TEST(XlsxWriter, WritesNumbersWithAPointUnderADecimalCommaLocale) {
#ifdef _WIN32
    GTEST_SKIP() << "the Microsoft Windows build formats numbers without the C library";
#else
    TempFolder folder;
    const auto locales = folder.file("locales");
    fs::create_directories(locales);
    // Builds the locale in the test's own folder, which needs no rights on the system and goes
    // away with the folder. The quotes keep the shell from splitting the path.
    if (std::system(("localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 (the locales package holds its source)";
    // glibc looks for locales in the folder that LOCPATH names when setlocale is called, so the
    // variable has to be set first.
    setenv("LOCPATH", locales.c_str(), 1);
    // Kept for later and not asserted here: a failed ASSERT would leave the test at once, with the
    // locale and the environment still changed for the tests after it. The writer's result waits
    // for the same reason.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const auto path = folder.file("t.xlsx");
    XlsxWriter writer(path, "S");
    writer.writeRow(1, {{0, XlsxCell::Kind::Number, "0.5"}});
    const auto written = writer.finish().fault;
    // Back to the C locale before the workbook is read, so that only the writing runs under the
    // decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    // Without the comma in force the checks below would pass and prove nothing.
    ASSERT_TRUE(comma);
    ASSERT_EQ(written, XlsxWriteFault::None);
    std::vector<std::string> rows;
    const auto read = readXlsxSheet(path, {}, [&](const XlsxRow &row) {
        rows.push_back(describe(row));
        return true;
    });
    EXPECT_EQ(read.fault, XlsxFault::None);
    EXPECT_EQ(rows, std::vector<std::string>{"1 A=0.5"});
#endif
}

// An independent reader: openpyxl sees the types and values written.
TEST(XlsxWriter, OpenpyxlReadsTheCellsAndTheirTypes) {
#ifdef _WIN32
    GTEST_SKIP() << "python3 and openpyxl are checked on the Linux build";
#else
    // Debian's python3, which python3-openpyxl is for, whatever else is on PATH.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed: apt-get install python3-openpyxl";
    TempFolder folder;
    const auto path = folder.file("tags.xlsx");
    XlsxWriter writer(path, "点表");
    writeTable(writer);
    ASSERT_EQ(writer.finish().fault, XlsxWriteFault::None);
    const auto script = folder.file("read.py");
    // openpyxl goes over the whole rectangle from A1 to F4, places without a cell included; those
    // have the value None and are skipped.
    writeFile(script, R"(import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1])["点表"]
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            print(cell.coordinate, cell.data_type, repr(cell.value), cell.number_format)
)");
    const auto output = folder.file("out.txt");
    // An exception in the script ends python3 with a status other than 0. The output goes through
    // a file, since std::system gives back only the status.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path + "' > '" + output + "'").c_str()),
              0);
    // The added columns E and F have the format @, Excel's format for text, so that 00014 stays
    // text even when someone edits the cell; the table's own cells are General. D4 is a string
    // here too, with type s and not e. C4 is Python's spelling of -1E-07. E4 and row 3 are
    // missing, as nothing was written there.
    EXPECT_EQ(readFile(output), R"(A1 s 'Name' General
B1 s 'Address' General
D1 s '注释' General
E1 s 'Modbus' @
F1 s 'Type' @
A2 s '泵 1' General
B2 s 'VW100' General
C2 n 40051 General
E2 s '00014' @
F2 s '40051.10' @
A4 b True General
B4 n 0.1 General
C4 n -1e-07 General
D4 s '#N/A' General
F4 s 'x' @
)");
#endif
}

} // namespace
