// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/window_rows.h"
#include "windows/conversion/area_design.h"
#include "windows/conversion/working_window.h"

#include <array>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tarnovel {

class MessageService;

// One address area: the input field, the start address on the V windows,
// the Generate button and the eight-row table it fills.
class ConversionWindow final : public WorkingWindow {
    Q_OBJECT
  public:
    ConversionWindow(AreaKind kind, MessageService &messages);

    AreaKind kind() const { return m_design.kind; }
    const AreaDesign &design() const { return m_design; }

    QLineEdit *inputField() const { return m_input; } // Text2
    QLineEdit *startField() const { return m_start; } // Text3, null on I and Q
    QLineEdit *resultCell(int index) const;           // Text1(1..15)
    QLineEdit *plcCell(int row) const;                // row 1 is Text2
    QLineEdit *modbusCell(int row) const;
    QPushButton *generateButton() const { return m_generate; }
    QAction *copyTableAction() const { return m_copyTable; }

    // Command1: converts the fields and writes the table, or shows why not.
    void generate();

    // The column headers and the eight rows, tab separated, as "复制表格" copies them.
    QString tableText() const;

    // A result cell's context menu: Qt's own entries, then "复制表格".
    std::unique_ptr<QMenu> createCellMenu(QLineEdit *cell) const;

  private:
    void createHeaders();
    void createRows();
    void createStartAddress();
    void createButton();
    void createCopyAction();
    void createEnterAction();
    void setTabOrder();
    QLineEdit *createField(const TwipsRect &rect, const QString &accessibleName);
    void writeTable(const WindowTable &table);

    const AreaDesign &m_design;
    MessageService &m_messages;
    QWidget *m_client;
    QLineEdit *m_input = nullptr;
    QLineEdit *m_start = nullptr;
    std::array<QLineEdit *, 2 * kRowCount - 1> m_cells{}; // Text1(1..15) at index - 1
    QPushButton *m_generate = nullptr;
    QAction *m_copyTable = nullptr;
};

} // namespace tarnovel
