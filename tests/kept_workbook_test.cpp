// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/english_wording.h"
#include "tag_table/kept_workbook.h"
#include "tests/workbook_parts.h"

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

namespace {

using namespace tarnovel;
using namespace tarnovel::tag_table;
using namespace workbook_parts;
namespace fs = std::filesystem;

// Indices 0 to kColumns.size() - 1 in table order, so a save asks for all result columns and they
// come out in the order headers() lists them.
std::vector<std::size_t> everyColumn() {
    std::vector<std::size_t> every(kColumns.size());
    std::iota(every.begin(), every.end(), std::size_t{0});
    return every;
}

// The result headings in kColumns order with a bar between them. The bar is added only once
// something has been joined, so the text doesn't start with one.
std::string headers() {
    std::string joined;
    for (const auto name : kColumns) {
        joined += (joined.empty() ? "" : "|") + std::string(name);
    }
    return joined;
}

// Saves with all result columns and the address column found by the heading "Address". An empty
// target means the workbook is saved over itself. No watch is passed, so a test that stops a save
// has to call saveKeptWorkbook directly.
KeptSave saveOver(const std::string &path, const std::string &sheet, const std::string &target = {}) {
    TagTableOptions options;
    options.column = "Address";
    const EnglishWording wording;
    return saveKeptWorkbook(path, sheet, target.empty() ? path : target, options, ModbusSettings{},
                            everyColumn(), wording);
}

// Reads in binary mode so that no line ending is translated and two results can be compared byte
// for byte. A file that can't be opened gives an empty string.
std::string bytesOf(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends and the next call can read the whole file.
void writeBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A part of a workbook, inflated.
std::string partOf(const fs::path &path, const std::string &name) {
    unzFile zip = unzOpen64(path.string().c_str());
    std::string bytes;
    // The checks run left to right and stop at the first failure, so a missing archive or part
    // leaves the result empty. A caller's search for expected text then fails.
    if (zip != nullptr && unzLocateFile(zip, name.c_str(), 0) == UNZ_OK &&
        unzOpenCurrentFile(zip) == UNZ_OK) {
        std::array<char, 4096> buffer{};
        int read = 0;
        // The count is 0 at the end of the part and negative on an error; both end the loop.
        while ((read = unzReadCurrentFile(zip, buffer.data(), buffer.size())) > 0) {
            bytes.append(buffer.data(), static_cast<std::size_t>(read));
        }
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return bytes;
}

#ifdef _WIN32
// Windows' C runtime has these functions under names with a leading underscore; the macros let
// run() use one spelling.
#define popen _popen
#define pclose _pclose
#endif

// A command's output and exit status.
std::pair<std::string, int> run(const std::string &command) {
    // Error output is merged into the same pipe, so a script's error messages show up in the
    // failure text of the test.
    std::FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    // A line longer than the buffer arrives in pieces of up to 4095 characters, which the append
    // puts together again.
    while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output += buffer.data();
    }
    // What pclose gives is coded differently from system to system, so callers compare it with 0
    // only. A command that could not be started counts as failed, with -1.
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return {output, status};
}

// GoogleTest builds a new fixture for each test, so each has its own randomly named folder. Tests
// that look for leftover files rely on it holding nothing but what they wrote.
class KeptWorkbook : public ::testing::Test {
  protected:
    fs::path m_folder =
        fs::temp_directory_path() / ("tarnovel-kept-" + std::to_string(std::random_device()()));
    void SetUp() override { fs::create_directories(m_folder); }
    void TearDown() override { fs::remove_all(m_folder); }
};

// Workbooks another program wrote, each saved over itself: a second reader
// finds every part but the sheet's unchanged, and in the sheet every cell
// as it was, with the results right of them.
TEST_F(KeptWorkbook, AnotherReaderFindsEverythingKept) {
    const std::string python = TARNOVEL_PYTHON;
    // An empty interpreter path skips the test before any command is run; otherwise a trial import
    // decides.
    if (python.empty() || run(python + " -c 'import openpyxl'").second != 0) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    const std::string script = python + " " + KEPT_WORKBOOKS;
    for (const char *name : {"two_sheets", "formulas", "merges", "dates_percent", "hidden_rows",
                             "names_and_table", "chart_sheet"}) {
        SCOPED_TRACE(name);
        const auto book = m_folder / (std::string(name) + ".xlsx");
        const auto original = m_folder / (std::string(name) + "-original.xlsx");
        // The script's "make" prints the name of the sheet to convert, which is needed both for
        // the save and for the comparison.
        auto [sheet, made] = run(script + " make " + name + " " + book.string());
        ASSERT_EQ(made, 0) << sheet;
        // Strips the newline the script prints: for "Tags\n" the last other character is at 3, so
        // erasing starts at 4. Output of newlines alone becomes empty, since npos + 1 is 0.
        sheet.erase(sheet.find_last_not_of('\n') + 1);
        // The copy has to be taken before the save, which overwrites the book it would be compared
        // with.
        fs::copy_file(book, original);
        const auto saved = saveOver(book.string(), sheet);
        ASSERT_EQ(saved.fault, KeptFault::None);
        EXPECT_EQ(saved.sheet, sheet);
        // Guards against a save that leaves everything unchanged because it converted next to
        // nothing.
        EXPECT_GE(saved.conversion.rows, 5U);
        // The quotes around the headings are needed because the shell would take their bars for
        // pipes. The column is counted from zero, as the script is given the save's own number.
        const auto [faults, status] =
            run(script + " compare " + original.string() + " " + book.string() + " '" + sheet + "' " +
                std::to_string(saved.firstResultColumn) + " '" + headers() + "'");
        EXPECT_EQ(status, 0) << faults;
    }
}

// Puts the content types part in front of the others and declares the workbook part as `mainType`.
// The parts are taken by value, so the caller's list stays as it was.
Parts withContentTypes(Parts parts, const std::string &mainType) {
    parts.insert(
        parts.begin(),
        {"[Content_Types].xml",
         kXmlHead +
             R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/xl/workbook.xml" ContentType=")" +
             mainType + R"("/></Types>)"});
    return parts;
}

const std::string kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
// The smallest table that converts: the heading in A1 and one address in A2.
const std::string kTagRows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Address</t></is></c></row>)"
                             R"(<row r="2"><c r="A2" t="inlineStr"><is><t>MW10</t></is></c></row>)";

// What cannot be kept whole is refused before anything is written.
TEST_F(KeptWorkbook, RefusesWhatItCannotKeepWhole) {
    auto strict = workbookParts({{"S", worksheet(kTagRows)}});
    for (auto &[name, bytes] : strict) {
        if (name == "xl/workbook.xml") {
            // Only the workbook part changes its namespace; the sheet keeps the usual one. The
            // text must be there to replace, as replace() throws when find() returns npos.
            bytes.replace(bytes.find(kMain), kMain.size(),
                          R"(xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main")");
        }
    }
    auto macros = workbookParts({{"S", worksheet(kTagRows)}});
    macros.push_back({"xl/vbaProject.bin", "not really"});
    // The first three cases each carry a single sign of macros: the file's extension, a
    // vbaProject.bin part, or the workbook's content type. Each sign must be enough by itself. The
    // two expected faults differ only for broken.xlsx, whose sheet breaks off inside a cell.
    const struct {
        const char *name;
        std::string bytes;
        KeptFault fault;
        KeptFault checked; // what the check finds without reading the sheet
    } cases[] = {
        {"plain.xlsm", zipOf(withContentTypes(workbookParts({{"S", worksheet(kTagRows)}}), kXlsxType)),
         KeptFault::Macros, KeptFault::Macros},
        {"vba.xlsx", zipOf(withContentTypes(macros, kXlsxType)), KeptFault::Macros, KeptFault::Macros},
        {"enabled.xlsx",
         zipOf(withContentTypes(workbookParts({{"S", worksheet(kTagRows)}}),
                                "application/vnd.ms-excel.sheet.macroEnabled.main+xml")),
         KeptFault::Macros, KeptFault::Macros},
        {"strict.xlsx", zipOf(withContentTypes(strict, kXlsxType)), KeptFault::Strict, KeptFault::Strict},
        {"encrypted.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
         KeptFault::Encrypted, KeptFault::Encrypted},
        {"broken.xlsx",
         zipOf(withContentTypes(workbookParts({{"S", worksheet("<row r=\"1\"><c>")}}), kXlsxType)),
         KeptFault::Unreadable, KeptFault::None},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const auto book = m_folder / test.name;
        writeBytes(book, test.bytes);
        EXPECT_EQ(checkKeptWorkbook(book.string(), "").fault, test.checked);
        const auto target = m_folder / "out.xlsx";
        // Each book is saved twice, first to a new file, which must not appear, then over itself,
        // which must leave its bytes alone.
        EXPECT_EQ(saveOver(book.string(), "", target.string()).fault, test.fault);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(saveOver(book.string(), "").fault, test.fault);
        EXPECT_EQ(bytesOf(book), test.bytes);
        EXPECT_EQ(fs::directory_iterator(m_folder)->path(), book) << "a temporary file was left";
        // The next case needs an empty folder, because the check above looks at the folder's first
        // entry.
        fs::remove(book);
    }
}

// What the XML of a sheet written by hand becomes: prefixed names, spans,
// cells without references, and a row that only a merged range reaches.
TEST_F(KeptWorkbook, SheetXmlGainsResultsInPlace) {
    const std::string x = R"(xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    // In "prefixed" the input fills A and B, so the 14 results take C to P: the dimension grows to
    // P2 and the spans from 1:2 to 1:16. In "merged rows" the results start at B. Row 3 repeats
    // MW12 from A2:A3, and row 5, absent from the input, is created for A4:A5. The ampersand of
    // M&amp;W must stay escaped.
    const struct {
        const char *name;
        std::string sheet;
        std::vector<std::string> expected; // pieces of the saved sheet, in order
    } cases[] = {
        {"prefixed",
         kXmlHead + "<x:worksheet " + x +
             R"(><x:dimension ref="A1:B2"/><x:sheetData>)"
             R"(<x:row r="1" spans="1:2"><x:c t="inlineStr"><x:is><x:t>Name</x:t></x:is></x:c>)"
             R"(<x:c t="inlineStr"><x:is><x:t>Address</x:t></x:is></x:c></x:row>)"
             R"(<x:row spans="1:2" x14ac:dyDescent="0.25" xmlns:x14ac="urn:x14ac"><x:c s="1"><x:v>7</x:v></x:c>)"
             R"(<x:c t="inlineStr"><x:is><x:t>MW10</x:t></x:is></x:c></x:row>)"
             R"(</x:sheetData></x:worksheet>)",
         {R"(<x:dimension ref="A1:P2"/>)", R"(<x:row r="1" spans="1:16">)",
          R"(<x:c r="C1" t="inlineStr"><x:is><x:t>input</x:t></x:is></x:c>)",
          R"(<x:c r="P1" t="inlineStr"><x:is><x:t>error</x:t></x:is></x:c></x:row>)",
          R"(<x:row spans="1:16" x14ac:dyDescent="0.25" xmlns:x14ac="urn:x14ac"><x:c s="1"><x:v>7</x:v></x:c>)",
          R"(<x:c r="C2" t="inlineStr"><x:is><x:t>MW10</x:t></x:is></x:c><x:c r=")",
          "</x:row></x:sheetData></x:worksheet>"}},
        {"merged rows",
         kXmlHead + "<worksheet " + kMain + "><sheetData>" +
             R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Address</t></is></c></row>)"
             R"(<row r="2"><c r="A2" t="inlineStr"><is><t>MW12</t></is></c></row>)"
             R"(<row r="3" ht="20" customHeight="1"/>)"
             R"(<row r="4" hidden="1"><c r="A4" t="inlineStr"><is><t>I0.0</t></is></c></row>)"
             R"(<row r="6"><c r="A6" t="inlineStr"><is><t>M&amp;W</t></is></c></row>)"
             R"(</sheetData><mergeCells count="2"><mergeCell ref="A2:A3"/><mergeCell ref="A4:A5"/></mergeCells>)"
             "</worksheet>",
         {R"(<c r="B2" t="inlineStr"><is><t>MW12</t></is></c>)",
          R"(<row r="3" ht="20" customHeight="1"><c r="B3" t="inlineStr"><is><t>MW12</t></is></c>)",
          R"(<row r="4" hidden="1">)", R"(<c r="B4" t="inlineStr"><is><t>I0.0</t></is></c>)",
          R"(</row><row r="5"><c r="B5" t="inlineStr"><is><t>I0.0</t></is></c>)",
          R"(<row r="6"><c r="A6" t="inlineStr"><is><t>M&amp;W</t></is></c><c r="B6" t="inlineStr"><is><t>M&amp;W</t>)",
          "</row></sheetData><mergeCells"}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const auto book = m_folder / "book.xlsx";
        writeBytes(book, zipOf(withContentTypes(workbookParts({{"S", test.sheet}}), kXlsxType)));
        const auto saved = saveOver(book.string(), "");
        ASSERT_EQ(saved.fault, KeptFault::None);
        const auto xml = partOf(book, "xl/worksheets/sheet1.xml");
        std::size_t at = 0;
        for (const auto &piece : test.expected) {
            const auto found = xml.find(piece, at);
            ASSERT_NE(found, std::string::npos) << piece << "\nin " << xml;
            // The next search starts after this piece, which enforces the order and keeps one
            // stretch of XML from matching two pieces.
            at = found + piece.size();
        }
        // Read again, every row has its input back as the first result.
        std::vector<std::string> inputs;
        const auto read = readXlsxSheet(book.string(), "", [&](const XlsxRow &row) {
            // Cells are looked up by their column number, not by position, since a row may lack
            // some; a row without the cell counts as an empty input.
            const auto cell = std::find_if(row.cells.begin(), row.cells.end(), [&](const XlsxCell &cell) {
                return cell.column == saved.firstResultColumn;
            });
            inputs.push_back(cell == row.cells.end() ? "" : cell->text);
            return true;
        });
        EXPECT_EQ(read.fault, XlsxFault::None);
        EXPECT_EQ(inputs.front(), "input");
        // The heading row is counted too. The merged case has six rows because row 5 now exists.
        EXPECT_EQ(inputs.size(), std::string_view(test.name) == "prefixed" ? 2U : 6U);
    }
}

// Saved again, the results of the save before are replaced under their
// headings, not added twice; a note typed right of them stays where it is.
TEST_F(KeptWorkbook, SavedAgainReplacesItsResults) {
    const auto book = m_folder / "again.xlsx";
    writeBytes(
        book,
        zipOf(withContentTypes(
            workbookParts({{"S", worksheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c>)"
                                           R"(<c r="B1" t="inlineStr"><is><t>Address</t></is></c></row>)"
                                           R"(<row r="2"><c r="A2" t="inlineStr"><is><t>Run</t></is></c>)"
                                           R"(<c r="B2" t="inlineStr"><is><t>Q0.1</t></is></c></row>)")}}),
            kXlsxType)));
    ASSERT_EQ(saveOver(book.string(), "").fault, KeptFault::None);
    const auto once = partOf(book, "xl/worksheets/sheet1.xml");
    const auto twice = saveOver(book.string(), "");
    ASSERT_EQ(twice.fault, KeptFault::None);
    // Column C, right after Name and Address. Had the first save's 14 results been taken for
    // input, the new ones would start at index 16.
    EXPECT_EQ(twice.firstResultColumn, 2U);
    EXPECT_EQ(partOf(book, "xl/worksheets/sheet1.xml"), once);

    auto noted = once;
    // Q is the first column past the results, which fill C to P.
    const std::string note = R"(<c r="Q2" t="inlineStr"><is><t>note</t></is></c>)";
    // The last closing tag belongs to row 2, so the note lands after P2 and the cells stay in
    // column order.
    noted.insert(noted.rfind("</row>"), note);
    writeBytes(book, zipOf(withContentTypes(workbookParts({{"S", noted}}), kXlsxType)));
    ASSERT_EQ(saveOver(book.string(), "").fault, KeptFault::None);
    // Comparing the whole sheet shows that the note neither moved nor was overwritten, and that
    // the results kept their columns beside it.
    EXPECT_EQ(partOf(book, "xl/worksheets/sheet1.xml"), noted);
}

// The watch hears both passes rise to the end; stopped in either, the
// save leaves the target as it was.
TEST_F(KeptWorkbook, AStoppedSaveLeavesTheTarget) {
    const auto book = m_folder / "stop.xlsx";
    std::string rows = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Address</t></is></c></row>)";
    // 2999 tags, from VW4 in row 2 to VW6000 in row 3000.
    for (int row = 2; row <= 3000; ++row) {
        rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) +
                "\" t=\"inlineStr\"><is><t>VW" + std::to_string(2 * row) + "</t></is></c></row>";
    }
    writeBytes(book, zipOf(withContentTypes(workbookParts({{"S", worksheet(rows)}}), kXlsxType)));
    const std::string before = bytesOf(book);
    TagTableOptions options;
    options.column = "Address";
    const EnglishWording wording;
    struct Case {
        const char *name;
        std::uint64_t stopAt; // the first step at or past which the watch says stop
    };
    // With 0 no step is below the limit, so the first report stops the save. Half of kKeptSteps
    // lets the first half pass, and kKeptSteps + 1 is never reached. The case that runs to the end
    // must come last, because it changes the book while `before` is read only once.
    for (const Case c :
         {Case{"converting", 0}, Case{"copying", kKeptSteps / 2}, Case{"never", kKeptSteps + 1}}) {
        std::vector<std::uint64_t> heard;
        const auto saved = saveKeptWorkbook(book.string(), "", book.string(), options, ModbusSettings{},
                                            everyColumn(), wording, [&](std::uint64_t done) {
                                                // The step is recorded before the answer is given,
                                                // so the last one heard is the one that stopped the
                                                // save.
                                                heard.push_back(done);
                                                return done < c.stopAt;
                                            });
        ASSERT_FALSE(heard.empty()) << c.name;
        // Equal neighbours pass: a step may be reported twice, but never a lower one after a
        // higher.
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << c.name;
        if (c.stopAt > kKeptSteps) {
            EXPECT_EQ(saved.fault, KeptFault::None) << c.name;
            EXPECT_EQ(heard.back(), kKeptSteps) << c.name;
            EXPECT_NE(bytesOf(book), before) << c.name;
        } else {
            EXPECT_EQ(saved.fault, KeptFault::Cancelled) << c.name;
            EXPECT_GE(heard.back(), c.stopAt) << c.name;
            EXPECT_EQ(bytesOf(book), before) << c.name;
        }
        // The book must be the only entry, so neither a finished nor a stopped save may leave a
        // temporary file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1) << c.name;
    }
}

} // namespace
