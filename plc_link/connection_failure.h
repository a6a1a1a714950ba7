// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/link_failure.h"

namespace tarnovel::plc {

// The failure that a connection's errno stands for.
LinkFailure connectionFailure(int error);

} // namespace tarnovel::plc
