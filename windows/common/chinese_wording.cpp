// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/chinese_wording.h"

#include "conversion/number_text.h"
#include "tag_table/printable.h"
#include "tag_table/text_encoding.h"
#include "windows/common/location_words.h"

#include <QStringList>

namespace tarnovel {

std::string ChineseWording::failure(Failure failure, std::string_view input,
                                    const ModbusSettings &settings) const {
    return words::failureReason(failure, tag_table::printable(input), settings).toStdString();
}

void ChineseWording::appendWarnings(std::string &out, const AddressConversion &conversion,
                                    const ModbusSettings &settings) const {
    out += words::warnings(conversion.location.warnings, settings).join(QStringLiteral("；")).toStdString();
}

std::string ChineseWording::rowFault(tag_table::RowFault fault, std::size_t quoteLine, std::string_view type,
                                     std::string_view column) const {
    using tag_table::RowFault;
    QString text;
    switch (fault) {
    case RowFault::UnclosedQuote:
        text = QStringLiteral("第 %1 行开始的引号没有闭合").arg(quoteLine);
        break;
    case RowFault::NoCell:
        text = QStringLiteral("此行没有“%1”列的单元格")
                   .arg(QString::fromStdString(tag_table::printable(column)));
        break;
    case RowFault::UnknownType:
        text = QStringLiteral("未知的数据类型“%1”：可用 BOOL、BYTE、WORD、INT、DWORD、DINT、REAL")
                   .arg(QString::fromStdString(tag_table::printable(trimBlanks(type).substr(0, 40))));
        break;
    case RowFault::TooLong:
        text = QStringLiteral("单元格太长：地址不能超过 %1 字节").arg(tag_table::kLongestAddress);
        break;
    case RowFault::None:
        break;
    }
    return text.toStdString();
}

std::string ChineseWording::rowNote(tag_table::RowNote note, std::string_view detail) const {
    switch (note) {
    case tag_table::RowNote::ForeignText:
        return QStringLiteral("此行不是文件开头那样的 %1 文本：请检查文件的编码")
            .arg(QString::fromStdString(tag_table::encodingName(detail)))
            .toStdString();
    case tag_table::RowNote::ExcelNumber: {
        const QString number = QString::fromStdString(std::string(detail));
        const QString bit = number.right(1);
        return QStringLiteral("Excel 会把输入的数字 %1 存为 %2：若是第 %3 位，请以文本输入 '%1；若是第 %4 "
                              "位，请输入 '%5")
            .arg(number + QStringLiteral("0"), number, bit + QStringLiteral("0"), bit,
                 number.left(number.size() - 1) + QStringLiteral("0") + bit)
            .toStdString();
    }
    case tag_table::RowNote::NoCachedValue:
        return QStringLiteral("公式没有缓存值：请在 Excel 中重新计算后保存").toStdString();
    }
    return {};
}

} // namespace tarnovel
