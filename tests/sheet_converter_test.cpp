// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Tag tables through workbooks: a sheet converted to CSV must read as the
// same table converted from CSV does, and a CSV table written as a workbook
// keeps its cells where they were with the results as text.
#include "tag_table/english_wording.h"
#include "tag_table/saved_file.h"
#include "tag_table/sheet_converter.h"
#include "tag_table/table_converter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tarnovel;
using namespace tarnovel::tag_table;

struct StringTarget final : ByteTarget {
    bool write(std::string_view bytes) override {
        text.append(bytes);
        return true;
    }
    std::string text;
};

// One folder for the run, removed at its end.
struct ScratchFolder {
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    const fs::path path =
        fs::temp_directory_path() / ("tarnovel-sheet-" + std::to_string(std::random_device()()));
};

std::string scratch(const std::string &name) {
    static const ScratchFolder folder;
    return folder.path.string() + "/" + name;
}

std::string write(const std::string &name, const std::string &bytes) {
    const std::string path = scratch(name);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    return path;
}

using Rows = std::vector<std::vector<XlsxCell>>; // a row's cells; rows numbered from 1

std::string workbook(const std::string &name, const Rows &rows) {
    const std::string path = scratch(name);
    XlsxWriter writer(path, "Tags");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].empty()) {
            EXPECT_EQ(writer.writeRow(i + 1, rows[i]), XlsxWriteFault::None);
        }
    }
    EXPECT_EQ(writer.finish().fault, XlsxWriteFault::None);
    return path;
}

XlsxCell text(std::size_t column, std::string value) {
    return {column, XlsxCell::Kind::String, std::move(value)};
}

// Made by a call, as text() is: GCC 12 for Windows takes braced cells in a
// table of cases for uninitialized.
XlsxCell number(std::size_t column, std::string value) {
    return {column, XlsxCell::Kind::Number, std::move(value)};
}

TagTableOptions byName(const std::string &column, const std::string &typeColumn = {}) {
    TagTableOptions options;
    options.column = column;
    options.typeColumn = typeColumn;
    return options;
}

const ModbusSettings kSettings{100, CpuFamily::Smart};
const std::vector<std::size_t> kEvery = {kInput, kPlc, kTable, kReference, kReference6, kOffset,  kOffsetHex,
                                         kCount, kBit, kByte,  kReadFc,    kWriteFc,    kWarning, kError};

// A number cell reads as Excel shows it, a short row is padded, an empty
// row and a row without an address keep their places: the CSV made from the
// sheet is the CSV table's own conversion.
TEST(SheetConverter, AWorkbookConvertsAsTheSameCsvTable) {
    const std::string book =
        workbook("tags.xlsx", {{text(0, "Name"), text(1, "Address"), text(2, "Type"), text(3, "Comment")},
                               {text(0, "Pump"), {1, XlsxCell::Kind::Number, "40051"}, text(3, "a, \"b\"")},
                               {},
                               {text(0, "Speed"), text(1, "VD100"), text(2, "REAL")},
                               {text(0, "Short"), text(1, "V100.0")},
                               {text(0, "Spare"), text(3, "no address")},
                               {text(0, "Bad"), text(1, "VX9")},
                               {text(0, "Odd"), text(1, "VW2"), text(2, "Foo")}});
    const std::string csv = write("tags.csv", "Name,Address,Type,Comment\r\n"
                                              "Pump,40051,,\"a, \"\"b\"\"\"\r\n"
                                              "\r\n"
                                              "Speed,VD100,REAL\r\n"
                                              "Short,V100.0\r\n"
                                              "Spare,,,no address\r\n"
                                              "Bad,VX9\r\n"
                                              "Odd,VW2,Foo\r\n");
    const EnglishWording wording;
    const auto options = byName("address", "type");
    StringTarget fromSheet;
    SheetConversion sheet;
    {
        OutputBuffer out(fromSheet);
        CsvSheetSink sink(out);
        sheet = convertWorkbook(book, "", options, kSettings, kEvery, wording, sink);
    }
    StringTarget fromCsv;
    TableConversion table;
    {
        const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(csv.c_str(), "rb"),
                                                                    &std::fclose);
        OutputBuffer out(fromCsv);
        table = convertTable(file.get(), options, kSettings, kEvery, wording, out);
    }
    EXPECT_EQ(sheet.read.fault, XlsxFault::None);
    EXPECT_FALSE(sheet.headerFault);
    EXPECT_EQ(fromSheet.text, fromCsv.text);
    EXPECT_EQ(sheet.rows, table.rows);
    EXPECT_EQ(sheet.failed, 2U);
    EXPECT_EQ(sheet.firstFailedLine, 7U);
}

// Every cell back where it was, the results beside the header's last column
// as text: a reference's leading zeros stay.
TEST(SheetConverter, ACsvTableBecomesAWorkbookWithTextResults) {
    const std::string csv =
        write("plain.csv", "Name;Address\r\nRun;\"Q0.0\"\r\n\r\n;;\"two\r\nlines\"\r\nLast;I0.1\r\n");
    const std::string book = scratch("plain.xlsx");
    const EnglishWording wording;
    {
        const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(csv.c_str(), "rb"),
                                                                    &std::fclose);
        XlsxWriter writer(book, "Tags");
        XlsxSheetSink sink(writer);
        const auto done =
            convertCsvRows(file.get(), byName("Address"), kSettings, {kPlc, kReference}, wording, sink);
        EXPECT_FALSE(done.headerFault);
        EXPECT_EQ(done.rows, 2U);
        ASSERT_EQ(writer.finish().fault, XlsxWriteFault::None);
    }
    Rows read;
    readXlsxSheet(book, "", [&read](const XlsxRow &row) {
        read.resize(row.number);
        read[row.number - 1] = row.cells;
        return true;
    });
    ASSERT_EQ(read.size(), 5U);
    const auto texts = [](const std::vector<XlsxCell> &cells) {
        std::vector<std::string> out;
        for (const auto &cell : cells) {
            out.push_back(std::to_string(cell.column) + "=" + cell.text);
            EXPECT_EQ(cell.kind, XlsxCell::Kind::String);
        }
        return out;
    };
    EXPECT_EQ(texts(read[0]), (std::vector<std::string>{"0=Name", "1=Address", "2=plc", "3=reference"}));
    EXPECT_EQ(texts(read[1]), (std::vector<std::string>{"0=Run", "1=Q0.0", "2=Q0.0", "3=00001"}));
    EXPECT_TRUE(read[2].empty());
    EXPECT_EQ(texts(read[3]), (std::vector<std::string>{"2=two\r\nlines"}));
    EXPECT_EQ(texts(read[4]), (std::vector<std::string>{"0=Last", "1=I0.1", "2=I0.1", "3=10002"}));
}

// Blanks around a cell are the cell's own: a new workbook and a CSV of the
// rows keep them, quoted in the table or not, while the address converts.
TEST(SheetConverter, BlanksAroundACellAreKeptInEverySave) {
    const std::string csv = write("blanks.csv", "Name,Address\n  x ,  VB101 \n\" y\t\",\" VB102  \"\n");
    const std::string book = scratch("blanks.xlsx");
    const EnglishWording wording;
    const auto convert = [&](SheetSink &sink) {
        const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(csv.c_str(), "rb"),
                                                                    &std::fclose);
        return convertCsvRows(file.get(), byName("Address"), kSettings, {kPlc}, wording, sink);
    };
    StringTarget text;
    {
        OutputBuffer out(text);
        CsvSheetSink sink(out);
        EXPECT_EQ(convert(sink).failed, 0U);
    }
    EXPECT_EQ(text.text, "Name,Address,plc\r\n  x ,  VB101 ,VB101\r\n y\t, VB102  ,VB102\r\n");
    {
        XlsxWriter writer(book, "Tags");
        XlsxSheetSink sink(writer);
        EXPECT_EQ(convert(sink).failed, 0U);
        ASSERT_EQ(writer.finish().fault, XlsxWriteFault::None);
    }
    std::vector<std::string> cells;
    readXlsxSheet(book, "", [&cells](const XlsxRow &row) {
        for (const auto &cell : row.cells) {
            cells.push_back(cell.text);
        }
        return true;
    });
    EXPECT_EQ(cells, (std::vector<std::string>{"Name", "Address", "plc", "  x ", "  VB101 ", "VB101", " y\t",
                                               " VB102  ", "VB102"}));
}

// A number that Excel may have changed from what was typed is flagged:
// 40051.10 is kept as 40051.1, and 00014 as 14; text is taken as typed.
TEST(SheetConverter, AnAddressExcelMayHaveChangedIsFlagged) {
    struct Case {
        XlsxCell cell;
        std::string says; // in the warning or error; empty for none
    };
    const std::vector<Case> cases = {
        {number(0, "40051.1"), "type it as text '40051.10, for bit 1 as '40051.01"},
        {number(0, "14"), "reads two ways"},
        {number(0, "40051.01"), ""},
        {number(0, "40051.7"), ""},
        {text(0, "40051.1"), ""},
    };
    Rows rows = {{text(0, "Address")}};
    for (const Case &c : cases) {
        rows.push_back({c.cell});
    }
    const std::string book = workbook("numbers.xlsx", rows);
    const EnglishWording wording;
    StringTarget converted;
    {
        OutputBuffer out(converted);
        CsvSheetSink sink(out);
        convertWorkbook(book, "", byName("Address"), kSettings, {kWarning, kError}, wording, sink);
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0, end = 0; (end = converted.text.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
        lines.push_back(converted.text.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), cases.size() + 1) << converted.text;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string &line = lines[i + 1];
        const std::string results = line.substr(cases[i].cell.text.size());
        if (cases[i].says.empty()) {
            EXPECT_EQ(results, ",,") << line;
        } else {
            EXPECT_NE(line.find(cases[i].says), std::string::npos) << line;
        }
    }
}

// A CSV table's cells become UTF-8 in the file's one encoding: GBK words
// that are valid UTF-8 by chance stay Chinese, a full-width address converts.
TEST(SheetConverter, ACsvTableIsDecodedInTheFilesEncoding) {
    const std::string csv = write("gbk.csv", "\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7\r\n"
                                             "\xD2\xBA\xCE\xBB,\xA3\xD6\xA3\xD7\xA3\xB1\xA3\xB0\xA3\xB0\r\n"
                                             "\xD0\xA1\xD0\xB4,VW2\r\n\xC7\xB0\xD7\xBA,VW4\r\n");
    const EnglishWording wording;
    StringTarget converted;
    {
        const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(csv.c_str(), "rb"),
                                                                    &std::fclose);
        OutputBuffer out(converted);
        CsvSheetSink sink(out);
        const auto done = convertCsvRows(file.get(), byName("地址"), kSettings, {kPlc}, wording, sink);
        EXPECT_FALSE(done.headerFault);
        EXPECT_EQ(done.failed, 0U);
    }
    EXPECT_EQ(converted.text, "名称,地址,plc\r\n液位,ＶＷ１００,VW100\r\n小写,VW2,VW2\r\n前缀,VW4,VW4\r\n");
}

// A header without the column, or a CSV cell that cannot go into a
// workbook as it is, stops the conversion and says why.
TEST(SheetConverter, WhatCannotBeCarriedOverStopsIt) {
    struct Case {
        std::string name;
        std::string csv;
        TagTableOptions options;
        bool headerFault;
        CellFault cellFault;
    };
    TagTableOptions utf8 = byName("Address");
    utf8.encoding = "utf-8";
    const std::vector<Case> cases = {
        {"missing_column", "Name,Address\nPump,VW100\n", byName("Tag"), true, CellFault::None},
        {"cell_not_utf8", "Name,Address\n\xFF\xFE,VW100\n", utf8, false, CellFault::NotText},
        {"cell_too_long", "Name,Address\n" + std::string(5000, 'x') + ",VW100\n", byName("Address"), false,
         CellFault::TooLong},
    };
    const EnglishWording wording;
    for (const Case &c : cases) {
        const std::string csv = write(c.name + ".csv", c.csv);
        const std::string book = scratch(c.name + ".xlsx");
        const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(csv.c_str(), "rb"),
                                                                    &std::fclose);
        XlsxWriter writer(book, "Tags");
        XlsxSheetSink sink(writer);
        const auto done = convertCsvRows(file.get(), c.options, kSettings, kEvery, wording, sink);
        EXPECT_EQ(done.headerFault.has_value(), c.headerFault) << c.name;
        EXPECT_EQ(done.cellFault, c.cellFault) << c.name;
    }
}

} // namespace
