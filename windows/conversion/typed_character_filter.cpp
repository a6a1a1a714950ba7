// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/typed_character_filter.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include <algorithm>
#include <iterator>

namespace tarnovel {

namespace {
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
} // namespace

int typedCharacterCode(const QKeyEvent &event) {
    const int key = event.key();
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            return key - Qt::Key_A + 1;
        }
        if (key == Qt::Key_Backspace) {
            return 127;
        }
    }
    switch (key) {
    case Qt::Key_Backspace:
        return kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return kTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    case Qt::Key_Escape:
        return kEscape;
    default:
        break;
    }
    const QString text = event.text();
    if (text.isEmpty()) {
        return -1;
    }
    return text.at(0).isPrint() || text.at(0).unicode() < 32 ? static_cast<int>(text.at(0).unicode()) : -1;
}

bool acceptsCharacter(int code, FieldKind kind, const QString &fieldText) {
    if (code >= '0' && code <= '9') {
        return true;
    }
    if (code == '.') {
        return kind == FieldKind::BitAddress;
    }
    if (code == kBackspace) {
        return !fieldText.contains(QLatin1Char(','));
    }
    return false;
}

TypedCharacterFilter::TypedCharacterFilter(QLineEdit *field, FieldKind kind)
    : QObject(field), m_field(field), m_kind(kind) {
    // An input method would insert text without a key press to filter.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->installEventFilter(this);
}

bool isEditingShortcut(const QKeyEvent &event) {
    // The field's own clipboard and undo keys: they type nothing, and a
    // paste takes the same path as the context menu's.
    static constexpr QKeySequence::StandardKey kPassed[] = {
        QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
        QKeySequence::Paste,     QKeySequence::Undo, QKeySequence::Redo,
    };
    return std::any_of(std::begin(kPassed), std::end(kPassed),
                       [&event](QKeySequence::StandardKey key) { return event.matches(key); });
}

bool TypedCharacterFilter::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_field || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto &key = static_cast<const QKeyEvent &>(*event);
    if (isEditingShortcut(key)) {
        return false;
    }
    const int code = typedCharacterCode(key);
    // Tab moves the focus, as it does between any controls.
    const bool passes = code < 0 || code == kTab || acceptsCharacter(code, m_kind, m_field->text());
    return !passes;
}

} // namespace tarnovel
