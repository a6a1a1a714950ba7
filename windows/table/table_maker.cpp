// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/english_wording.h"
#include "windows/table/tag_table_window.h"
#include "windows/table_window.h"

#include <QSettings>

namespace tarnovel {
namespace {

class TagTableMaker final : public TableMaker {
  public:
    TableWindow *make(std::unique_ptr<QSettings> settings, MessageService &messages) override {
        return new TagTableWindow(std::move(settings), messages, m_saveWording);
    }

  private:
    // One wording for every window's saved files.
    tag_table::EnglishWording m_saveWording;
};

} // namespace

TableMakerLoad linkedTableMaker() {
    return {std::make_unique<TagTableMaker>(), {}};
}

} // namespace tarnovel
