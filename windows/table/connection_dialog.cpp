// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/connection_dialog.h"

#include "plc_link/cancel_token.h"
#include "plc_link/modbus_link.h"
#include "windows/common/stored_settings.h"
#include "windows/table/link_wording.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace tarnovel {

// Shared by the test's thread and the dialog: the dialog reads `outcome`
// only once the thread has finished.
struct ConnectionDialog::TestRun {
    plc::LinkSettings link;
    plc::CancelToken cancel;
    plc::LinkResult<std::uint16_t> outcome = plc::LinkFailure{};
};

namespace {

constexpr int kTcpPage = 0;
constexpr int kRtuPage = 1;

// Protocol address 0 of the holding registers: the word at the start
// address, which every configured slave serves.
plc::LinkResult<std::uint16_t> readFirstRegister(const plc::LinkSettings &link,
                                                 const plc::CancelToken &cancel) {
    auto opened = plc::ModbusLink::open(link, &cancel);
    if (const auto *failure = std::get_if<plc::LinkFailure>(&opened)) {
        return *failure;
    }
    auto read =
        std::get<std::unique_ptr<plc::ModbusLink>>(opened)->readRegisters(ModbusTable::HoldingRegister, 0, 1);
    if (const auto *failure = std::get_if<plc::LinkFailure>(&read)) {
        return *failure;
    }
    return std::get<std::vector<std::uint16_t>>(read).front();
}

QComboBox *choiceBox(QWidget *parent, const QString &name) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

QString missingField(int page) {
    return page == kTcpPage ? QStringLiteral("请填写 PLC 的主机名或 IP 地址")
                            : QStringLiteral("请选择或填写串口");
}

void choose(QComboBox *box, const QVariant &value) {
    if (const int index = box->findData(value); index >= 0) {
        box->setCurrentIndex(index);
    }
}

} // namespace

ConnectionDialog::ConnectionDialog(QSettings &settings, const SerialPortLister &serialPorts, QWidget *parent)
    : QDialog(parent), m_settings(settings) {
    setObjectName(QStringLiteral("连接设置"));
    setWindowTitle(QStringLiteral("连接设置"));

    m_kind = choiceBox(this, QStringLiteral("connectionKind"));
    m_kind->addItem(QStringLiteral("Modbus TCP（以太网）"));
    m_kind->addItem(QStringLiteral("Modbus RTU（串口）"));
    m_pages = new QStackedWidget(this);
    connect(m_kind, &QComboBox::currentIndexChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto *tcpPage = new QWidget(m_pages);
    auto *tcpForm = new QFormLayout(tcpPage);
    m_host = new QLineEdit(tcpPage);
    m_host->setObjectName(QStringLiteral("connectionHost"));
    m_host->setPlaceholderText(QStringLiteral("如 192.168.2.1"));
    m_port = new QSpinBox(tcpPage);
    m_port->setObjectName(QStringLiteral("connectionPort"));
    m_port->setRange(1, 65535);
    tcpForm->addRow(QStringLiteral("主机"), m_host);
    tcpForm->addRow(QStringLiteral("端口"), m_port);
    m_pages->addWidget(tcpPage);

    auto *rtuPage = new QWidget(m_pages);
    auto *rtuForm = new QFormLayout(rtuPage);
    m_device = choiceBox(rtuPage, QStringLiteral("connectionDevice"));
    m_device->setEditable(true); // a port the lister does not see can still be typed
    m_device->addItems(serialPorts ? serialPorts() : QStringList());
    m_baud = choiceBox(rtuPage, QStringLiteral("connectionBaud"));
    for (const int baud : plc::kBaudRates) {
        m_baud->addItem(QString::number(baud), baud);
    }
    m_parity = choiceBox(rtuPage, QStringLiteral("connectionParity"));
    m_parity->addItem(QStringLiteral("无"), QStringLiteral("N"));
    m_parity->addItem(QStringLiteral("奇"), QStringLiteral("O"));
    m_parity->addItem(QStringLiteral("偶"), QStringLiteral("E"));
    m_dataBits = choiceBox(rtuPage, QStringLiteral("connectionDataBits"));
    m_dataBits->addItem(QStringLiteral("7"), 7);
    m_dataBits->addItem(QStringLiteral("8"), 8);
    m_stopBits = choiceBox(rtuPage, QStringLiteral("connectionStopBits"));
    m_stopBits->addItem(QStringLiteral("1"), 1);
    m_stopBits->addItem(QStringLiteral("2"), 2);
    rtuForm->addRow(QStringLiteral("串口"), m_device);
    rtuForm->addRow(QStringLiteral("波特率"), m_baud);
    rtuForm->addRow(QStringLiteral("校验位"), m_parity);
    rtuForm->addRow(QStringLiteral("数据位"), m_dataBits);
    rtuForm->addRow(QStringLiteral("停止位"), m_stopBits);
    m_pages->addWidget(rtuPage);

    auto *common = new QFormLayout;
    common->addRow(QStringLiteral("连接方式"), m_kind);
    m_unit = new QSpinBox(this);
    m_unit->setObjectName(QStringLiteral("connectionUnit"));
    m_unit->setRange(0, plc::kHighestUnit);
    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("connectionTimeout"));
    m_timeout->setRange(1, plc::kLongestTimeoutMs);
    m_timeout->setSingleStep(100);
    auto *both = new QFormLayout;
    both->addRow(QStringLiteral("站号"), m_unit);
    both->addRow(QStringLiteral("超时（毫秒）"), m_timeout);

    m_test = new QPushButton(QStringLiteral("测试连接"), this);
    m_test->setObjectName(QStringLiteral("connectionTest"));
    connect(m_test, &QPushButton::clicked, this, &ConnectionDialog::testConnection);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("connectionResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectionDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(common);
    layout->addWidget(m_pages);
    layout->addLayout(both);
    layout->addWidget(m_test, 0, Qt::AlignLeft);
    layout->addWidget(m_result);
    layout->addStretch();
    layout->addWidget(buttons);

    // Both pages as last kept, then the target last chosen.
    setLinkSettings({stored::tcpTarget(settings)});
    setLinkSettings({stored::rtuTarget(settings)});
    setLinkSettings(stored::link(settings));

    // A result is of the settings it was tested with: a change makes it stale.
    const auto changed = [this] { settingChanged(); };
    connect(m_kind, &QComboBox::currentIndexChanged, this, changed);
    connect(m_host, &QLineEdit::textChanged, this, changed);
    connect(m_device, &QComboBox::currentTextChanged, this, changed);
    for (QSpinBox *box : {m_port, m_unit, m_timeout}) {
        connect(box, &QSpinBox::valueChanged, this, changed);
    }
    for (QComboBox *box : {m_baud, m_parity, m_dataBits, m_stopBits}) {
        connect(box, &QComboBox::currentIndexChanged, this, changed);
    }
}

void ConnectionDialog::settingChanged() {
    m_result->clear();
    m_staleTest = testing();
}

ConnectionDialog::~ConnectionDialog() = default;

std::optional<plc::LinkSettings> ConnectionDialog::linkSettings() const {
    plc::LinkSettings link;
    link.unit = m_unit->value();
    link.timeout = std::chrono::milliseconds(m_timeout->value());
    if (m_kind->currentIndex() == kTcpPage) {
        const QString host = m_host->text().trimmed();
        if (host.isEmpty()) {
            return std::nullopt;
        }
        link.target = plc::TcpTarget{host.toStdString(), std::to_string(m_port->value())};
    } else {
        const QString device = m_device->currentText().trimmed();
        if (device.isEmpty()) {
            return std::nullopt;
        }
        link.target = plc::RtuTarget{device.toStdString(), m_baud->currentData().toInt(),
                                     m_parity->currentData().toString().at(0).toLatin1(),
                                     m_dataBits->currentData().toInt(), m_stopBits->currentData().toInt()};
    }
    return link;
}

void ConnectionDialog::setLinkSettings(const plc::LinkSettings &link) {
    if (const auto *tcp = std::get_if<plc::TcpTarget>(&link.target)) {
        m_kind->setCurrentIndex(kTcpPage);
        m_host->setText(QString::fromStdString(tcp->host));
        m_port->setValue(QString::fromStdString(tcp->port).toInt());
    } else {
        const auto &rtu = std::get<plc::RtuTarget>(link.target);
        m_kind->setCurrentIndex(kRtuPage);
        if (!rtu.device.empty()) { // else the first port found
            m_device->setCurrentText(QString::fromStdString(rtu.device));
        }
        choose(m_baud, rtu.baud);
        choose(m_parity, QString(QChar::fromLatin1(rtu.parity)));
        choose(m_dataBits, rtu.dataBits);
        choose(m_stopBits, rtu.stopBits);
    }
    m_unit->setValue(link.unit);
    m_timeout->setValue(static_cast<int>(link.timeout.count()));
}

QString ConnectionDialog::message() const {
    return m_result->text();
}

void ConnectionDialog::testConnection() {
    if (testing()) {
        return;
    }
    const auto link = linkSettings();
    if (!link) {
        m_result->setText(missingField(m_kind->currentIndex()));
        return;
    }
    m_run = std::make_shared<TestRun>();
    m_run->link = *link;
    m_result->setText(QStringLiteral("正在测试连接…"));
    m_test->setEnabled(false);
    m_testJob.start(
        [run = m_run](WorkControl &) { run->outcome = readFirstRegister(run->link, run->cancel); },
        [this] { testFinished(); }, [run = m_run] { run->cancel.cancel(); });
}

void ConnectionDialog::testFinished() {
    m_test->setEnabled(true);
    if (std::exchange(m_staleTest, false)) {
        m_result->clear(); // the settings tested are no longer the ones shown
    } else if (const auto *value = std::get_if<std::uint16_t>(&m_run->outcome)) {
        m_result->setText(QStringLiteral("连接成功：保持寄存器 40001（协议地址 0）的值为 %1（16#%2）")
                              .arg(*value)
                              .arg(QStringLiteral("%1").arg(*value, 4, 16, QLatin1Char('0')).toUpper()));
    } else {
        m_result->setText(QStringLiteral("连接失败：") +
                          words::linkFailure(std::get<plc::LinkFailure>(m_run->outcome),
                                             ModbusTable::HoldingRegister, m_run->link));
    }
    m_run.reset();
    emit testEnded();
}

void ConnectionDialog::accept() {
    const auto link = linkSettings();
    if (!link) {
        m_result->setText(missingField(m_kind->currentIndex()));
        return;
    }
    stored::setLink(m_settings, *link);
    QDialog::accept();
}

void ConnectionDialog::done(int result) {
    // A test under way ends at its next look, not at its timeout.
    m_testJob.cancel();
    QDialog::done(result);
}

} // namespace tarnovel
