/*
 * Splits the stored connection string into the parts a user may edit, shows them in a modal dialog
 * and puts the edited parts back into the same string. The constructor reads sqlcs from the
 * settings record and keeps the whole text; save() merges the boxes into that kept text, so keys
 * the dialog does not show survive. The record has to be open from the constructor until save(),
 * so the dialog opens it itself and closes it in the destructor, unless the caller already holds
 * it open.
 */
#include "shell/sql_connection.h"

#include "db/connection_string.h"
#include "services/globals.h"

#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {
namespace {

const QString provider_key = QStringLiteral("Provider");
const QString login_key = QStringLiteral("Uid");
const QString password_key = QStringLiteral("Pwd");
const QString catalog_key = QStringLiteral("Initial Catalog");
const QString address_key = QStringLiteral("Data Source");

const char *const preset_fields[3] = {"sql_preset_irodai", "sql_preset_internet", "sql_preset_teszt"};
const char *const preset_captions[3] = {"Irodai", "Internet", "Teszt"};

} // namespace

sql_connection_fields sql_connection_fields::from_string(const QString &sqlcs)
{
    sql_connection_fields f;
    const auto cs = db::connection_string::parse(sqlcs.trimmed());
    if (!cs)
        return f;
    f.provider = cs->value(provider_key).trimmed();
    f.login = cs->value(login_key).trimmed();
    f.password = cs->value(password_key).trimmed();
    f.address = cs->value(address_key).trimmed();
    return f;
}

QString sql_connection_fields::to_string(const QString &old_sqlcs) const
{
    // An old string that does not parse counts as empty, so nothing of it is carried over.
    db::connection_string cs = db::connection_string::parse(old_sqlcs.trimmed()).value_or(db::connection_string());
    // With neither a provider nor an address the string counts as new and every part is set, even
    // an empty one. For an old "Provider=SQLite;Data Source=a.db" an empty login is skipped and no
    // Uid appears.
    const bool fresh = !cs.has(provider_key) && !cs.has(address_key);
    auto put = [&](const QString &key, const QString &value) {
        // A part the old string did not have and that stays empty is not added.
        if (!fresh && !cs.has(key) && value.trimmed().isEmpty())
            return;
        // A key the old string has is overwritten even by an empty value; that is how clearing a
        // box clears the stored part.
        cs.set(key, value.trimmed());
    };
    put(provider_key, provider);
    put(login_key, login);
    put(password_key, password);
    // Added whenever the key is missing, in an old string too; a catalog already there is kept.
    if (!cs.has(catalog_key))
        cs.set(catalog_key, QStringLiteral("PAKROZ"));
    put(address_key, address);
    return cs.text();
}

sql_connection::sql_connection(services::catables &ca, bool lNenyiss, QWidget *parent)
    : QDialog(parent), ca_(ca), lNenyiss_(lNenyiss)
{
    setObjectName(QStringLiteral("sql_connection"));
    setWindowTitle(QStringLiteral("SQL kapcsolat beállítása"));
    setModal(true);
    if (!lNenyiss_)
        ca_.open_ini();

    core::Cursor *ini = ca_.ini().cursor();
    // Without a cursor the text is empty and the boxes start blank.
    loaded_ = ini ? ini->get(QStringLiteral("sqlcs")).to_text() : QString();
    const sql_connection_fields f = sql_connection_fields::from_string(loaded_);

    provider_ = new QComboBox(this);
    provider_->setObjectName(QStringLiteral("provider"));
    provider_->addItems({QStringLiteral("SQLite"), QStringLiteral("PostgreSQL")});
    if (!f.provider.isEmpty()) {
        // The match ignores case, so a stored "sqlite" selects "SQLite". A provider that is not in
        // the list is appended to it, so saving with the box untouched keeps it.
        int at = provider_->findText(f.provider, Qt::MatchFixedString);
        if (at < 0) {
            provider_->addItem(f.provider);
            at = provider_->count() - 1;
        }
        provider_->setCurrentIndex(at);
    }
    address_ = new QLineEdit(f.address, this);
    address_->setObjectName(QStringLiteral("address"));
    address_->setMaxLength(sql_connection_fields::address_length);
    address_->setMinimumWidth(320);
    login_ = new QLineEdit(f.login, this);
    login_->setObjectName(QStringLiteral("login"));
    login_->setMaxLength(sql_connection_fields::login_length);
    password_ = new QLineEdit(f.password, this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setMaxLength(sql_connection_fields::password_length);
    password_->setEchoMode(QLineEdit::Password);

    auto *form = new QFormLayout;
    auto *address_row = new QHBoxLayout;
    address_row->addWidget(address_, 1);
    presets_ = new QToolButton(this);
    presets_->setObjectName(QStringLiteral("presets"));
    presets_->setArrowType(Qt::DownArrow);
    address_row->addWidget(presets_);
    form->addRow(QStringLiteral("SQL kiszolgáló IP-je, port:"), address_row);
    auto *preset_row = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        preset_[i] = new QPushButton(QString::fromUtf8(preset_captions[i]), this);
        preset_[i]->setVisible(false);
        const QString preset = ini ? ini->get(QString::fromLatin1(preset_fields[i])).to_text().trimmed() : QString();
        // An empty preset stays disabled, so a click cannot blank the address.
        preset_[i]->setEnabled(!preset.isEmpty());
        // The preset is captured by value because the click comes long after this loop has ended.
        connect(preset_[i], &QPushButton::clicked, this, [this, preset] { address_->setText(preset); });
        preset_row->addWidget(preset_[i]);
    }
    preset_row->addStretch();
    form->addRow(QString(), preset_row);
    form->addRow(QStringLiteral("SQL felhasználónév:"), login_);
    form->addRow(QStringLiteral("Jelszó:"), password_);
    form->addRow(QStringLiteral("Provider:"), provider_);
    connect(presets_, &QToolButton::clicked, this, [this] {
        // The first button stands for all three, which are shown and hidden together.
        const bool show = !preset_[0]->isVisible();
        for (auto *b : preset_)
            b->setVisible(show);
    });

    save_ = new QPushButton(QStringLiteral("Mentés"), this);
    save_->setObjectName(QStringLiteral("mentes"));
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, &sql_connection::save);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

sql_connection::~sql_connection()
{
    if (!lNenyiss_) {
        // An exception leaving a destructor would terminate the program, so a failed close is only
        // logged.
        try {
            ca_.close_ini();
        } catch (const services::settings_error &e) {
            qWarning().noquote() << e.message();
        }
    }
}

void sql_connection::save()
{
    sql_connection_fields f;
    f.provider = provider_->currentText();
    f.login = login_->text();
    f.password = password_->text();
    f.address = address_->text();
    if (core::Cursor *ini = ca_.ini().cursor())
        ini->set(QStringLiteral("sqlcs"), core::Value(f.to_string(loaded_)));
    accept();
}

void open_sql_connection(services::catables &ca, bool lNenyiss, bool lEllenorzesNelkul, QWidget *parent)
{
    // The refusal is silent and comes before the dialog exists, so the settings record is not
    // touched.
    if (!lEllenorzesNelkul && services::globals().alk_jog < 3)
        return;
    sql_connection dialog(ca, lNenyiss, parent);
    dialog.exec();
}

} // namespace shell
