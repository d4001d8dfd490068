#pragma once

#include "core/cursor.h"
#include "imports/dpd_fields.h"
#include "services/catables.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QSettings;

namespace imports {

// Where DPD's web-label service is: the host (with a port when not 443) is an
// installation setting, the path is DPD's. A certificate file may take the
// place of the system's store (a test's own authority).
struct dpd_service {
    QString host;     // "dpd/host"
    QString ca_file;  // "dpd/ca_file"
    static constexpr const char *path = "/dpd_wow/parcel_import.php";

    static dpd_service from_settings(QSettings &installation);
    // "https://" + host + path; empty while the host is not a plain host name.
    QString address() const;
};

// The rules of the DPD form "DPD": the staged parcels (cdpd_parcel) pending or
// of the last 31 days, their upload to DPD's web-label service one parcel at a
// time (an exchange also as its reverse leg), the trace of the posts, the CSV
// file in place of the upload, and what each level may do.
class dpd_feladasok_rules {
public:
    dpd_feladasok_rules(services::catables &ca, dpd_service service);
    ~dpd_feladasok_rules();
    dpd_feladasok_rules(const dpd_feladasok_rules &) = delete;
    dpd_feladasok_rules &operator=(const dpd_feladasok_rules &) = delete;

    // Below level 2 the form does not open, and nothing is said.
    static bool access_allowed();

    // The opening: the account of the user's business line (its password stays
    // sealed), then the pending rows.
    void open();
    void close();

    core::Cursor *list() const;
    QString count_text() const;

    // "Archív adatok megtekintése": the rows handed over on the server's today
    // and the 30 days before, or the pending ones; either loads the list.
    bool archive() const { return archive_; }
    void set_archive(bool on);
    void load_list();

    // What the user may do in the current view.
    bool editable() const;         // edits and delete marks (levels 4 and up)
    bool trace_shown() const;      // "Nyomkövetés" (levels 4 and up)
    bool actions_enabled() const;  // export, upload and trace

    bool trace() const { return trace_; }
    void set_trace(bool on) { trace_ = on; }
    // "result.txt" in the working folder.
    static QString trace_file();

    const QString &username() const { return username_; }

    // A row given up with its delete mark (levels 4 and up), written at once;
    // false when nothing was deleted.
    bool delete_row(int recno);

    // "Adatok küldése web szolgáltatáson keresztül": every listed row in id order.
    void upload();
    // "Exportálás CSV-be" into the chosen folder; an empty folder is a cancel.
    void export_csv(const QString &folder);

    // The answer of the latest post: every block of its body, joined.
    const QByteArray &httpgetresult() const { return httpgetresult_; }

    // Told after the list was loaded again (the grid attaches anew).
    std::function<void()> list_loaded;

private:
    struct run;
    bool ensure_list();
    core::Value archive_start();
    bool claim(const QString &token, int recno);
    void release(const QString &token);
    // Posts one leg; the answer, or none when the post failed or raised.
    std::optional<QString> post(run &r, const platform::form_fields &fields);
    void httptrace(run &r, int type, const QByteArray &data);
    // Posts a row's legs and writes what came back; false when the write failed
    // and the run must end.
    bool upload_row(run &r, int recno);
    QByteArray masked(QByteArray data, const QString &password) const;

    services::catables &ca_;
    dpd_service service_;
    QString username_;
    QString sealed_password_;
    bool archive_ = false;
    bool trace_ = false;
    QByteArray httpgetresult_;
};

} // namespace imports
