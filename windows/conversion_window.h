#pragma once

#include "conversion/conversion.h"
#include "windows/area_design.h"

#include <QMainWindow>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnovel {

class MessageService;

// One address area: the input field, the start address on the V windows,
// the Generate button and the eight-row table it fills.
class ConversionWindow final : public QMainWindow {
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

    // Command1: converts the fields and writes the table, or shows why not.
    void generate();

  signals:
    void closed();

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void createHeaders();
    void createRows();
    void createStartAddress();
    void createButton();
    void setTabOrder();
    QLineEdit *createField(const TwipsRect &rect, const QString &accessibleName);
    QLabel *createLabel(const LabelDesign &design);
    ConversionOutcome convert();
    void writeTable(const ConversionTable &table);

    const AreaDesign &m_design;
    MessageService &m_messages;
    AreaState m_state;
    QWidget *m_client;
    QLineEdit *m_input = nullptr;
    QLineEdit *m_start = nullptr;
    std::array<QLineEdit *, 2 * kRows> m_cells{}; // Text1(1..15) at their own index
    QPushButton *m_generate = nullptr;
};

} // namespace tarnovel
