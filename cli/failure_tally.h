// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/convert_command.h"
#include "cli/native_io.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace tarnovel::cli {

// Counts the failed rows and remembers where the first one came from.
class FailureTally {
  public:
    // `where` names the input, and is only asked for the first failure.
    template <typename Where> void add(bool failed, const Where &where) {
        ++m_rows;
        if (failed && m_failed++ == 0) {
            m_first = where();
        }
    }

    // The tally of a run counted elsewhere.
    FailureTally() = default;
    FailureTally(std::size_t rows, std::size_t failed, std::string first)
        : m_rows(rows), m_failed(failed), m_first(std::move(first)) {}

    int finish(std::FILE *err, std::string_view unit) const {
        if (m_failed == 0) {
            return kAllConverted;
        }
        printTo(err, "tarnovel-cli: %zu of %zu %.*s failed; the first on %s\n", m_failed, m_rows,
                static_cast<int>(unit.size()), unit.data(), m_first.c_str());
        return kSomeFailed;
    }

  private:
    std::size_t m_rows = 0;
    std::size_t m_failed = 0;
    std::string m_first;
};

} // namespace tarnovel::cli
