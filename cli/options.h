// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/convert_command.h"

#include <CLI/App.hpp>

#include <cstdio>
#include <optional>
#include <string>

namespace tarnovel::cli {

// What the command line asked for, as parsed by CLI11.
struct Options {
    ConvertOptions convert;
    std::string start = "0";
    std::string family = "smart";
    std::string format = "text";
    std::string csvFile;
    std::string column;
};

void defineOptions(CLI::App &app, Options &options);

// Runs what the options ask for; gives the exit status.
int runCommand(Options &options, std::FILE *in, std::FILE *out, std::FILE *err);

// "10" or "VB10": the communication start address.
std::optional<std::uint32_t> parseStartAddress(std::string_view text);

} // namespace tarnovel::cli
