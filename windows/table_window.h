// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "plc_link/link_settings.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tarnovel {

class MessageService;

// 点表 as the conversion windows know it. The window itself, with the
// libraries only a table, a read or a trend needs, can live in a module
// loaded when the first table opens: the program starts without them.
class TableWindow : public QMainWindow {
    Q_OBJECT
  public:
    using QMainWindow::QMainWindow;

    // A table file; for a workbook, `sheet` names the sheet, the first for none.
    virtual void open(const QString &path, const QString &sheet = {}) = 0;
    // Reads go over `link` rather than the saved connection, which stays as
    // it is, until 连接设置 is accepted.
    virtual void useLink(const plc::LinkSettings &link) = 0;
    // 监视 as soon as the table being opened is shown.
    virtual void watchWhenOpened() = 0;
    virtual bool watching() const = 0;
    // An address read with the rows from the next round on, its value
    // handed out by `lookupRead`; none stops reading it.
    virtual void setLookup(const std::optional<AddressConversion> &conversion) = 0;

  signals:
    // 打开点表… or a recent file: an empty path asks for one.
    void openAsked(const QString &path);
    // A double-click on a converted row, or Ctrl+L: an empty address for none.
    void lookUpAsked(const QString &address, tarnovel::ModbusSettings settings);
    // 监视 began or ended.
    void watchingChanged(bool watching);
    // A round's value of an address given to setLookup, or why it has none.
    void lookupRead(const tarnovel::AddressConversion &of, const QString &value, const QString &time);
    void closed();
};

// Makes the 点表 windows, for as long as the program runs.
class TableMaker {
  public:
    virtual ~TableMaker() = default;
    virtual TableWindow *make(std::unique_ptr<QSettings> settings, MessageService &messages) = 0;
};

// A maker, or why there is none (the module would not load).
struct TableMakerLoad {
    std::unique_ptr<TableMaker> maker;
    QString error;
};

// Asked once, when the first table opens.
using TableMakerSource = std::function<TableMakerLoad()>;

// The maker linked into the program itself, where the table windows are
// linked in (Microsoft Windows, the tests and the tools).
TableMakerLoad linkedTableMaker();

} // namespace tarnovel
