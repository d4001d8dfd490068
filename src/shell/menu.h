#pragma once

#include "services/catables.h"

#include <QKeySequence>
#include <QString>

class QWidget;

namespace shell {

// The shell's own commands (the error list `hibak`), and every command of the
// built-in menu as a planned one, so that a bar of a screen not built yet is
// offered and answers with the error box. Sets the registry's context.
void register_shell_commands(services::catables &ca, QWidget *parent);

// A stored key label ("ALT+F", "CTRL+N", "F3", "PGDN") as a key sequence; empty
// when the label is not a key.
QKeySequence key_of_label(const QString &label);
// A stored prompt for the menu: "\<" marks the access key, "&" stays a letter.
QString menu_prompt(const QString &stored);
// The numeric value of a bar number's text: the number it begins with, else 0.
long long bar_number(const QString &menubar);

} // namespace shell
