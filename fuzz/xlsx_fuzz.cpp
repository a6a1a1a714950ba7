// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as an XLSX workbook: no crash, and every read keeps its
// promises (rows numbered 1, 2, 3..., cells in column order within Excel's
// sheet, no cell over Excel's length). The first byte picks how the rest is
// used: as the zip itself, or, since the fuzzer can hardly mutate deflated
// data, as a sheet's XML and shared strings stored in a zip made here.
#include "fuzz/require.h"
#include "tag_table/xlsx_reader.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using tarnovel::tag_table::XlsxFault;
using tarnovel::tag_table::XlsxRow;

void put16(std::string &out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string &out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A zip of the parts, stored without compression.
std::string storedZip(const std::vector<std::pair<std::string, std::string_view>> &parts) {
    std::string zip;
    std::string directory;
    for (const auto &part : parts) {
        const std::string &name = part.first; // not a structured binding: the lambda below takes it
        const std::string_view bytes = part.second;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
        const auto size = static_cast<std::uint32_t>(bytes.size());
        const auto offset = static_cast<std::uint32_t>(zip.size());
        auto header = [&](std::string &out) {
            put16(out, 20); // version needed
            put16(out, 0);  // flags
            put16(out, 0);  // stored
            put32(out, 0);  // time and date
            put32(out, crc);
            put32(out, size);
            put32(out, size);
            put16(out, static_cast<unsigned>(name.size()));
            put16(out, 0); // extra field
        };
        put32(zip, 0x04034b50);
        header(zip);
        zip += name;
        zip += bytes;
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        header(directory);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    const auto start = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<unsigned>(parts.size()));
    put16(zip, static_cast<unsigned>(parts.size()));
    put32(zip, static_cast<std::uint32_t>(directory.size()));
    put32(zip, start);
    put16(zip, 0);
    return zip;
}

const std::string kRelationships =
    R"(<Relationships><Relationship Id="rId1" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const std::string kWorkbook =
    R"(<workbook><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const std::string kWorkbookRelationships =
    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="/xl/sharedStrings.xml"/></Relationships>)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string zip;
    if (data[0] % 2 == 0) {
        zip = std::string(input);
    } else {
        // The sheet, then after a NUL byte the shared strings.
        const auto split = input.find('\0');
        const auto sheet = input.substr(0, split);
        const auto strings = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
        zip = storedZip({{"_rels/.rels", kRelationships},
                         {"xl/workbook.xml", kWorkbook},
                         {"xl/_rels/workbook.xml.rels", kWorkbookRelationships},
                         {"xl/worksheets/sheet1.xml", sheet},
                         {"xl/sharedStrings.xml", strings}});
    }

    tarnovel::tag_table::listXlsxSheetsInMemory(zip);
    tarnovel::tag_table::XlsxLimits limits;
    limits.inflatedBytes = 64u << 20;
    limits.mergedCells = 1u << 16;
    std::size_t expected = 1;
    const auto result = tarnovel::tag_table::readXlsxSheetInMemory(zip, {}, [&](const XlsxRow &row) {
        require(row.number == expected++, "rows numbered in order", input);
        require(row.bytesRead <= row.bytes, "progress within the part", input);
        std::size_t next = 0;
        for (const auto &cell : row.cells) {
            require(cell.column >= next && cell.column <= 16383, "cells in column order within XFD", input);
            next = cell.column + 1;
            require(cell.text.size() <= 3 * tarnovel::tag_table::kLongestXlsxCell,
                    "cells within Excel's length", input);
        }
        return true;
    });
    require(result.fault != XlsxFault::None || result.rows == expected - 1, "every row counted", input);
    return 0;
}
