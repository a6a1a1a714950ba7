// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/convert_command.h"
#include "cli/read_command.h"

#include <CLI/App.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tarnovel::cli {

// The settings both the converter and `read` take.
struct CommonOptions {
    std::string start; // empty when not given: VB0, or no MB_HOLD_REG area
    std::string family = "smart";
    std::uint32_t holdOffset = 0; // HR_Start_Offset
    std::uint32_t holdWords = 0;  // 0 when not given
    std::string format;           // empty when not given: text
    std::string type;             // empty when not given: each area's own
    std::string columns;          // empty when not given: the format's own
};

// A tag table, as asked for; both the converter and `read` take one.
struct TableOptionsText {
    std::string csvFile;
    std::string column;
    std::string typeColumn;
    std::string delimiter; // ",", ";" or "tab"; empty: found in the header line
    std::string encoding;
    bool noHeader = false;
};

// The link to a PLC, or the line a simulated one serves, as typed; `read`
// and `serve` both take it.
struct LinkOptionsText {
    std::string tcp;
    std::string rtu;
    int baud = 9600;
    std::string parity = "E";
    int dataBits = 8;
    int stopBits = 1;
    int unit = 1;
    int timeoutMs = 1000;                      // taken by `read` alone
    std::vector<std::string> linkOptionsGiven; // as "--baud", in the order of plc::kLinkOptions
};

// What `read` asked for, as typed.
struct ReadOptionsText {
    CommonOptions common;
    TableOptionsText table;
    double interval = 0; // seconds; 0 when not given
    std::uint64_t repeat = 0;
    bool stats = false;
    std::string time = "iso"; // --time: iso or excel
    LinkOptionsText link;
    std::vector<std::string> addresses;
};

// What `serve` asked for, as typed.
struct ServeOptionsText {
    CommonOptions common; // only the family and its holding area
    TableOptionsText table;
    std::string tableFile; // --table
    std::string valueColumn;
    std::string sheet;
    LinkOptionsText link;
    std::uint32_t maxIq = 0;
    std::uint32_t maxAi = 0;
    std::uint32_t maxHold = 0;
    bool maxIqGiven = false;
    bool maxAiGiven = false;
    bool maxHoldGiven = false;
    std::vector<std::string> sets;
    int delayMs = 0;
    int dropEvery = 0;
    int maxConnections = 16;
    bool log = false;
};

// What the command line asked for, as parsed by CLI11.
struct Options {
    ConvertOptions convert;
    CommonOptions common;
    TableOptionsText table;
    ReadOptionsText read;
    ServeOptionsText serve;
    std::string output;               // --output: the converter's file, instead of standard output
    std::string sheet;                // --sheet: a workbook's sheet; empty for the first
    std::string headers;              // --headers: "zh" for the window's Chinese headings
    bool newWorkbook = false;         // --new-workbook: not the input workbook kept whole
    bool bom = false;                 // --bom: a UTF-8 BOM in front of CSV output
    CLI::App *readCommand = nullptr;  // parsed when `read` was given
    CLI::App *serveCommand = nullptr; // parsed when `serve` was given
};

void defineOptions(CLI::App &app, Options &options);

// Runs what the options ask for; gives the exit status.
int runCommand(Options &options, std::FILE *in, std::FILE *out, std::FILE *err);

} // namespace tarnovel::cli
