// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/about_window.h"

#include "windows/common/about_links.h"
#include "windows/conversion/designed_label.h"
#include "windows/common/desktop_services.h"
#include "windows/common/song_font.h"
#include "windows/conversion/twips.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace tarnovel {

namespace {

constexpr double kTextPoints = 10.5;

// Picture1: the program's own banner, drawn rather than shipped as an image.
class Banner final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QLinearGradient fill(area.topLeft(), area.bottomRight());
        fill.setColorAt(0.0, QColor(0x1F, 0x4E, 0x79));
        fill.setColorAt(1.0, QColor(0x2E, 0x86, 0x8C));
        painter.fillRect(area, fill);

        painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
        for (int i = 0; i < 8; ++i) {
            const qreal x = area.width() * (0.08 + 0.03 * i);
            painter.drawLine(QPointF(x, area.height() * 0.25), QPointF(x, area.height() * 0.75));
        }
        // The sans face runs wider than the Song one: shrink it until the name fits.
        const QString name = QStringLiteral("Tarnovel");
        const QRectF textArea = area.adjusted(area.width() * 0.34, 0, -area.width() * 0.04, 0);
        QFont font = bannerNameFont();
        while (QFontMetricsF(font).horizontalAdvance(name) > textArea.width() && font.pointSizeF() > 8) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
        }
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, name);
    }
};

} // namespace

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

void ClickableLabel::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

AboutWindow::AboutWindow(const QUrl &homePage, const QUrl &updatePage)
    : m_homeUrl(homePage), m_updateUrl(updatePage) {
    setWindowTitle(QStringLiteral("关于软件"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(twips::size(4650, 4455));
    createBanner();
    createLabels();
    createLinks();
}

void AboutWindow::createBanner() {
    auto *banner = new Banner(this);
    banner->setObjectName(QStringLiteral("Picture1"));
    banner->setGeometry(twips::rect(1080, 120, 2655, 855));
}

void AboutWindow::createLabels() {
    const struct {
        const char *name;
        const char *text;
        TwipsRect rect;
    } labels[] = {
        {"Label1_0", "软件名：Tarnovel", {360, 1320, 3975, 255}},
        {"Label1_3", "版本号：V" TARNOVEL_VERSION, {360, 1680, 1695, 255}},
        {"Label1_1", "用  途：PLC地址与Modbus地址换算", {360, 2040, 3975, 255}},
        {"Label1_2", "适用于：S7-200及Smart200 PLC", {360, 2400, 3975, 255}},
        {"Label1_5", "联  系：见说明文件“报告问题”一节", {360, 2760, 3975, 255}},
        {"Label1_4", "网  址：", {360, 3120, 855, 255}},
        {"Label1_6", "更新下载地址：", {360, 3503, 2175, 255}},
        {"Label3", "自由软件，许可证 GPL-3.0-or-later", {360, 4080, 3975, 255}},
    };
    for (const auto &label : labels) {
        createDesignedLabel(this, {QString::fromUtf8(label.text), label.rect, kTextPoints},
                            QString::fromUtf8(label.name));
    }
}

void AboutWindow::createLinks() {
    const QString shown = linkText(m_homeUrl);
    m_homePage = new ClickableLabel(shown, this);
    m_homePage->setToolTip(m_homeUrl.toDisplayString(QUrl::PreferLocalFile));
    m_homePage->setObjectName(QStringLiteral("Label2"));
    m_homePage->setAccessibleName(QStringLiteral("网址 ") + shown);
    m_homePage->setFont(songFont(kTextPoints));
    m_homePage->setGeometry(twips::rect(1200, 3120, 3135, 375));
    m_homePage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_homePage->setCursor(Qt::PointingHandCursor);
    m_homePage->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = m_homePage->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    m_homePage->setPalette(palette);
    connect(m_homePage, &ClickableLabel::clicked, this, [this] { openLink(m_homeUrl); });

    m_update = new QPushButton(QStringLiteral("点击进入"), this);
    m_update->setObjectName(QStringLiteral("Command1"));
    m_update->setAccessibleName(QStringLiteral("更新下载地址 点击进入"));
    m_update->setFont(songFont(kTextPoints));
    m_update->setGeometry(twips::rect(1920, 3480, 1575, 300));
    m_update->setToolTip(m_updateUrl.toDisplayString());
    connect(m_update, &QPushButton::clicked, this, [this] { openLink(m_updateUrl); });
}

} // namespace tarnovel
