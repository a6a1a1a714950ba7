#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page of tarnovel-cli is written by hand; this keeps it honest:
# it renders without a warning, and it names every option that --help,
# read --help and serve --help list.
# Usage: check-cli-manual.sh TARNOVEL-CLI PAGE.1
set -eu
cli="$1"
page="$2"
warnings="$(groff -man -Tutf8 -ww -z "$page" 2>&1)"
if [ -n "$warnings" ]; then
    echo "the manual page renders with warnings: $warnings" >&2
    exit 1
fi
text="$(sed -e 's/\\-/-/g' "$page")"
missing=""
for option in $( { "$cli" --help; "$cli" read --help; "$cli" serve --help; } | grep -o -- '^  --[a-z-]*' | sort -u); do
    case "$text" in
    *"$option"*) ;;
    *) missing="$missing $option" ;;
    esac
done
if [ -n "$missing" ]; then
    echo "the manual page does not name:$missing" >&2
    exit 1
fi
