// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_tags.h"

#include "cli/convert_command.h"
#include "cli/line_reader.h"
#include "cli/native_io.h"
#include "cli/texts.h"
#include "conversion/number_text.h"
#include "tag_table/tag_row.h"
#include "tag_table/tag_table_reader.h"

#include <array>
#include <cerrno>

namespace tarnovel::cli {
namespace {

using tag_table::RowFault;
using tag_table::TableColumns;
using tag_table::TagTableReader;

ReadTag tagOf(const tag_table::TagResult &result, std::string_view error) {
    ReadTag tag;
    tag.input = std::string(result.input);
    tag.type = result.type;
    tag.conversion = result.conversion;
    tag.error = error;
    // A word after a colon that names no type is said as the type column says it.
    if (const auto unknown = splitTypeSuffix(result.input).unknownType;
        tag.error.empty() && !unknown.empty()) {
        tag.error = unknownTypeText(unknown);
    }
    return tag;
}

} // namespace

ReadTag tagFromText(std::string_view input, std::optional<DataType> type, const ModbusSettings &settings) {
    const auto result = tag_table::convertText(input, type, settings);
    return tagOf(result, result.fault == RowFault::TooLong ? tooLongText() : std::string_view());
}

namespace {

// Collects a table's records: the head until the columns are found, then
// one tag a record.
class TableTags : public TagTableReader::Sink {
  public:
    TableTags(const tag_table::TagTableOptions &options, const ModbusSettings &settings)
        : m_options(options), m_columns(options), m_settings(settings) {
        m_result.table = true;
    }

    void bytes(std::string_view bytes) override { m_raw.append(bytes); }

    void record(const TagTableReader::Record &record) override {
        m_result.delimiter = record.delimiter;
        if (m_columns.state() == State::Header) {
            // The header, and blank lines before it, go to the head.
            m_result.head.append(m_raw);
            m_inHead = true;
            m_columns.findIn(record);
        } else if (m_columns.state() == State::Found) {
            m_inHead = false;
            m_result.tags.push_back(tagFromRecord(record));
        }
        m_raw.clear();
    }

    void ending(std::string_view ending) override {
        m_ending = ending;
        if (m_inHead) {
            m_result.head.append(ending);
        } else if (!m_result.tags.empty()) {
            m_result.tags.back().ending = ending;
        }
    }

    std::vector<std::size_t> columns() const override { return m_columns.wanted(); }

    std::variant<ReadTags, int> finish(std::FILE *err) {
        if (m_columns.state() != State::Found) {
            printTo(err, "tarnovel-cli: %s\n", tableFaultText(m_columns.fault()).c_str());
            return kUsageError;
        }
        // A last record without an ending gets the table's own.
        if (!m_result.tags.empty() && m_result.tags.back().ending.empty() &&
            m_result.tags.back().kind != ReadTag::Kind::Blank) {
            m_result.tags.back().ending = m_ending;
        }
        return std::move(m_result);
    }

  private:
    using State = TableColumns::State;
    using Row = TableColumns::Row;

    // The record's bytes as they came, closed and padded so that the read
    // columns stand under their headings.
    ReadTag tagFromRecord(const TagTableReader::Record &record) {
        const Row row = m_columns.rowOf(record);
        ReadTag tag;
        switch (row.kind) {
        case Row::Kind::Blank:
            tag.kind = ReadTag::Kind::Blank;
            break;
        case Row::Kind::Empty:
            tag.kind = ReadTag::Kind::Empty;
            break;
        case Row::Kind::Address:
        case Row::Kind::Fault: {
            const auto result = tag_table::convertRow(row, m_settings);
            tag = tagOf(result, rowFaultText(result.fault, row.quoteLine, row.typeCell, m_options.column));
            break;
        }
        }
        tag.raw = std::move(m_raw);
        if (row.closeQuote) {
            tag.raw += '"';
        }
        tag.raw.append(row.missingCells, record.delimiter);
        return tag;
    }

    const tag_table::TagTableOptions &m_options;
    TableColumns m_columns;
    const ModbusSettings &m_settings;
    std::string m_raw;
    std::string m_ending = "\n";
    bool m_inHead = false; // the last record went to the head
    ReadTags m_result;
};

} // namespace

std::variant<ReadTags, int> readTableTags(std::FILE *table, const tag_table::TagTableOptions &options,
                                          const ModbusSettings &settings, std::FILE *err) {
    TableTags tags(options, settings);
    TagTableReader reader(tags, options.delimiter);
    std::array<char, 1 << 16> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), table)) > 0) {
        reader.feed({buffer.data(), got});
    }
    if (std::ferror(table) != 0) {
        return ioFailure(err, "cannot read the tag table", errno != 0 ? errno : EIO);
    }
    reader.finish();
    return tags.finish(err);
}

std::variant<ReadTags, int> readLineTags(std::FILE *in, std::optional<DataType> type,
                                         const ModbusSettings &settings, std::FILE *err) {
    if (isTerminal(in)) {
        printTo(err, "tarnovel-cli: %s\n", typingHintText("read --help").c_str());
    }
    LineReader reader(in, isTerminal(in));
    if (!reader.start()) {
        printTo(err, "tarnovel-cli: %s\n", kUtf16InputText);
        return kUsageError;
    }
    ReadTags result;
    while (const auto line = reader.next()) {
        if (line->tooLong) {
            ReadTag tag;
            tag.input = std::string(line->text.substr(0, tag_table::kShownOfTooLong));
            tag.error = tooLongText();
            result.tags.push_back(std::move(tag));
        } else if (!trimBlanks(line->text).empty()) {
            result.tags.push_back(tagFromText(line->text, type, settings));
        }
    }
    if (reader.failed()) {
        return ioFailure(err, "cannot read the standard input", reader.error());
    }
    return result;
}

} // namespace tarnovel::cli
