// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/help_window.h"

#include "windows/conversion/designed_area.h"
#include "windows/conversion/designed_label.h"

namespace tarnovel {

namespace {

constexpr double kLinePoints = 10.5;
constexpr int kLineHeight = 255;

struct HelpLine {
    int index; // Label1(index)
    int left;
    int top;
    int width;
    const char *text;
};

// Items 2 to 4 exist in the design but carry no text.
constexpr HelpLine kLines[] = {
    {0, 360, 600, 4695, "1、该软件适用于西门子S7-200及Smart200PLC；"},
    {1, 360, 960, 4695, "2、V位地址计算时先根据实际将通讯起始地址设"},
    {5, 720, 1320, 4695, "置正确后输入所需的V位地址点击生成即可，"},
    {6, 720, 1680, 4695, "V位地址输入时注意只有一位小数；"},
    {7, 360, 2160, 4695, "3、V字地址也需先输入好通讯起始地址，另外需"},
    {8, 600, 2520, 4335, "注意的是，通讯起始地址设置的是偶数则VW设"},
    {9, 600, 2880, 4335, "置的值也需要是偶数，反之则需是奇数！"},
    {10, 360, 3360, 4695, "4、I位地址及Q位地址相对简单，直接输入所需要"},
    {11, 720, 3720, 4335, "计算的地址直接点生成即可；"},
    {12, 360, 4200, 4695, "5、详细的计算方法请登录Morvaline“论坛专"},
    {13, 720, 4560, 4335, "属技术分享区”查看相关帖子说明。"},
};

} // namespace

HelpWindow::HelpWindow()
    : WorkingWindow(QStringLiteral("计算说明")), m_client(new DesignedArea(5610, 8235, this)) {
    setCentralWidget(m_client);
    createLines();
}

void HelpWindow::createLines() {
    for (const auto &line : kLines) {
        createDesignedLabel(
            m_client,
            {QString::fromUtf8(line.text), {line.left, line.top, line.width, kLineHeight}, kLinePoints},
            QStringLiteral("Label1_%1").arg(line.index));
    }
}

} // namespace tarnovel
