// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/table_wording.h"

#include "windows/table/link_wording.h"

#include <QDir>
#include <QStringList>

#include <cstring>

namespace tarnovel::words {

namespace {

constexpr std::size_t kNamedRows = 10;

QString workbookFailureText(const CellsRead &read, const QString &name) {
    switch (read.workbookFault) {
    case tag_table::XlsxFault::NotZip:
        return QStringLiteral("%1 不是有效的 Excel 工作簿：文件不是完整的 zip 压缩包").arg(name);
    case tag_table::XlsxFault::NoWorkbook:
        return QStringLiteral("%1 缺少工作簿的组成部分，不是 Excel 工作簿（.xlsx）").arg(name);
    case tag_table::XlsxFault::NoSheet:
        return QStringLiteral("%1 中没有可读的工作表").arg(name);
    case tag_table::XlsxFault::UnknownSheet:
        return QStringLiteral("%1 中没有名为“%2”的工作表").arg(name, QString::fromStdString(read.sheet));
    case tag_table::XlsxFault::Bomb:
        return QStringLiteral("%1 解压后过大，已拒绝读取（可能是恶意构造的压缩包）").arg(name);
    case tag_table::XlsxFault::CellTooLong:
        return QStringLiteral("%1 第 %2 行有单元格超过 32767 个字符（Excel 的上限）")
            .arg(name)
            .arg(read.workbookRow);
    default:
        break;
    }
    return QStringLiteral("%1 已损坏：第 %2 行附近的内容无法读取").arg(name).arg(read.workbookRow);
}

} // namespace

QString shownName(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QString loadFailureText(const CellsRead &read, const QString &path) {
    const QString name = shownName(path);
    switch (read.failure) {
    case CellsFailure::NotFound:
        return QStringLiteral("找不到文件 %1").arg(name);
    case CellsFailure::Directory:
        return QStringLiteral("%1 是文件夹，不是点表文件").arg(name);
    case CellsFailure::Unreadable:
        return QStringLiteral("无法读取 %1：没有读取权限，或文件已被移走").arg(name);
    case CellsFailure::TooLarge:
        return QStringLiteral("%1 太大：单元格合计超过 4 GiB").arg(name);
    case CellsFailure::Cancelled:
        return QStringLiteral("已取消打开 %1").arg(name);
    case CellsFailure::NoHeader:
        return QStringLiteral("%1 是空的：没有表头行").arg(name);
    case CellsFailure::NotText:
        switch (read.textFault) {
        case tag_table::TableFault::Zip:
            return QStringLiteral("%1 是 zip 压缩文件（例如 Excel 工作簿 .xlsx），不是 CSV 文本：请在 Excel "
                                  "中另存为“CSV UTF-8”")
                .arg(name);
        case tag_table::TableFault::Utf16:
            return QStringLiteral("%1 是 UTF-16 文本（Excel 的“Unicode 文本”）：请另存为“CSV UTF-8”")
                .arg(name);
        case tag_table::TableFault::OldWorkbook:
            return QStringLiteral("%1 是旧版 Excel 工作簿（.xls），无法读取：请在 Excel 中另存为“Excel "
                                  "工作簿 (*.xlsx)”")
                .arg(name);
        default:
            break;
        }
        // Named as a workbook, so the user expects one.
        if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
            return QStringLiteral("%1 不是有效的 Excel 工作簿：文件不是 zip 压缩包").arg(name);
        }
        switch (read.textFault) {
        case tag_table::TableFault::Image:
            return QStringLiteral("%1 不是文本文件：它是图片（PNG、JPEG 或 GIF），不是点表").arg(name);
        case tag_table::TableFault::Program:
            return QStringLiteral("%1 不是文本文件：它是程序，不是点表").arg(name);
        case tag_table::TableFault::Pdf:
            return QStringLiteral("%1 不是文本文件：它是 PDF 文档，不是点表；请把点表导出为 CSV 或 .xlsx")
                .arg(name);
        default:
            return QStringLiteral("%1 不是文本文件：含有 NUL 或控制字节，不是点表").arg(name);
        }
    case CellsFailure::Workbook:
        return workbookFailureText(read, name);
    case CellsFailure::None:
        break;
    }
    return {};
}

QString saveFailureText(const SaveOutcome &outcome, const QString &source, const QString &target) {
    const QString system =
        outcome.error != 0 ? QString::fromLocal8Bit(std::strerror(outcome.error)) : outcome.detail;
    switch (outcome.failure) {
    case SaveFailure::SourceGone:
        return QStringLiteral("原点表 %1 已不存在，无法另存。").arg(shownName(source));
    case SaveFailure::SourceChanged:
        return QStringLiteral("原点表 %1 在打开后已被修改：请重新打开后再保存。").arg(shownName(source));
    case SaveFailure::SourceUnreadable:
        return QStringLiteral("无法再次读取原点表 %1（%2）。").arg(shownName(source), system);
    case SaveFailure::NotAFile:
        return QStringLiteral("%1 不是普通文件（是文件夹或设备），不能保存到这里。原有文件未改动。")
            .arg(shownName(target));
    case SaveFailure::CannotCreate:
        return QStringLiteral("无法在此位置保存 %1（%2）：该文件夹可能只读。原有文件未改动。")
            .arg(shownName(target), system);
    case SaveFailure::WriteFailed:
        return QStringLiteral("写入 %1 失败（%2），磁盘可能已满。原有文件未改动。")
            .arg(shownName(target), system);
    case SaveFailure::CommitFailed:
        return QStringLiteral("无法替换 %1（%2）。原有文件未改动。").arg(shownName(target), system);
    case SaveFailure::CellUnfit:
        return QStringLiteral(
                   "原点表第 %1 行有单元格无法写入工作簿（不是有效文本，或超过 4096 字节）。%2 未改动。")
            .arg(outcome.line)
            .arg(shownName(target));
    case SaveFailure::NotKeptWhole:
        return QStringLiteral("工作簿 %1 在打开后已被修改，无法再保持完整：请重新打开后再保存。%2 未改动。")
            .arg(shownName(source), shownName(target));
    case SaveFailure::Cancelled:
    case SaveFailure::None:
        break;
    }
    return {};
}

QString keptFaultText(tag_table::KeptFault fault) {
    switch (fault) {
    case tag_table::KeptFault::Encrypted:
        return QStringLiteral("它已加密");
    case tag_table::KeptFault::Macros:
        return QStringLiteral("它含有宏，.xlsx 工作簿不能保存宏");
    case tag_table::KeptFault::Strict:
        return QStringLiteral("它是“Strict Open XML”格式");
    case tag_table::KeptFault::NotUtf8:
        return QStringLiteral("它的工作表以 UTF-16 写成");
    case tag_table::KeptFault::BeyondColumns:
        return QStringLiteral("结果列会超出 Excel 的最后一列 XFD");
    default:
        return QStringLiteral("无法读取它的组成部分");
    }
}

QString namedLines(const TableCells &cells, const std::vector<std::size_t> &rows) {
    QStringList lines;
    for (std::size_t i = 0; i < rows.size() && i < kNamedRows; ++i) {
        lines << QString::number(cells.line(rows[i]));
    }
    QString text = lines.join(QStringLiteral("、"));
    if (rows.size() > kNamedRows) {
        text += QStringLiteral(" 等 %1 行").arg(rows.size());
    }
    return text;
}

QString closeWhileSavingQuestion(const QString &target) {
    return QStringLiteral("正在保存 %1。关闭窗口将取消保存，目标文件保持原样。\n仍要关闭吗？")
        .arg(shownName(target));
}

QString sourceGoneQuestion(const QString &source, const QString &target) {
    return QStringLiteral("原工作簿 %1 已不存在，无法保持完整。\n要改为保存只含本工作表"
                          "和结果的新工作簿 %2 吗？")
        .arg(shownName(source), shownName(target));
}

QString notKeptInPlaceText(const QString &target, tag_table::KeptFault fault) {
    return QStringLiteral("无法在工作簿 %1 中加入结果：%2。原文件未改动。\n请另选文件名，"
                          "保存为只含本工作表的新工作簿。")
        .arg(shownName(target), keptFaultText(fault));
}

QString notKeptQuestion(const QString &source, tag_table::KeptFault fault, const QString &target) {
    return QStringLiteral("工作簿 %1 无法保持完整：%2。\n要改为保存只含本工作表"
                          "和结果的新工作簿 %3 吗？")
        .arg(shownName(source), keptFaultText(fault), shownName(target));
}

QString keepInPlaceQuestion(const QString &target, const QString &sheet, std::size_t columns) {
    return QStringLiteral("要保存到原工作簿 %1 吗？\n将在 %2 工作表右侧加入 %3 "
                          "列结果，其他工作表和格式不变。")
        .arg(shownName(target), sheet)
        .arg(columns);
}

QString overwriteQuestion(const QString &target) {
    return QStringLiteral("要用转换结果覆盖原点表 %1 吗？原来的内容将被替换。").arg(shownName(target));
}

QString excelChangesQuestion(const TableCells &cells, const std::vector<std::size_t> &rows) {
    return QStringLiteral("用 Excel 打开这个 CSV 文件时，第 %1 行的 Modbus 地址会被 Excel "
                          "改写（例如 00014 变成 14，40051.10 变成 40051.1）。\n仍要保存为 "
                          "CSV 吗？")
        .arg(namedLines(cells, rows));
}

QString savedNote(const QString &target) {
    return QStringLiteral("；已保存到 %1").arg(shownName(target));
}

QString garbledCsvNote(const QString &choice) {
    return QStringLiteral("此 CSV 文件没有 BOM，含有中文等非 ASCII 字符；在中文 "
                          "Windows 的 Excel 中直接打开会显示乱码。要在 Excel "
                          "中打开，请选择 “%1”。")
        .arg(choice);
}

QString saveCancelledNote(const QString &target) {
    return QStringLiteral("；已取消保存，%1 未改动").arg(shownName(target));
}

QString roundText(const LiveRound &round, bool linked, std::size_t rounds, const plc::LinkSettings &link) {
    QString state = QStringLiteral("已连接");
    if (round.lost) {
        state = (linked ? QStringLiteral("连接中断：") : QStringLiteral("未连接：")) +
                linkFailure(*round.lost, round.lostTable, link);
    }
    return QStringLiteral("%1；每轮请求 %2；上轮 %3 ms；轮数 %4；失败 %5 行")
        .arg(state)
        .arg(round.requests)
        .arg(round.took.count())
        .arg(rounds)
        .arg(round.failed);
}

QString logStopNote(live::LogError error) {
    QString why = QStringLiteral("无法写入");
    switch (error) {
    case live::LogError::CannotOpen:
        why = QStringLiteral("无法打开文件");
        break;
    case live::LogError::DiskFull:
        why = QStringLiteral("磁盘已满");
        break;
    case live::LogError::None:
    case live::LogError::WriteFailed:
        break;
    }
    return QStringLiteral("记录已停止：") + why;
}

} // namespace tarnovel::words
