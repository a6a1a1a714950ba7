// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_tags.h"

#include "cli/convert_command.h"
#include "cli/line_reader.h"
#include "cli/native_io.h"
#include "cli/printable.h"
#include "cli/table_columns.h"
#include "cli/tag_table_reader.h"
#include "cli/texts.h"
#include "conversion/number_text.h"

#include <array>
#include <cerrno>

namespace tarnovel::cli {

ReadTag tagOf(std::string_view input, std::optional<DataType> type, const ModbusSettings &settings) {
    ReadTag tag;
    tag.input = std::string(input.substr(0, kLongestAddress));
    if (input.size() > kLongestAddress) {
        tag.input.resize(64);
        tag.error = "longer than 4096 bytes";
        return tag;
    }
    const auto suffix = splitTypeSuffix(input).type;
    tag.type = suffix ? suffix : type;
    tag.conversion = convertInput(input, type, settings);
    return tag;
}

namespace {

// Collects a table's records: the head until the columns are found, then
// one tag a record.
class TableTags : public TagTableReader::Sink {
  public:
    TableTags(const TagTableOptions &options, const ModbusSettings &settings)
        : m_options(options), m_settings(settings) {
        m_result.table = true;
        if (!options.header) {
            m_state = State::Rows;
            m_address = columnNumber(options.column) - 1;
            if (!options.typeColumn.empty()) {
                m_type = columnNumber(options.typeColumn) - 1;
            }
        }
    }

    void bytes(std::string_view bytes) override { m_raw.append(bytes); }

    void record(const TagTableReader::Record &record) override {
        m_result.delimiter = record.delimiter;
        if (m_state == State::Header) {
            onHeader(record);
        } else if (m_state == State::Rows) {
            onRow(record);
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

    std::vector<std::size_t> columns() const override {
        if (m_state != State::Rows) {
            return {};
        }
        return m_type ? std::vector<std::size_t>{m_address, *m_type} : std::vector<std::size_t>{m_address};
    }

    std::variant<ReadTags, int> finish(std::FILE *err) {
        if (m_state == State::Header) {
            std::fprintf(err, "tarnovel-cli: the tag table is empty: it has no header row\n");
            return kUsageError;
        }
        if (m_state == State::NoColumn) {
            std::fprintf(err, "tarnovel-cli: the tag table has no column \"%s\"\n",
                         printable(m_missing).c_str());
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
    enum class State { Header, Rows, NoColumn };

    void onHeader(const TagTableReader::Record &record) {
        m_result.head.append(m_raw);
        m_inHead = true;
        if (record.cells.empty()) {
            return; // blank lines before the header
        }
        const auto address = findColumn(record.cells, m_options.column, m_options.encoding);
        const auto type = m_options.typeColumn.empty()
                              ? std::optional<std::size_t>(0)
                              : findColumn(record.cells, m_options.typeColumn, m_options.encoding);
        m_state = address && type ? State::Rows : State::NoColumn;
        m_missing = !address ? m_options.column : m_options.typeColumn;
        m_address = address.value_or(0);
        if (!m_options.typeColumn.empty()) {
            m_type = type;
        }
    }

    void onRow(const TagTableReader::Record &record) {
        m_inHead = false;
        ReadTag tag;
        if (record.unclosedQuoteLine != 0) {
            tag.error = "the quote that opens on line " + std::to_string(record.unclosedQuoteLine) +
                        " is never closed";
        } else if (record.blank) {
            tag.kind = ReadTag::Kind::Blank;
        } else if (m_address >= record.cellCount) {
            tag.error = "this row has no cell in column " + printable(m_options.column);
        } else if (trimBlanks(record.cells[0]).empty()) {
            tag.kind = ReadTag::Kind::Empty;
        } else {
            tag = tagOf(record.cells[0], rowType(record), m_settings);
            if (m_type && *m_type < record.cellCount && !trimBlanks(record.cells[1]).empty() &&
                !parseDataType(record.cells[1])) {
                tag.error = unknownTypeText(record.cells[1]);
            }
        }
        tag.raw = std::move(m_raw);
        m_result.tags.push_back(std::move(tag));
    }

    std::optional<DataType> rowType(const TagTableReader::Record &record) const {
        if (!m_type || *m_type >= record.cellCount || trimBlanks(record.cells[1]).empty()) {
            return m_options.type;
        }
        return parseDataType(record.cells[1]);
    }

    const TagTableOptions &m_options;
    const ModbusSettings &m_settings;
    State m_state = State::Header;
    std::size_t m_address = 0;
    std::optional<std::size_t> m_type;
    std::string m_missing;
    std::string m_raw;
    std::string m_ending = "\n";
    bool m_inHead = false; // the last record went to the head
    ReadTags m_result;
};

} // namespace

std::variant<ReadTags, int> readTableTags(std::FILE *table, const TagTableOptions &options,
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
        std::fprintf(err,
                     "tarnovel-cli: type one address a line and end with %s to read them; or give the "
                     "addresses as arguments (read --help)\n",
                     kEndOfInput);
    }
    LineReader reader(in, isTerminal(in));
    if (!reader.start()) {
        std::fprintf(err, "tarnovel-cli: the input is UTF-16 (it starts with a UTF-16 byte order mark); "
                          "save it as UTF-8\n");
        return kUsageError;
    }
    ReadTags result;
    while (const auto line = reader.next()) {
        if (line->tooLong) {
            ReadTag tag;
            tag.input = std::string(line->text.substr(0, 64));
            tag.error = "longer than 4096 bytes";
            result.tags.push_back(std::move(tag));
        } else if (!trimBlanks(line->text).empty()) {
            result.tags.push_back(tagOf(line->text, type, settings));
        }
    }
    if (reader.failed()) {
        return ioFailure(err, "cannot read the standard input", reader.error());
    }
    return result;
}

} // namespace tarnovel::cli
