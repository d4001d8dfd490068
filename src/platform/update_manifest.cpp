/*
 * Reads, writes and publishes the table that lists the files of an update. Reading turns a DBF
 * table into rows, and writing checks the rows, loads them into a cursor and hands that to
 * write_dbf. Publishing joins the two: it reads the manifest, measures and hashes the file behind
 * each row, writes a new table under a temporary name, signs the bytes of that table and renames
 * table and signature into place. Failures come back as Hungarian text in an error field or return
 * value, and publishing stops at the first one.
 */
#include "platform/update_manifest.h"

#include "core/cursor.h"
#include "platform/dbf.h"
#include "platform/product_version.h"
#include "platform/update_signature.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>

namespace platform {
namespace {

// The on-disk layout that write_update_manifest passes to write_dbf. Names, order and widths must
// agree with the schema text and the width checks in that function, so a change here has to be
// made there too.
const std::vector<dbf_field> &manifest_fields()
{
    static const std::vector<dbf_field> fields = {
        {"CEL", 'C', 128, 0},        {"VERZIO", 'C', 32, 0},  {"MERET", 'N', 12, 0},      {"URL", 'C', 254, 0},
        {"KICSOMAGOL", 'L', 1, 0},   {"MEGTART", 'L', 1, 0},  {"INDIT", 'L', 1, 0},       {"FELTETELES", 'L', 1, 0},
        {"FELTETEL_F", 'C', 128, 0}, {"KELL", 'L', 1, 0},     {"FOPROGRAM", 'L', 1, 0},   {"SHA256", 'C', 64, 0},
    };
    return fields;
}

QString published_file(const QString &root, const QString &url)
{
    const QString path = url.startsWith(QStringLiteral("http"), Qt::CaseInsensitive) ? QUrl(url).path() : url;
    return QDir::cleanPath(root + u'/' + path);
}

} // namespace

update_manifest read_update_manifest(const QString &path)
{
    update_manifest m;
    const dbf_table t = read_dbf(path);
    if (!t.ok()) {
        m.error = t.error;
        return m;
    }
    const int cel = t.schema.index_of(QStringLiteral("cel"));
    const int url = t.schema.index_of(QStringLiteral("url"));
    if (cel < 0 || url < 0) {
        m.error = QStringLiteral("A(z) %1 nem frissítési jegyzék: hiányzik a cel vagy az url oszlop.").arg(path);
        return m;
    }
    auto column = [&](const char *name) { return t.schema.index_of(QString::fromLatin1(name)); };
    // A column that the table lacks gets a negative index here, which text(), flag() and the meret
    // line below turn into an empty, false or 0 value.
    const int verzio = column("verzio"), meret = column("meret"), kicsomagol = column("kicsomagol"),
              megtart = column("megtart"), indit = column("indit"), felteteles = column("felteteles"),
              feltetel_f = column("feltetel_f"), kell = column("kell"), foprogram = column("foprogram"),
              sha256 = column("sha256");
    // A value that cannot be converted throws. The rows collected so far are then dropped, so the
    // caller gets a whole manifest or none.
    try {
        for (const auto &r : t.rows) {
            auto text = [&](int i) { return i < 0 ? QString() : r[static_cast<size_t>(i)].to_text().trimmed(); };
            auto flag = [&](int i) { return i >= 0 && r[static_cast<size_t>(i)].to_bool(); };
            update_manifest_row row;
            row.cel = text(cel);
            row.verzio = text(verzio);
            row.meret = meret < 0 ? 0 : r[static_cast<size_t>(meret)].to_int();
            row.url = text(url);
            row.kicsomagol = flag(kicsomagol);
            row.megtart = flag(megtart);
            row.indit = flag(indit);
            row.felteteles = flag(felteteles);
            row.feltetel_f = text(feltetel_f);
            row.kell = flag(kell);
            row.foprogram = flag(foprogram);
            // Lower case matches the form that sha256_hex_of_file produces, so the two can be
            // compared as plain strings.
            row.sha256 = text(sha256).toLower();
            m.rows.push_back(std::move(row));
        }
    } catch (const std::exception &e) {
        m.rows.clear();
        m.error = QStringLiteral("A(z) %1 frissítési jegyzék hibás: %2").arg(path, QString::fromUtf8(e.what()));
    }
    return m;
}

QString write_update_manifest(const QString &path, const std::vector<update_manifest_row> &rows)
{
    // The column order here is also the order of the values in append() below.
    core::Cursor c(QStringLiteral("cverzio"),
                   core::Schema::parse(QStringLiteral("CEL V(128), VERZIO V(32), MERET N(12,0), URL V(254), KICSOMAGOL L, "
                                                      "MEGTART L, INDIT L, FELTETELES L, FELTETEL_F V(128), KELL L, "
                                                      "FOPROGRAM L, SHA256 V(64)")));
    // Counts rows from 1 for the error messages. Any refusal returns before write_dbf is called,
    // so the file at path is untouched by it.
    int n = 0;
    for (const auto &r : rows) {
        ++n;
        const std::pair<const QString *, int> texts[] = {{&r.cel, 128}, {&r.verzio, 32}, {&r.url, 254}, {&r.feltetel_f, 128}, {&r.sha256, 64}};
        for (const auto &[t, width] : texts)
            if (t->size() > width)
                return QStringLiteral("A(z) %1. sor egyik szövege hosszabb %2 karakternél: %3").arg(n).arg(width).arg(*t);
        // The upper bound is the largest number that fits the 12 digits of MERET.
        if (r.meret < 0 || r.meret > 999'999'999'999)
            return QStringLiteral("A(z) %1. sor mérete nem fér el: %2").arg(n).arg(r.meret);
        c.append({core::Value(r.cel), core::Value(r.verzio), core::Value(core::Decimal::from_int(r.meret)), core::Value(r.url),
                  core::Value(r.kicsomagol), core::Value(r.megtart), core::Value(r.indit), core::Value(r.felteteles),
                  core::Value(r.feltetel_f), core::Value(r.kell), core::Value(r.foprogram), core::Value(r.sha256)});
    }
    const dbf_write_result w = write_dbf(path, manifest_fields(), c, QDate::currentDate());
    return w.error;
}

publish_result publish_update_manifest(const QString &manifest, const QString &root, const QByteArray &secret_key)
{
    publish_result out;
    // Checked before any file is touched. sign() answers a key of the wrong length with an empty
    // array, and writing zero bytes would then count as success further down.
    if (secret_key.size() != update_signature::secret_key_bytes) {
        out.error = QStringLiteral("A titkos aláíró kulcs hibás.");
        return out;
    }
    update_manifest m = read_update_manifest(manifest);
    if (!m.ok()) {
        out.error = m.error;
        return out;
    }
    for (auto &row : m.rows) {
        const QString file = published_file(root, row.url);
        const QFileInfo info(file);
        if (row.url.isEmpty() || !info.isFile()) {
            out.error = QStringLiteral("A(z) %1 sor fájlja nem található: %2").arg(row.cel, file);
            return out;
        }
        // An empty digest means the file could not be read; a file of zero bytes still has a
        // digest of 64 digits.
        row.sha256 = sha256_hex_of_file(file);
        if (row.sha256.isEmpty()) {
            out.error = QStringLiteral("A(z) %1 fájl nem olvasható.").arg(file);
            return out;
        }
        // One filled value is enough for both to be renewed: a row with a version but size 0 gets
        // its real size as well. A file without a product version leaves verzio empty, while the
        // size is still recorded.
        if (row.meret != 0 || !row.verzio.isEmpty()) {
            row.meret = info.size();
            row.verzio = product_version_of(file).value_or(QString());
        }
        row.kell = false;
    }
    // The new table and its signature are made beside the old ones and take
    // their place together only when both are whole.
    const QString table_tmp = manifest + QStringLiteral(".new");
    if (QString e = write_update_manifest(table_tmp, m.rows); !e.isEmpty()) {
        out.error = e;
        return out;
    }
    // The signature covers the bytes of the finished file, not the rows, so the table is read back
    // after writing. Any later change to the file, even in its header, would make the signature
    // invalid.
    QFile written(table_tmp);
    if (!written.open(QIODevice::ReadOnly)) {
        QFile::remove(table_tmp);
        out.error = QStringLiteral("A(z) %1 nem olvasható vissza.").arg(table_tmp);
        return out;
    }
    const QByteArray signature = update_signature::sign(written.readAll(), secret_key);
    written.close();
    const QString sig_tmp = manifest + QStringLiteral(".sig.new");
    QFile sig(sig_tmp);
    // The renames below are tried only if the signature file opened and accepted all its bytes.
    const bool sig_written = sig.open(QIODevice::WriteOnly | QIODevice::Truncate) && sig.write(signature) == signature.size();
    sig.close();
    // Each rename replaces its file in one step; a workstation that reads between
    // the two finds table and signature apart and refuses, until its next try.
    if (!sig_written || std::rename(QFile::encodeName(table_tmp).constData(), QFile::encodeName(manifest).constData()) != 0 ||
        std::rename(QFile::encodeName(sig_tmp).constData(), QFile::encodeName(manifest + QStringLiteral(".sig")).constData()) != 0) {
        QFile::remove(table_tmp);
        QFile::remove(sig_tmp);
        out.error = QStringLiteral("A(z) %1 és aláírása nem írható.").arg(manifest);
        return out;
    }
    out.rows = static_cast<int>(m.rows.size());
    return out;
}

} // namespace platform
