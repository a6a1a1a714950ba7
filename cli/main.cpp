// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"
#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

int main(int argc, char **argv) {
    using namespace tarnovel::cli;
    CLI::App app;
    Options options;
    defineOptions(app, options);
    try {
        app.parse(argc, argv);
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
