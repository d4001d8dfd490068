/*
 * Loads the staged parcel rows into a cursor and hands them over in one of two ways: posted row by
 * row to the web service, or written to one CSV file and then stamped. open() comes first, since
 * it reads the user name and the sealed password that an upload needs. upload() keeps its state in
 * a run, which passes through claim(), upload_row(), post() and httptrace(); the answer collects
 * in httpgetresult_ along the way. Both hand-overs end by loading the list again, so stamped rows
 * leave the pending view.
 */
#include "imports/dpd_feladasok_rules.h"

#include "platform/codepage.h"
#include "platform/file_replacement.h"
#include "platform/installation_key.h"
#include "platform/messages.h"
#include "services/globals.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QUuid>

namespace imports {

using core::Value;

namespace {

platform::messages &msg()
{
    return platform::current_messages();
}

const QString hiba = QStringLiteral("HIBA");
// The name under which the session keeps the cursor that open_dpd_parcel() fills; list() finds it
// by this text.
const QString alias = QStringLiteral("cdpd_parcel");

// Gives 16 characters, down to the minute; both hand-overs put it in front of what they note in
// the row.
QString minute_stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy.MM.dd HH:mm"));
}

// The numbers come from the post's own events and are passed on unchanged. From 1 to 6 the odd
// ones are received and the even ones sent; a number not listed still gets a line, marked as
// unknown.
QByteArray trace_prefix(int type)
{
    switch (type) {
    case 0: return "STATUS:";
    case 1: return "<RECV HEADER: ";
    case 2: return ">SEND HEADER: ";
    case 3: return "<RECV DATA: ";
    case 4: return ">SEND DATA: ";
    case 5: return "<RECV SSL DATA: ";
    case 6: return ">SEND SSL DATA: ";
    case 7: return "END: ";
    default: return "UNKNOWN: ";
    }
}

// The part of an answer that the row keeps after the time.
constexpr int kept_answer = 234;
// The most of an answer that is kept and read: the stored text is its first 234 characters.
constexpr qsizetype answer_limit = 64 * 1024;

} // namespace

// A missing setting comes back as an empty text. An empty host makes address() empty too, and
// upload() then refuses to start.
dpd_service dpd_service::from_settings(QSettings &installation)
{
    return {installation.value(QStringLiteral("dpd/host")).toString().trimmed(),
            installation.value(QStringLiteral("dpd/ca_file")).toString().trimmed()};
}

QString dpd_service::address() const
{
    // A host and an optional port, nothing else: no scheme, path or login.
    const QUrl url(QStringLiteral("https://") + host + QString::fromLatin1(path), QUrl::StrictMode);
    // The host is judged by parsing the whole address and checking that nothing slipped into
    // another part. A host of "a/b" parses with the path "/b/dpd_wow/parcel_import.php", which
    // differs from the fixed path, so the result is empty; "a:8443" passes, as a port changes
    // neither path nor login.
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.path() != QLatin1String(path) || url.hasQuery() || url.hasFragment())
        return {};
    return url.toString();
}

// One upload run: its claim token, the open trace file and the password,
// opened for the run's posts and gone with it.
struct dpd_feladasok_rules::run {
    // One fresh token for each run: claim() marks rows with it, and release() needs nothing else
    // to give them back.
    QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString address;
    dpd_login login;
    std::unique_ptr<QFile> trace;
    // Set by post() for either leg and reset by upload_row() for each row, so a row whose two legs
    // both fail counts once in failed_rows.
    bool leg_failed = false;
    int failed_rows = 0;
    QString last_failure;
};

dpd_feladasok_rules::dpd_feladasok_rules(services::catables &ca, dpd_service service) : ca_(ca), service_(std::move(service)) {}

dpd_feladasok_rules::~dpd_feladasok_rules() = default;

bool dpd_feladasok_rules::access_allowed()
{
    return services::globals().alk_jog >= 2;
}

void dpd_feladasok_rules::open()
{
    const bool zub = services::globals().zub;
    ca_.close_global_settings();
    // A NULL zub counts as 0 here. With no matching row the user name and password keep their
    // former values; with several, the one with the lowest id is used.
    ca_.open_global_settings(db::filter("where coalesce(zub, 0) = ? order by id", {Value(zub ? 1 : 0)}));
    if (core::Cursor *s = ca_.session().find(QStringLiteral("cglobal_settings")); s && s->count() > 0) {
        s->go_top();
        username_ = s->get(QStringLiteral("dpd_username")).to_text().trimmed();
        sealed_password_ = s->get(QStringLiteral("dpd_password")).to_text();
    }
    ca_.close_global_settings();
    archive_ = false;
    trace_ = false;
    load_list();
}

void dpd_feladasok_rules::close()
{
    ca_.close_dpd_parcel();
}

// Null while the table is closed. Fetch it again after load_list(), which closes and reopens the
// table, rather than keeping the pointer.
core::Cursor *dpd_feladasok_rules::list() const
{
    return ca_.session().find(alias);
}

QString dpd_feladasok_rules::count_text() const
{
    const core::Cursor *c = list();
    return QStringLiteral("Összesen %1 rekord.").arg(c ? c->count() : 0);
}

void dpd_feladasok_rules::set_archive(bool on)
{
    archive_ = on;
    load_list();
}

void dpd_feladasok_rules::load_list()
{
    ca_.close_dpd_parcel();
    if (archive_) {
        const Value from = archive_start();
        // Without a start day the archive can't be filtered: the table stays closed and
        // list_loaded is not called. archive_start() has already shown the error if there was one.
        if (from.is_null())
            return;
        ca_.open_dpd_parcel(db::filter("where upload_date >= ? order by id", {from}));
    } else {
        ca_.open_dpd_parcel(db::filter("where upload_date is null order by id"));
    }
    if (core::Cursor *c = list())
        c->set_order(QStringLiteral("id"));
    // Set anew on each load, after the table is open. The handler captures nothing, so it does not
    // depend on this object's lifetime.
    if (adapters::table_adapter *a = ca_.podpd_parcel()) {
        // A grid edit is written when its row is left; a refusal is said.
        a->write_failed = [](const QString &, const QString &message) {
            msg().warning(hiba, QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + message);
        };
    }
    // Comes last, so that the listener finds the cursor already ordered and the adapter's handler
    // in place.
    if (list_loaded)
        list_loaded();
}

// The day is worked out by the database, not from the workstation's clock, and comes back in the
// output parameter. A database error is shown and gives a null value.
Value dpd_feladasok_rules::archive_start()
{
    std::vector<db::proc_param> p = {db::proc_param(Value(), true)};
    try {
        ca_.connection().call_procedure(QStringLiteral("dbo.dpd_parcel_archive_start"), p);
    } catch (const db::error &e) {
        msg().warning(hiba, e.message());
        return {};
    }
    return p[0].value;
}

bool dpd_feladasok_rules::editable() const
{
    return services::globals().alk_jog >= 4;
}

bool dpd_feladasok_rules::trace_shown() const
{
    return services::globals().alk_jog >= 4;
}

// The pending view is open to whoever could open the form; the archive asks for more. Level 2 gets
// true for pending rows and false in the archive.
bool dpd_feladasok_rules::actions_enabled() const
{
    return !archive_ || services::globals().alk_jog >= 4;
}

QString dpd_feladasok_rules::trace_file()
{
    return QDir(services::globals().home).filePath(QStringLiteral("result.txt"));
}

bool dpd_feladasok_rules::ensure_list()
{
    // The delivery list's staging closes the cursor when it ends, also under this form.
    if (!ca_.dpd_parcel_opened())
        load_list();
    // Still false when the reload could not open the table, for instance because the archive's
    // start day was not to be had.
    return list() != nullptr;
}

bool dpd_feladasok_rules::delete_row(int recno)
{
    core::Cursor *c = list();
    adapters::table_adapter *a = ca_.podpd_parcel();
    // go_to() stands last in the test, so a refused call does not move the current row. It must
    // succeed before the lines below, which read and delete the current row.
    if (!editable() || !c || !a || recno < 0 || !c->go_to(recno))
        return false;
    const QString reference = c->get(QStringLiteral("parcel_reference")).to_text().trimmed();
    if (!msg().ask(QString(), QStringLiteral("Törlöd a(z) %1 küldemény sorát?").arg(reference)))
        return false;
    c->delete_current();
    // The delete changes the cursor first and reaches the database with this save. If that is
    // refused, revert brings the row back, so that list and table agree again.
    if (!a->save(true, true)) {
        // Read before the revert, so the text shown is the one left by the failed save.
        const QString message = a->last_error();
        a->revert(true);
        msg().warning(hiba, QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + message);
        return false;
    }
    return true;
}

bool dpd_feladasok_rules::claim(const QString &token, int recno)
{
    core::Cursor *c = list();
    // The upload date as this list saw it goes along with the claim: null in the pending view, the
    // row's own date in the archive.
    const Value listed = archive_ ? c->value(recno, c->column_index(QStringLiteral("upload_date"))) : Value();
    std::vector<db::proc_param> p = {
        db::proc_param(c->value(recno, c->column_index(QStringLiteral("id")))),
        db::proc_param(Value(token)),
        db::proc_param(Value(services::globals().alk_kod)),
        db::proc_param(listed),
        db::proc_param(Value(), true),
    };
    // A database error is shown and counts as a claim not granted: upload() skips the row and goes
    // on to the next.
    try {
        ca_.connection().call_procedure(QStringLiteral("dbo.dpd_parcel_claim"), p);
    } catch (const db::error &e) {
        msg().warning(hiba, e.message());
        return false;
    }
    // The last parameter is the procedure's answer; only 1 grants the row to this run.
    return p[4].value.to_int() == 1;
}

void dpd_feladasok_rules::release(const QString &token)
{
    std::vector<db::proc_param> p = {db::proc_param(Value(token))};
    // A failure is only logged, not shown, and does not hold up the end of the run.
    try {
        ca_.connection().call_procedure(QStringLiteral("dbo.dpd_parcel_release"), p);
    } catch (const db::error &e) {
        // The claims lapse after ten minutes by themselves.
        qWarning().noquote() << "dpd_parcel_release:" << e.message();
    }
}

QByteArray dpd_feladasok_rules::masked(QByteArray data, const QString &password) const
{
    if (password.size() < 3)
        return data;
    const QByteArray plain = password.toUtf8();
    // The password can turn up in three spellings, and each is replaced. For "a b&c" they are the
    // plain text, "a%20b%26c", and the form spelling "a+b%26c". A real plus sign is already "%2B"
    // when the spaces are turned into pluses, so the two don't mix.
    QByteArray form = QUrl::toPercentEncoding(password, " ");
    form.replace(' ', '+');
    for (const QByteArray &secret : {plain, QUrl::toPercentEncoding(password), form})
        data.replace(secret, "****");
    return data;
}

// Called for each event of a post, also with the trace off, because the answer itself is gathered
// here. With 65000 bytes kept, a block of 1000 adds just 536, which fills the limit of 65536.
void dpd_feladasok_rules::httptrace(run &r, int type, const QByteArray &data)
{
    if (r.trace) {
        const QByteArray line = trace_prefix(type) + masked(data, r.login.password) + "\r\n";
        // A short write ends the trace for the rest of the run. The user is told once, and the
        // posts go on.
        if (r.trace->write(line) != line.size()) {
            msg().warning(hiba, QStringLiteral("A nyomkövetési fájl nem írható: %1").arg(r.trace->errorString()));
            r.trace.reset();
        }
    }
    // Only the answer's beginning is ever read: a bounded prefix is kept.
    if (type == static_cast<int>(platform::post_event::data_in) && httpgetresult_.size() < answer_limit)
        httpgetresult_ += data.left(answer_limit - httpgetresult_.size());
}

// There are two ways to fail. A post that was not carried out is noted in the run and summed up at
// the end; an exception is shown at once and is not counted in failed_rows. An answer that refuses
// the parcel is no failure here: its text is returned like any other.
std::optional<QString> dpd_feladasok_rules::post(run &r, const platform::form_fields &fields)
{
    // Emptied before each leg, or the reverse leg's answer would be appended to the forward one's.
    httpgetresult_.clear();
    platform::form_post_options options;
    options.ca_file = service_.ca_file;
    options.masked_fields = {QStringLiteral("password")};
    options.answer_limit = answer_limit;
    // Error texts may quote what was sent, so they are masked before they are shown or kept.
    const auto shown = [&](const QString &text) { return QString::fromUtf8(masked(text.toUtf8(), r.login.password)); };
    try {
        const platform::form_post_result result = platform::https_form_post(
            r.address, fields, [this, &r](int type, const QByteArray &data) { httptrace(r, type, data); }, options);
        if (!result.carried_out) {
            r.leg_failed = true;
            r.last_failure = shown(result.error);
            return std::nullopt;
        }
    } catch (const std::exception &e) {
        msg().warning(hiba, shown(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    // Decoded only after the blocks are joined, so a character split between two blocks still
    // comes out whole.
    return QString::fromUtf8(httpgetresult_);
}

// Needs the row claimed and the list open. Without the success text in the forward answer the
// upload date is left as it was, so a pending row stays pending and can be sent again.
bool dpd_feladasok_rules::upload_row(run &r, int recno)
{
    core::Cursor *c = list();
    adapters::table_adapter *a = ca_.podpd_parcel();
    // A row that can't be reached has nothing to save, so the run goes on.
    if (!c->go_to(recno))
        return true;
    // Any text other than exactly "N" counts as yes.
    const bool delta_service = c->get(QStringLiteral("delta_service")).to_text() != QLatin1String("N");
    r.leg_failed = false;
    const std::optional<QString> forward = post(r, dpd_forward_fields(*c, recno, r.login, delta_service));
    std::optional<QString> reverse;
    // An exchange is posted a second time with the parties swapped, whatever became of the forward
    // leg.
    if (c->get(QStringLiteral("parcel_type")).to_text().contains(QLatin1String("SWAP")))
        reverse = post(r, dpd_reverse_fields(*c, recno, r.login));
    if (r.leg_failed)
        ++r.failed_rows;
    const QDateTime now = services::globals().now();
    // Written only when an answer came; otherwise the earlier text stays. The longest entry is 16
    // characters of time, 2 of separator and 234 of answer, 252 in all.
    if (forward)
        c->set(QStringLiteral("communication_result"), Value(minute_stamp(now) + QStringLiteral(": ") + forward->left(kept_answer)));
    if (reverse)
        c->set(QStringLiteral("communication_result2"), Value(minute_stamp(now) + QStringLiteral(": ") + reverse->left(kept_answer)));
    // Whoever ran the post is named, accepted, refused or failed alike.
    c->set(QStringLiteral("uploaded_by"), Value(services::globals().alk_kod));
    // Only this post's own answer decides; the reverse leg has no part in it.
    if (forward && forward->left(kept_answer).contains(QLatin1String(dpd_success_text)))
        c->set(QStringLiteral("upload_date"), Value(now));
    // False stops the whole run: if results can't be stored, further parcels would be sent without
    // a record of it.
    if (a->save(false, true))
        return true;
    const QString message = a->last_error();
    a->revert(false);
    msg().warning(hiba, QStringLiteral("Nem sikerült a csomag rekordok adatfeltöltésének dátumát menteni!\n") + message);
    return false;
}

void dpd_feladasok_rules::upload()
{
    if (!ensure_list())
        return;
    run r;
    r.address = service_.address();
    // Checked before the trace file is opened and before a row is claimed, so a missing setting
    // leaves nothing behind.
    if (r.address.isEmpty()) {
        msg().warning(hiba, QStringLiteral("Nincs beállítva a DPD szolgáltatás címe (dpd/host)."));
        return;
    }
    core::Cursor *c = list();
    // An edit still open in the current row is put through before the rows are listed and read for
    // posting.
    c->flush_current();
    if (trace_) {
        r.trace = std::make_unique<QFile>(trace_file());
        // Truncating means the file holds the latest run only. If it can't be opened, the run goes
        // on without a trace.
        if (!r.trace->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            msg().warning(hiba, QStringLiteral("A nyomkövetési fájl nem írható: %1").arg(r.trace->errorString()));
            r.trace.reset();
        }
    }
    // The row numbers are fixed before the loop, so the changes made while uploading don't alter
    // the walk.
    const std::vector<int> rows = c->visible_rows();
    const int total = static_cast<int>(rows.size());
    // The password is unsealed only when there is something to send. If that fails, the run ends
    // before any row is claimed.
    if (total > 0) {
        try {
            // A password stored before sealing began stands as typed.
            const QString password = platform::installation_key::is_sealed(sealed_password_)
                                         ? platform::installation_key::open(services::globals().home).unseal(sealed_password_)
                                         : sealed_password_;
            r.login = {username_, password.trimmed()};
        } catch (const platform::secret_error &e) {
            msg().warning(hiba, e.message());
            return;
        }
    }
    bool written = true;
    for (int i = 0; i < total && written; ++i) {
        msg().passing(QStringLiteral("%1 / %2").arg(i + 1).arg(total));
        // Another workstation's run holds the parcel, or it was handed over meanwhile.
        if (!claim(r.token, rows[static_cast<size_t>(i)]))
            continue;
        written = upload_row(r, rows[static_cast<size_t>(i)]);
    }
    msg().passing(QString());
    // Reached after a failed write as well, so the run's claims are given back either way.
    release(r.token);
    // Must stay after the last post, since the masking of trace and error texts works from this
    // password. last_failure was masked when it was stored.
    r.login.password.clear();
    // upload_row() has already shown the error; the list is not reloaded and no completion is
    // reported.
    if (!written)
        return;
    if (r.failed_rows > 0)
        msg().warning(hiba, QStringLiteral("%1 csomag adatait nem sikerült elküldeni. Az utolsó hiba:\n%2")
                                .arg(r.failed_rows)
                                .arg(r.last_failure));
    msg().info(QString(), QStringLiteral("A küldés kész."));
    load_list();
}

// The order matters: all lines are built in memory, then the file is written, and only then are
// the rows stamped. A failure before the stamping leaves the rows as they were.
void dpd_feladasok_rules::export_csv(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return;
    const QString target = QDir(folder).filePath(QStringLiteral("delta_service.csv"));
    if (QFileInfo::exists(target) &&
        !msg().ask(QString(), QStringLiteral("A kijelölt mappában már létezik a delta_service.csv nevű fájl!\nFelül akarod írni?")))
        return;
    if (!ensure_list())
        return;
    core::Cursor *c = list();
    c->flush_current();
    const std::vector<int> rows = c->visible_rows();
    const int reference = c->column_index(QStringLiteral("parcel_reference"));
    QByteArray bytes;
    // Room for about 200 bytes a row, 100000 for 500 rows; longer lines just make the buffer grow.
    bytes.reserve(static_cast<qsizetype>(rows.size()) * 200);
    // The passing text repaints the window: a few times a second is all the eye takes.
    QElapsedTimer shown;
    for (int recno : rows) {
        const QString ref = c->value(recno, reference).to_text();
        // The timer is not valid until first started, so the first row's reference shows at once.
        if (!shown.isValid() || shown.elapsed() >= 100) {
            msg().passing(ref);
            shown.start();
        }
        // A character that Windows-1250 lacks stops the export here, before the target file is
        // touched.
        const platform::encoded_text line = platform::encode(dpd_csv_line(*c, recno) + QStringLiteral("\r\n"),
                                                             platform::code_page::windows1250);
        if (!line.ok()) {
            msg().passing(QString());
            msg().warning(hiba, QStringLiteral("A(z) %1 küldemény sora nem írható a CSV fájlba: %2").arg(ref.trimmed(), line.error));
            return;
        }
        bytes += line.bytes;
    }
    msg().passing(QString());
    QString error;
    if (!platform::write_whole_file(target, bytes, &error)) {
        msg().warning(hiba, error);
        return;
    }

    // The file is whole; now every listed row is handed over, in one save.
    adapters::table_adapter *a = ca_.podpd_parcel();
    // One time is taken for the whole export, so its rows share the same upload date.
    const QDateTime now = services::globals().now();
    const Value stamp(minute_stamp(now) + QStringLiteral(" -> CSV"));
    const int upload_date = c->column_index(QStringLiteral("upload_date"));
    const int result = c->column_index(QStringLiteral("communication_result"));
    const int exporter = c->column_index(QStringLiteral("exported_to_csv_by"));
    const Value user(services::globals().alk_kod);
    // Moving to another row would otherwise write the one being left; held back, the changes go
    // out together in the save below.
    c->hold_writes(true);
    for (int recno : rows) {
        c->go_to(recno);
        c->set(upload_date, Value(now));
        c->set(result, stamp);
        c->set(exporter, user);
    }
    const bool saved = a->save(true, true);
    if (!saved) {
        const QString message = a->last_error();
        // Reverted while writes are still held, so the refused stamps are gone before the hold is
        // lifted.
        a->revert(true);
        c->hold_writes(false);
        msg().warning(hiba, QStringLiteral("Nem sikerült a csomag rekordok exportálásának dátumát menteni!\n") + message);
        return;
    }
    c->hold_writes(false);
    msg().info(QString(), QStringLiteral("Az exportálás végzett."));
    load_list();
}

} // namespace imports
