#pragma once

#include "services/catables.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace shell {

// The four parts of the connection string that the editor edits. The provider
// is "SQLite" or "PostgreSQL"; for SQLite the address is the database file.
struct sql_connection_fields {
    static constexpr int provider_length = 10;
    static constexpr int login_length = 10;
    static constexpr int password_length = 32;
    static constexpr int address_length = 250;

    QString provider;
    QString login;
    QString password;
    QString address;

    // The parts of a stored string, each trimmed; an unreadable string gives empty parts.
    static sql_connection_fields from_string(const QString &sqlcs);
    // The string with these parts (each trimmed) put in, every other key of the
    // old string kept as it was; a new string gets Initial Catalog=PAKROZ. Every
    // value is quoted where needed, so no part can add a key.
    QString to_string(const QString &old_sqlcs) const;
};

// The connection editor "SQL kapcsolat beállítása": edits the record's sqlcs and
// nothing else; it neither tries nor opens the connection.
class sql_connection : public QDialog {
    Q_OBJECT
public:
    sql_connection(services::catables &ca, bool lNenyiss, QWidget *parent = nullptr);
    ~sql_connection() override;

    QComboBox *provider_box() const { return provider_; }
    QLineEdit *login_box() const { return login_; }
    QLineEdit *password_box() const { return password_; }
    QLineEdit *address_box() const { return address_; }
    QPushButton *save_button() const { return save_; }
    QToolButton *presets_button() const { return presets_; }
    QPushButton *preset_button(int i) const { return preset_[i]; }

private:
    void save();

    ui::toolbar_off toolbar_off_;   // the toolbar cannot open a second screen meanwhile
    services::catables &ca_;
    bool lNenyiss_;
    QString loaded_;
    QComboBox *provider_ = nullptr;
    QLineEdit *login_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLineEdit *address_ = nullptr;
    QPushButton *save_ = nullptr;
    QToolButton *presets_ = nullptr;
    QPushButton *preset_[3] = {};
};

// Opens the editor modally. lNenyiss: the caller holds the settings record open
// (the editor neither opens nor closes it). lEllenorzesNelkul: no access check;
// without it the editor does not open below level 3.
void open_sql_connection(services::catables &ca, bool lNenyiss, bool lEllenorzesNelkul, QWidget *parent = nullptr);

} // namespace shell
