// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"
#include "cli/native_io.h"
#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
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
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "tarnovel-cli: %s\n", e.what());
        return kUsageError;
    }
    return runCommand(options, stdin, stdout, stderr);
}
