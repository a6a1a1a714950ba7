// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_tags.h"

#include "cli/convert_command.h"
#include "cli/line_reader.h"
#include "cli/native_io.h"
#include "cli/printable.h"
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
        : m_columns(options), m_settings(settings) {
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
            m_result.tags.push_back(tagOf(record));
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
            return m_columns.usageError(err);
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

    ReadTag tagOf(const TagTableReader::Record &record) {
        const Row row = m_columns.rowOf(record);
        ReadTag tag;
        switch (row.kind) {
        case Row::Kind::Blank:
            tag.kind = ReadTag::Kind::Blank;
            break;
        case Row::Kind::Empty:
            tag.kind = ReadTag::Kind::Empty;
            break;
        case Row::Kind::Error:
            tag.input = std::string(row.address);
            tag.error = row.error;
            break;
        case Row::Kind::Address:
            tag = cli::tagOf(row.address, row.type, m_settings);
            break;
        }
        tag.raw = std::move(m_raw);
        return tag;
    }

    TableColumns m_columns;
    const ModbusSettings &m_settings;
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
