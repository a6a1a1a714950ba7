// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"
#include "cli/native_io.h"
#include "cli/options.h"
#include "tag_table/printable.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    using namespace tarnovel::cli;
    useBinaryStandardStreams();
    std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<const char *> pointers;
    for (const auto &argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    CLI::App app;
    Options options;
    defineOptions(app, options);
    // Help and the version are output like any other: a failed write fails.
    const auto answered = [&app](const CLI::Error &e) {
        const int status = app.exit(e);
        std::cout.flush();
        if (!std::cout || std::fflush(stdout) != 0) {
            return ioFailure(stderr, "cannot write the output", errno != 0 ? errno : EIO);
        }
        return status;
    };
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp &e) {
        return answered(e);
    } catch (const CLI::CallForAllHelp &e) {
        return answered(e);
    } catch (const CLI::CallForVersion &e) {
        return answered(e);
    } catch (const CLI::ParseError &e) {
        printTo(stderr, "tarnovel-cli: %s\n", tarnovel::tag_table::printable(e.what()).c_str());
        return kUsageError;
    }
    return runCommand(options, stdin, stdout, stderr);
}
