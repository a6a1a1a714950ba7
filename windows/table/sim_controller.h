// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/data_type.h"
#include "plc_sim/sim_server.h"
#include "plc_sim/sim_slave.h"
#include "windows/table/sim_dialog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QWidget;

namespace tarnovel {

class TagTableModel;

// What of the 点表 window 模拟 PLC uses.
struct SimParts {
    QWidget *window = nullptr; // the dialog's parent
    TagTableModel *model = nullptr;
    QLabel *status = nullptr;       // its own part of the status line, hidden while it does not serve
    QAction *start = nullptr;       // 模拟 PLC…
    QAction *stop = nullptr;        // 停止模拟
    std::function<void()> showLive; // the live columns beside the address, as a read shows them
    std::function<void()> widen;    // the live columns as wide as their texts, never narrower
};

// 模拟 PLC of one 点表 window: serves the table's converted rows as the
// PLC's slave would, on the server's own thread, and shows what the
// masters do, looking a few times a second; the GUI thread never waits on
// the network.
class SimController final : public QObject {
    Q_OBJECT
  public:
    // How often the values, the writes and the counts are looked at.
    static constexpr int kLookMs = 250;

    SimController(SimParts parts, QObject *parent = nullptr);
    // Stops serving, within the server's 0.5 s.
    ~SimController() override;

    // The dialog, with the table's family, holding area and the family's limits.
    SimDialog *showDialog();
    // Serves the table's rows, with their values from its value column;
    // why it could not, or nothing.
    QString start(const SimChoice &choice);
    void stop();
    bool serving() const { return m_server != nullptr; }
    // "127.0.0.1:1502", with the port the system chose.
    QString listening() const { return m_listening; }
    // The file row is served; its generator, if it has one.
    bool serves(std::size_t fileRow) const { return m_rowOf.contains(fileRow); }
    std::optional<sim::Generator> generatorOf(std::size_t fileRow) const;
    // The row is served as `type` from now on: its value read as it.
    void setType(std::size_t fileRow, DataType type);
    // 生成器 ▸ in a served row's context menu: each opens a small input of
    // its text, which goes into the row's 数值 cell `value` as an edit.
    void addRowActions(QMenu &menu, const QModelIndex &value);
    // The rows are about to be converted anew: serving stops.
    void tableChanging();

  signals:
    void servingChanged(bool serving);

  private:
    struct Row {
        std::size_t fileRow = 0;
        sim::SimTag tag;
        std::optional<sim::Generator> generator;
        std::optional<std::uint64_t> shown; // the bits shown last
        bool reachable = true;
    };

    void indexRows();
    QString edit(std::size_t fileRow, const QString &text);
    void askText(const QModelIndex &value, const QString &title, const QString &prompt, const QString &text);
    void look();
    void showValues();
    void showValues(const std::vector<std::size_t> &rows);
    void findMoving();
    // The rows written since the last look.
    std::vector<std::size_t> showWrites();
    void showStatus();
    void ended(const QString &text);

    SimParts m_parts;
    QPointer<SimDialog> m_dialog;
    std::vector<Row> m_rows;
    std::unordered_map<std::size_t, std::size_t> m_rowOf; // file row to m_rows
    // Each register or bit a row spans, to the rows: a write finds its rows.
    std::unordered_multimap<std::uint32_t, std::size_t> m_rowsAt;
    std::vector<std::size_t> m_moving; // the rows generators move, looked at every time
    QString m_listening;
    QString m_badValues;          // after the status: rows whose value column gave no value
    QString m_note;               // after the status: the last stray write or refused value
    bool m_noteIsRefusal = false; // m_note is a refused value, which the next good edit clears
    QElapsedTimer m_rateClock;
    std::uint64_t m_rateFrom = 0; // requests when m_rateClock started
    std::uint64_t m_perSecond = 0;
    std::size_t m_looks = 0;
    QTimer m_look;
    // The server serves the slave: it goes first.
    std::unique_ptr<sim::SimSlave> m_slave;
    std::unique_ptr<sim::SimServer> m_server;
};

} // namespace tarnovel
