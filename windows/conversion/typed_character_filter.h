// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class QLineEdit;

namespace tarnovel {

enum class FieldKind {
    BitAddress, // digits and full stops
    WholeNumber // digits only: the V word and start address fields
};

// The character code a key press would type, or -1 when it types nothing
// (Delete, arrows, Home, a lone Shift). Control-key chords give their control
// code, as Ctrl+V gives 22.
int typedCharacterCode(const QKeyEvent &event);

// Whether a typed character code may reach the field.
bool acceptsCharacter(int code, FieldKind kind, const QString &fieldText);

// Whether the key is one of the field's own editing shortcuts (select all,
// copy, cut, paste, undo, redo), which the filter lets through.
bool isEditingShortcut(const QKeyEvent &event);

// Discards every typed character the field does not accept, before the field
// sees it. Keys that type nothing and the editing shortcuts pass untouched.
class TypedCharacterFilter final : public QObject {
    Q_OBJECT
  public:
    TypedCharacterFilter(QLineEdit *field, FieldKind kind);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QLineEdit *m_field;
    FieldKind m_kind;
};

} // namespace tarnovel
