/*
 * Puts e-mail and SMS rows straight into notification_log and reads them back, so a test can set
 * up a queue without the programs that normally fill it. email and sms return the id of the new
 * row, which column then takes to show what became of it.
 */
#pragma once

#include "test_menu_fixture.h"

#include <QTest>

namespace test {

// The notice queue of a fresh database, with rows as the depot's writers and
// the gateway leave them.
struct notice_queue : shell_facade {
    // processed is not given, so the row starts with the default of the table.
    int email(const QString &to, const QString &subject, const QString &body = QStringLiteral("<p>Csomagja megérkezett.</p>"))
    {
        return static_cast<int>(db.conn()
                                    .execute(QStringLiteral("INSERT INTO notification_log (notification_type, pickup_id, "
                                                            "email_address, email_subject, email_body) VALUES (1, 7, ?, ?, ?) "
                                                            "RETURNING id"),
                                             {core::Value(to), core::Value(subject), core::Value(body)})
                                    .new_id.to_int());
    }
    // The number and the delivery time, 6 May 2024 at 7:30, are fixed. A non-zero processed makes
    // a row that is already dealt with.
    int sms(const QString &text, int processed = 0)
    {
        return static_cast<int>(db.conn()
                                    .execute(QStringLiteral("INSERT INTO notification_log (notification_type, pickup_id, "
                                                            "mobile, sms_text, delivery_date, processed) VALUES (2, 7, "
                                                            "'+36301234567', ?, ?, ?) RETURNING id"),
                                             {core::Value(text), core::Value(QDateTime(QDate(2024, 5, 6), QTime(7, 30))),
                                              core::Value(processed)})
                                    .new_id.to_int());
    }
    // A column name cannot be a bound parameter, so it is put into the text; the id is bound.
    core::Value column(int id, const QString &name)
    {
        return db.conn()
            .query(QStringLiteral("SELECT %1 FROM notification_log WHERE id = ?").arg(name), {core::Value(id)})
            .scalar();
    }
    int rows()
    {
        return static_cast<int>(db.conn().query(QStringLiteral("SELECT count(*) FROM notification_log")).scalar().to_int());
    }
};

} // namespace test
