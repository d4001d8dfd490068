#pragma once

#include "core/data_session.h"

#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

namespace services {

// A settings file that cannot be read or written as its schema describes.
class settings_error : public std::runtime_error {
public:
    explicit settings_error(const QString &m) : std::runtime_error(m.toStdString()), message_(m) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The workstation's one-record settings file: pakro.xml (one row element whose
// attributes are the fields) with its schema pakro.xsd, which decides the fields
// and their types. Loaded into the cursor "ini"; every close writes both files
// back. The password inside the connection string `sqlcs` is sealed on disk
// under the installation key and plain only in the cursor; what the record read
// and could not open stays sealed, whatever a password looks like.
class settings_record {
public:
    static constexpr const char *alias = "ini";
    static constexpr const char *xml_name = "pakro.xml";
    static constexpr const char *xsd_name = "pakro.xsd";

    settings_record(core::DataSession &session, QString folder);

    bool opened() const { return opened_; }
    // Reads the files when the record is not loaded; nothing otherwise. The first
    // open of the run first removes what a killed writer left (remove_leftovers).
    // A stored connection string that does not parse is left out (secret_problem
    // tells it): no connection can use it and its password cannot be sealed.
    // Throws settings_error when a file is missing or unreadable.
    void open();
    // Writes the cursor and its schema, each through a temporary file and a rename,
    // so that a crash leaves the old or the new file whole. A connection string
    // that does not parse is refused (settings_error, nothing written): its
    // password could not be sealed.
    void save();
    // save(), then closes the cursor; only when loaded and the cursor is open.
    void close();

    core::Cursor *cursor() const;
    int field_count() const;
    const QString &folder() const { return folder_; }
    void set_folder(const QString &folder) { folder_ = folder; }

    // Called when a sealed password cannot be opened or a stored connection string
    // is left out (Hungarian message).
    std::function<void(const QString &)> secret_problem;

    // Removes the temporary files ("pakro.xml." or "pakro.xsd." and six letters or
    // digits) that a writer killed before its rename left in the folder.
    static void remove_leftovers(const QString &folder);

private:
    core::DataSession &session_;
    QString folder_;
    bool opened_ = false;
    bool swept_ = false;
    // Per row of the cursor: the sealed password that the last open could not
    // open, written back as it was read while the row still holds it.
    std::vector<QString> kept_sealed_;
    QString root_name_ = QStringLiteral("VFPData");
};

// The schema of the record: fields and types as pakro.xsd declares them.
core::Schema read_settings_schema(const QString &xsd_path);
QByteArray settings_schema_text(const core::Schema &schema);

} // namespace services
