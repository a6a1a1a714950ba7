// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/table/live_reader.h"
#include "windows/table/table_row_texts.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tarnovel {

// A tag table and its results: a status byte a row and the rows shown in
// their order; every text is made when the view asks for it. After the
// results come the live columns, filled by reads.
class TagTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The live columns, after the file's and the result columns.
    enum LiveColumn { kLiveType, kLiveValue, kLiveTime, kLiveError, kLiveColumns };
    // How long a changed value stays marked.
    static constexpr int kChangeShownMs = 1000;

    TagTableModel();

    struct Counts {
        std::size_t rows = 0; // rows with an address or a fault
        std::size_t converted = 0;
        std::size_t warnings = 0;
        std::size_t errors = 0;
    };

    void setTable(std::shared_ptr<const TableCells> cells, const TableSetup &setup,
                  std::vector<std::uint8_t> judged, std::vector<std::uint32_t> shown);
    // The same table in another order or filter: the rows still shown keep
    // their persistent indexes, so a view keeps its selection on them.
    void setShown(std::vector<std::uint32_t> shown);
    void clear();

    bool hasTable() const { return m_cells != nullptr; }
    // Counts the tables set: a read belongs to the one it was started for.
    std::uint64_t generation() const { return m_generation; }
    const std::shared_ptr<const TableCells> &cells() const { return m_cells; }
    const TableSetup &setup() const { return m_setup; }
    // The column an engineer knows a row by (guessNameColumn), if any.
    std::optional<std::size_t> nameColumn() const { return m_nameColumn; }
    const std::vector<std::uint8_t> &judged() const { return m_judged; }
    const tag_table::TagTableOptions &options() const { return m_texts->options(); }
    Counts counts() const { return m_counts; }
    // The file rows whose references Excel would change.
    std::vector<std::size_t> excelChangedRows() const;
    std::size_t fileRow(int shownRow) const { return m_shown[static_cast<std::size_t>(shownRow)]; }
    QString lookupAddress(int shownRow) const;
    // The rows, in the order given, as tab-separated lines after the headings.
    QString rowsText(const std::vector<int> &shownRows) const;
    // The file's and the result columns: the live columns follow them.
    int resultColumns() const;

    // Every converted row, with the type it is shown as.
    std::vector<LiveTag> convertedRows() const;
    // Every converted row, with the type it is shown as, to be read over
    // `link`; the values of rows read before stay until the first round.
    std::vector<LiveTag> startLive(const plc::LinkSettings &link);
    // A round of this generation's read; one of an earlier table is dropped.
    void showRound(const LiveRound &round);
    // The read has ended: while 模拟 PLC serves, its values show again.
    void liveEnded();

    // 模拟 PLC: while it serves, the live columns of the rows it serves show
    // the simulated PLC's values, unless a read runs, and 数值 is edited
    // through `edit`, which gives why a text is refused, or nothing.
    using SimEdit = std::function<QString(std::size_t fileRow, const QString &text)>;
    void startSim(SimEdit edit);
    void stopSim();
    bool simulating() const { return static_cast<bool>(m_simEdit); }
    // A served row's cell: its value, the time a master last wrote it and
    // why it has no value or how it moves, as its tooltip.
    struct SimValue {
        std::size_t fileRow = 0;
        QString value;
    };
    // Redraws only the cells whose text changed.
    void showSimValues(const std::vector<SimValue> &values);
    // A master wrote the row: marked until the row is edited.
    void showSimWrite(std::size_t fileRow, const QString &time, const QString &note);
    void showSimNote(std::size_t fileRow, const QString &note);
    // Whether the row's 数值 is marked as written by a master.
    bool simWritten(std::size_t fileRow) const;
    // The types the row's address may be read as; none without an address.
    std::vector<DataType> typesOf(int shownRow) const;
    std::optional<DataType> shownType(int shownRow) const;
    // Whether the row reads as one number a trend can draw: an address
    // shown as a type, not a VD without one.
    bool plottable(int shownRow) const {
        return typesOf(shownRow).size() > 0 && shownType(shownRow).has_value();
    }
    // The row's name for a legend: its cell in the name column, else its
    // first cell that is neither its address nor its type.
    QString tagName(int shownRow) const;
    // The file row's value in the last round, as a trend draws it.
    std::optional<double> plotValue(std::size_t fileRow) const;
    // The type the file row was read as in the last round, if it has a value.
    std::optional<DataType> readType(std::size_t fileRow) const;
    // Shows the row as `type` from now on; gives its tag in the read started last, if any.
    std::optional<std::size_t> setType(int shownRow, DataType type);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorting a million rows is work for another thread: the window does it.
    void sort(int column, Qt::SortOrder order) override { emit sortAsked(column, order); }

  signals:
    void sortAsked(int column, Qt::SortOrder order);

  private:
    struct LiveCell {
        std::optional<live::TagReading> reading;
        qint64 changedAt = -1; // on m_clock; -1 for a value not changed by a read
    };

    QString text(std::size_t fileRow, int column) const;
    QString liveText(std::size_t fileRow, int column) const;
    std::optional<DataType> typeOfRow(std::size_t fileRow, const AddressConversion &conversion) const;
    void changeMarksEnded();
    void forgetLive();
    bool simShown(std::size_t fileRow) const;
    int shownRowOf(std::size_t fileRow) const;
    void simCellChanged(std::size_t fileRow, int column);

    std::shared_ptr<const TableCells> m_cells;
    std::uint64_t m_generation = 0;
    TableSetup m_setup;
    std::optional<std::size_t> m_nameColumn;
    std::unique_ptr<TableRowTexts>
        m_texts; // fills a row's texts only when asked, so it changes in const calls
    std::vector<std::uint8_t> m_judged;
    std::vector<std::uint32_t> m_shown;
    Counts m_counts;

    std::unordered_map<std::size_t, DataType> m_chosenTypes; // from the context menu, by file row
    std::vector<LiveTag> m_liveTags;
    std::vector<LiveCell> m_live;                          // a tag each
    std::unordered_map<std::size_t, std::size_t> m_liveOf; // file row to tag
    plc::LinkSettings m_link;
    QElapsedTimer m_clock;
    QTimer m_changeTimer; // unmarks changed values

    struct SimCell {
        QString value;
        QString time; // of the last write by a master
        QString note;
        bool written = false;
    };
    SimEdit m_simEdit;
    std::unordered_map<std::size_t, SimCell> m_sim; // by file row
    bool m_reading = false;                         // a read runs: the live columns are its
    mutable std::vector<int> m_shownAt;             // file row to shown row, made when asked
};

} // namespace tarnovel
