// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small workbooks built part by part, for what Excel and other programs
// write and for hostile archives that no writer of workbooks would make.
#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace workbook_parts {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The bytes of a zip of the parts, deflated as Excel does.
inline std::string zipOf(const Parts &parts) {
    // minizip writes to a path, so the archive goes through a file that is read back below. The
    // random number keeps test processes that run at once from sharing it.
    const auto path =
        std::filesystem::temp_directory_path() / ("tarnovel-parts-" + std::to_string(std::random_device()()));
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto &[name, bytes] : parts) {
        zip_fileinfo info{};
        // The nulls and zeros leave out extra fields, the comment and zip64 sizes, so a part's
        // data starts right after its 30-byte local header and its name. The damaged_deflate_data
        // case counts on that.
        EXPECT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        6, 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        zipCloseFileInZip(zip);
    }
    // Closing writes the zip's central directory, without which a reader does not find the parts:
    // the file may be read back only after this.
    zipClose(zip, nullptr);
    std::string bytes;
    {
        // The inner block closes the stream before the removal, as Windows does not delete a file
        // that is open.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return bytes;
}

inline const std::string kXmlHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
inline const std::string kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
inline const std::string kRelNs =
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
inline const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The body goes in as it is, unescaped, so that a test can pass broken or misplaced elements.
inline std::string worksheet(const std::string &body) {
    return kXmlHead + "<worksheet " + kMain + "><sheetData>" + body + "</sheetData></worksheet>";
}

inline std::string sharedStrings(const std::string &items) {
    return kXmlHead + "<sst " + kMain + ">" + items + "</sst>";
}

// A workbook's parts: sheets by name and sheet XML, in workbook order, and
// shared strings when not empty.
inline Parts workbookParts(const std::vector<std::pair<std::string, std::string>> &sheets,
                           const std::string &strings = {}) {
    std::string list;
    std::string relationships;
    Parts parts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // One number ties a sheet together: the second gets sheetId 2, relationship rId2 and the
        // part sheet2.xml.
        const auto id = std::to_string(i + 1);
        list +=
            R"(<sheet name=")" + sheets[i].first + R"(" sheetId=")" + id + R"(" r:id="rId)" + id + R"("/>)";
        relationships += R"(<Relationship Id="rId)" + id + R"(" Type=")" + kRelType +
                         R"(worksheet" Target="worksheets/sheet)" + id + R"(.xml"/>)";
        // Sheets go first into the parts, and so into the zip: a test that damages the first
        // part's data means sheet 1.
        parts.push_back({"xl/worksheets/sheet" + id + ".xml", sheets[i].second});
    }
    if (!strings.empty()) {
        // rIdS cannot clash with a sheet's id, which ends in a number.
        relationships +=
            R"(<Relationship Id="rIdS" Type=")" + kRelType + R"(sharedStrings" Target="sharedStrings.xml"/>)";
        parts.push_back({"xl/sharedStrings.xml", strings});
    }
    parts.push_back(
        {"_rels/.rels",
         kXmlHead +
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")" +
             kRelType + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"});
    parts.push_back({"xl/workbook.xml", kXmlHead + "<workbook " + kMain + " " + kRelNs + "><sheets>" + list +
                                            "</sheets></workbook>"});
    parts.push_back(
        {"xl/_rels/workbook.xml.rels",
         kXmlHead +
             R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
             relationships + "</Relationships>"});
    return parts;
}

// Works on a copy, so the caller's parts stay whole; a name that no part has changes nothing.
inline Parts without(Parts parts, const std::string &name) {
    std::erase_if(parts, [&](const auto &part) { return part.first == name; });
    return parts;
}

// Empty strings must stay empty here: wrapped in sst they would no longer be, and workbookParts
// would add a part for them.
inline std::string oneSheet(const std::string &rows, const std::string &strings = {}) {
    return zipOf(workbookParts({{"S", worksheet(rows)}}, strings.empty() ? "" : sharedStrings(strings)));
}

inline std::string inlineCell(const std::string &text) {
    return R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + text + "</t></is></c></row>";
}

} // namespace workbook_parts
