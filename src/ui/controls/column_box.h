#pragma once

#include <QLineEdit>
#include <QValidator>

namespace ui {

// The shared rule of every input box whose text is stored in a column: the box
// takes no more characters than the column's width, read from the table
// definitions, and a NUL typed or pasted into it is dropped. The box names its
// column in the property `column_property` ("claim.contact_name"), so that a
// check finds every bound box of a screen. An unknown table or column, or one
// that is no text column, is a mistake of the screen: std::logic_error.
void limit_to_column(QLineEdit *box, const char *table, const char *column);
// A new box under that rule, named `object_name`.
QLineEdit *column_box(const char *object_name, const char *table, const char *column, QWidget *parent = nullptr);

// A box whose text is stored nowhere (a search over loaded rows, a file name):
// no more than `max_length` characters, and no NUL.
void limit_free_text(QLineEdit *box, int max_length);
// What a search over a list's loaded rows takes: no text cell a list shows is
// searched usefully by more.
inline constexpr int search_text_limit = 254;

// The characters a box under the column rule shows at least (fewer where
// its column holds fewer).
inline constexpr int shown_at_least = 8;

inline constexpr const char *column_property = "pakro_column";

// Drops every NUL of the input, then asks the box's earlier validator, if any.
class nul_free_validator : public QValidator {
    Q_OBJECT
public:
    explicit nul_free_validator(const QValidator *inner, QObject *parent) : QValidator(parent), inner_(inner) {}
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    const QValidator *inner_;
};

} // namespace ui
