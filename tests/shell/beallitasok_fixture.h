/*
 * Builds a small, known world for tests of the settings screen and gives them short ways to look
 * into it. The constructor writes the working folder, sets the process-wide globals and then fills
 * the tables; the courier_of and depot_of helpers read postal codes back through scalar.
 * refuse_updates makes chosen rows fail, so that a test can see what a save does when the database
 * says no.
 */
#pragma once

#include "shell/beallitasok_rules.h"
#include "shell_fixture.h"
#include "test_menu_fixture.h"

#include <QDir>

namespace test {

// The settings screen's world: the shell's facade over a fresh database with a
// few couriers, postal codes, exception codes and towns, a settings record in
// the working folder, and a user of the given level on business line 0.
struct settings_fixture : shell_facade {
    // Level 4 is the default; a test of other rights passes its own.
    explicit settings_fixture(int level = 4)
    {
        make_home(home.path(), QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=x.db"));
        // The globals outlive the fixture, so the values are set afresh here and nothing from an
        // earlier test shows through, such as a mail account or a level.
        auto &g = services::globals();
        g.alk_jog = level;
        g.alk_kod = 1;
        g.zub = false;
        g.reportpath = QStringLiteral("reports/");
        g.supdateurl = QStringLiteral("https://frissites.example");
        g.verziofajlhelyi = QDir(home.path()).filePath(QStringLiteral("adatok/verzio.dbf"));
        g.omail = services::mail_account();
        g.ssms_vege = QStringLiteral("régi vég");
        db::Connection &c = db.conn();
        // Ábel Ödön is the first active courier by name; the inactive one sorts before him.
        for (const auto &[id, name, active] : {std::tuple{7, "Kovács Béla", 1}, std::tuple{8, "Ábel Ödön", 1},
                                               std::tuple{9, "Zsigmond Ede", 1}, std::tuple{10, "Aladár Inaktív", 0}})
            c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active) VALUES (?, ?, ?)"),
                      {core::Value(id), core::Value(name), core::Value(active)});
        // In town order: Budaörs, Budapest, Csepel, Érd, Ferencváros, Kispest, Kőbánya, Pécs, PESTSZENTLŐRINC.
        for (const auto &[code, city] : {std::pair{1000, "Budapest"}, std::pair{1011, "Csepel"},
                                         std::pair{1050, "Kispest"}, std::pair{1099, "Ferencváros"},
                                         std::pair{1100, "Kőbánya"}, std::pair{1180, "PESTSZENTLŐRINC"},
                                         std::pair{2030, "Érd"}, std::pair{2040, "Budaörs"}, std::pair{7600, "Pécs"}})
            c.execute(QStringLiteral("INSERT INTO postal_code (postal_code, city) VALUES (?, ?)"),
                      {core::Value(code), core::Value(city)});
        for (const auto &[code, text] : {std::pair{"CV", "Címzett visszautasította"}, std::pair{"NE", "Nem elérhető"}})
            c.execute(QStringLiteral("INSERT INTO exception_code (exception_code, description, VV, EV) VALUES (?, ?, 0, 0)"),
                      {core::Value(code), core::Value(text)});
        // An irsz of 0 is stored as NULL, so Zsámbék is a town without a postal code.
        for (const auto &[id, irsz, name] : {std::tuple{1, 1000, "Budapest"}, std::tuple{2, 2030, "Érd"},
                                             std::tuple{3, 0, "Zsámbék"}, std::tuple{4, 7600, "Pécs"}})
            c.execute(QStringLiteral("INSERT INTO varos (helyseg_id, irsz, megnevezes, megye) VALUES (?, ?, ?, 'Pest')"),
                      {core::Value(id), irsz ? core::Value(irsz) : core::Value(), core::Value(name)});
        // Distances are from town 1, Budapest. They go in by neither town number nor distance
        // (200, 20, 30), so a sorted list has to be sorted by the code that reads it.
        for (const auto &[to, km] : {std::pair{4, 200}, std::pair{2, 20}, std::pair{3, 30}})
            c.execute(QStringLiteral("INSERT INTO tavolsag (honnan, hova, km) VALUES (1, ?, ?)"), {core::Value(to), core::Value(km)});
    }

    core::Value scalar(const QString &sql, const std::vector<core::Value> &params = {})
    {
        return db.conn().query(sql, params).scalar();
    }
    core::Value courier_of(int code)
    {
        return scalar(QStringLiteral("SELECT courier_id FROM postal_code WHERE postal_code = ?"), {core::Value(code)});
    }
    // The text is trimmed so that blanks padding a fixed-width column do not spoil a comparison.
    QString depot_of(int code)
    {
        return scalar(QStringLiteral("SELECT depot_group FROM postal_code WHERE postal_code = ?"), {core::Value(code)})
            .to_text()
            .trimmed();
    }

    // A trigger that refuses updates of one table's rows that the condition picks.
    void refuse_updates(const QString &table, const QString &condition)
    {
        // Table and condition are pasted into the SQL as text, so the condition must be valid in
        // the trigger's WHEN, where the row is reached as NEW or OLD. The trigger has a fixed
        // name: a second call on the same database fails because it exists already.
        db::Connection &c = db.conn();
        // SQLite can refuse inside the trigger body. PostgreSQL needs a function first, which the
        // trigger then names. After the refusal SQLite undoes the one statement and keeps an open
        // transaction usable, while PostgreSQL rejects further statements until a rollback.
        if (c.kind() == db::backend::sqlite) {
            c.execute_script(QStringLiteral("CREATE TRIGGER tiltas BEFORE UPDATE ON %1 WHEN %2 BEGIN SELECT RAISE(ABORT, 'tiltott sor'); END")
                                 .arg(table, condition));
        } else {
            c.execute_script(QStringLiteral("CREATE FUNCTION tiltas() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'tiltott sor'; END $$ LANGUAGE plpgsql"));
            c.execute_script(QStringLiteral("CREATE TRIGGER tiltas BEFORE UPDATE ON %1 FOR EACH ROW WHEN (%2) EXECUTE FUNCTION tiltas()")
                                 .arg(table, condition));
        }
    }

    // The first preset has all its texts, the second lacks its second and fifth, the third lacks
    // its third and fourth and has the flag off, so code that copies a preset meets empty fields
    // too.
    static std::array<shell::smtp_preset, 3> presets()
    {
        std::array<shell::smtp_preset, 3> p;
        p[0] = {QStringLiteral("Iroda"), QStringLiteral("smtp.iroda.example"), QStringLiteral("iroda"), QStringLiteral("titok1"),
                QStringLiteral("iroda@pakro.example"), true, 26};
        p[1] = {QStringLiteral("Tárhely"), QString(), QStringLiteral("tarhely"), QStringLiteral("titok2"), QString(), true, 25};
        p[2] = {QStringLiteral("Belső"), QStringLiteral("10.0.0.5"), QString(), QString(), QStringLiteral("belso@pakro.example"), false, 25};
        return p;
    }
};

} // namespace test
