// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tag_table/row_cells.h"

namespace tarnovel {

// The windows' Chinese words for a row's failure or warnings, in the 提示 cell.
class ChineseWording final : public tag_table::ResultWording {
  public:
    std::string failure(Failure failure, std::string_view input,
                        const ModbusSettings &settings) const override;
    void appendWarnings(std::string &out, const AddressConversion &conversion,
                        const ModbusSettings &settings) const override;
    std::string rowFault(tag_table::RowFault fault, std::size_t quoteLine, std::string_view type,
                         std::string_view column) const override;
    std::string rowNote(tag_table::RowNote note, std::string_view detail) const override;
};

} // namespace tarnovel
