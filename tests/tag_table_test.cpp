// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The tag table reader fed in pieces of every size: a table's first lines
// are held until its delimiter is known, and no piece boundary may change
// the records, their lines or a byte of what is passed on.
#include "tag_table/bom_target.h"
#include "tag_table/table_columns.h"
#include "tag_table/tag_table_reader.h"
#include "tag_table/text_encoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using tarnovel::tag_table::TableColumns;
using tarnovel::tag_table::TagTableOptions;
using tarnovel::tag_table::TagTableReader;

// Each record as "line:cell|cell", and every byte passed on.
struct Recorder : TagTableReader::Sink {
    std::string joined;
    std::vector<std::string> records;
    void bytes(std::string_view bytes) override { joined.append(bytes); }
    void ending(std::string_view ending) override { joined.append(ending); }
    void record(const TagTableReader::Record &record) override {
        std::string text = std::to_string(record.line) + ":";
        for (std::size_t i = 0; i < record.cellCount; ++i) {
            text += (i == 0 ? "" : "|") + record.cells[i];
        }
        records.push_back(text);
    }
};

struct PieceCase {
    std::string name;
    std::string table;
    std::vector<std::string> records;
};

void PrintTo(const PieceCase &c, std::ostream *out) {
    *out << c.name;
}

class TagTablePieces : public testing::TestWithParam<PieceCase> {};

TEST_P(TagTablePieces, GiveTheSameRecordsAndBytesWhateverTheirSize) {
    const auto &c = GetParam();
    for (std::size_t piece = 1; piece <= c.table.size(); ++piece) {
        Recorder recorder;
        TagTableReader reader(recorder);
        for (std::size_t at = 0; at < c.table.size(); at += piece) {
            reader.feed(std::string_view(c.table).substr(at, piece));
        }
        reader.finish();
        EXPECT_EQ(recorder.joined, c.table) << "pieces of " << piece;
        EXPECT_EQ(recorder.records, c.records) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TagTablePieces,
    testing::Values(
        PieceCase{
            "sep_line_crlf", "sep=;\r\nName;Address\r\nP,1;VW100\r\n", {"2:Name|Address", "3:P,1|VW100"}},
        PieceCase{"sep_line_after_bom_and_blank_line", "\xEF\xBB\xBF\nsep=,\nA;B,C\n", {"3:A;B|C"}},
        PieceCase{"no_sep_line", "Name;Address\rP;VW100", {"1:Name|Address", "2:P|VW100"}},
        PieceCase{"sep_as_a_header", "sep=;x\nA;B\n", {"1:sep=|x", "2:A|B"}},
        // A cell's blanks are its own, quoted or not, as Excel reads them.
        PieceCase{"blanks_around_cells",
                  "Name, Address \n  x ,\t VB101 \n\" y \",\"  VB102 \"\n",
                  {"1:Name| Address ", "2:  x |\t VB101 ", "3: y |  VB102 "}}),
    [](const auto &info) { return info.param.name; });

// The header decides the width that short rows are padded to.
TEST(TagTableColumns, PadsAShortRowToTheHeadersWidth) {
    TagTableOptions options;
    options.column = "Address";
    struct Rows : TagTableReader::Sink {
        explicit Rows(const TagTableOptions &options) : table(options) {}
        TableColumns table;
        std::vector<std::size_t> missing;
        std::vector<TableColumns::Row::Kind> kinds;
        void bytes(std::string_view) override {}
        void ending(std::string_view) override {}
        std::vector<std::size_t> columns() const override { return table.wanted(); }
        void record(const TagTableReader::Record &record) override {
            if (table.state() == TableColumns::State::Header) {
                table.findIn(record);
                return;
            }
            const auto row = table.rowOf(record);
            missing.push_back(row.missingCells);
            kinds.push_back(row.kind);
        }
    } rows(options);
    TagTableReader reader(rows);
    reader.feed("Name;Address;Type;Comment\nA;VW100\nB\nC;VW2;INT;x;y\n");
    reader.finish();
    using Kind = TableColumns::Row::Kind;
    EXPECT_EQ(rows.missing, (std::vector<std::size_t>{2, 3, 0}));
    EXPECT_EQ(rows.kinds, (std::vector<Kind>{Kind::Address, Kind::Empty, Kind::Address}));
}

// With no type column given, one is taken by its header's name.
TEST(TagTableColumns, GuessTheTypeColumnByItsName) {
    using tarnovel::tag_table::guessTypeColumn;
    struct Case {
        std::vector<std::string> header;
        std::optional<std::size_t> type;
    };
    const std::vector<Case> cases = {
        {{"名称", "地址", "类型"}, 2}, {{"地址", "数据类型"}, 1},
        {{"Address", " type "}, 1},    {{"Data Type", "Address"}, 0},
        {{"Address", "DATATYPE"}, 1},  {{"Address", "Types", "Typ"}, std::nullopt},
        {{"Type"}, std::nullopt}, // the address column itself
    };
    for (const Case &c : cases) {
        EXPECT_EQ(guessTypeColumn(c.header, "utf-8", c.header.size() == 1 ? 0 : 99), c.type) << c.header[0];
    }
}

// The simulator's value column, by its header's name; never the address's or the type's.
TEST(TagTableColumns, GuessTheValueColumnByItsName) {
    using tarnovel::tag_table::guessValueColumn;
    struct Case {
        std::vector<std::string> header;
        std::optional<std::size_t> value;
    };
    const std::vector<Case> cases = {
        {{"地址", "类型", "数值"}, 2},         {{"地址", "值"}, 1},
        {{"名称", "地址", "初始值", "值"}, 2}, {{"Address", " VALUE "}, 1},
        {{"Address", "Initial Value"}, 1},     {{"Address", "Values", "数值说明"}, std::nullopt},
        {{"Value", "Address"}, std::nullopt}, // the address column itself
        {{"Address", "Value"}, std::nullopt}, // the type column, by --type-column Value
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto &header = cases[i].header;
        const std::optional<std::size_t> type =
            i + 1 == cases.size() ? std::optional<std::size_t>(1) : std::nullopt;
        EXPECT_EQ(guessValueColumn(header, "utf-8", 0, type), cases[i].value) << i;
    }
}

// A table's encoding is decided once, from its start: GBK words that are
// valid UTF-8 by chance (液位 as Һλ) go with the rest of the file.
TEST(TableEncoding, IsDecidedByTheStartOfTheFile) {
    struct Case {
        std::string name;
        std::string start;
        bool cut;
        std::string encoding;
    };
    const std::string sample(tarnovel::tag_table::kEncodingSample - 2, 'a');
    const std::vector<Case> cases = {
        {"ascii", "Name,Address\nPump,VW100\n", false, "utf-8"},
        {"utf8", "名称,地址\n液位,VW100\n", false, "utf-8"},
        {"gbk_words_valid_as_utf8_after_a_gbk_header",
         "\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7\n\xD2\xBA\xCE\xBB,VW100\n", false, "gbk"},
        {"bom_before_bytes_that_are_not_utf8", "\xEF\xBB\xBF\xB5\xD8\xD6\xB7\n", false, "utf-8"},
        {"utf8_split_by_the_sample's_end", sample + "\xE6\xB6\xB2", true, "utf-8"},
        {"utf8_cut_short_at_the_file's_end", "VW100,\xE6\xB6", false, "gbk"},
        {"gbk_at_the_sample's_end", sample + "\xB5\xD8", true, "gbk"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tarnovel::tag_table::tableEncodingOf(c.start, c.cut), c.encoding) << c.name;
    }
}

// Bytes in the pieces a writer hands over, with flushes ("|") between some:
// the BOM goes in front once, whatever the pieces, and never before a BOM
// of the table's own.
struct BomPieces {
    std::string name;
    std::vector<std::string> pieces; // "|" flushes
    bool bom;
    std::string written;
    bool garbled;
};

void PrintTo(const BomPieces &c, std::ostream *out) {
    *out << c.name;
}

class BomTargetPieces : public testing::TestWithParam<BomPieces> {};

TEST_P(BomTargetPieces, PutsOneBomInFront) {
    struct Collected : tarnovel::tag_table::ByteTarget {
        std::string bytes;
        bool write(std::string_view more) override {
            bytes.append(more);
            return true;
        }
    } collected;
    const auto &c = GetParam();
    tarnovel::tag_table::BomTarget target(collected, c.bom);
    for (const std::string &piece : c.pieces) {
        EXPECT_TRUE(piece == "|" ? target.flush() : target.write(piece));
    }
    EXPECT_TRUE(target.flush());
    EXPECT_EQ(collected.bytes, c.written);
    EXPECT_EQ(target.garbledInExcel(), c.garbled);
}

const std::string kBom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Excel, BomTargetPieces,
    testing::Values(
        BomPieces{"whole", {"a,b\r\n"}, true, kBom + "a,b\r\n", false},
        BomPieces{"flushed_before_any_byte", {"|", "a", "|", "b"}, true, kBom + "ab", false},
        BomPieces{"byte_by_byte_own_bom",
                  {"\xEF", "\xBB", "\xBF", "\xE6\xB3\xB5"},
                  true,
                  kBom + "\xE6\xB3\xB5",
                  false},
        BomPieces{"own_bom_then_more", {kBom + "x", "\xE6\xB3\xB5"}, true, kBom + "x\xE6\xB3\xB5", false},
        BomPieces{"two_bytes_only", {"ab"}, true, kBom + "ab", false},
        BomPieces{"nothing", {}, true, "", false},
        BomPieces{"non_ascii_without", {"ab", "\xE6\xB3\xB5"}, false, "ab\xE6\xB3\xB5", true},
        BomPieces{"ascii_without", {"ab\r\n"}, false, "ab\r\n", false},
        BomPieces{"own_bom_without", {kBom + "\xE6\xB3\xB5"}, false, kBom + "\xE6\xB3\xB5", false}),
    [](const auto &info) { return info.param.name; });

} // namespace
