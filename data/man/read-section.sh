#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the help of `tarnovel-cli read` as a help2man include section, so
# that the manual page gives the subcommand's options from the program itself.
# Usage: read-section.sh TARNOVEL-CLI > read.h2m
set -eu
echo '[READING A LIVE PLC]'
echo '.nf'
"$1" read --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" -e 's/-/\\-/g'
echo '.fi'
