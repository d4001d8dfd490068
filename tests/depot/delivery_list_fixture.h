#pragma once

#include "depot/riport_kiszallitasi_lista.h"
#include "services/test_shipment_fixture.h"
#include "ui/dialogs/list_output.h"

#include <QDateTime>

namespace delivery_test {

using core::Decimal;
using core::Value;
using shipment_test::columns;

inline QDateTime at(int day, int h = 0, int m = 0)
{
    return core::wall_clock(QDate(2024, 3, day), QTime(h, m));
}

// A courier's day on the server: courier 7, customer 88 with its consignees,
// the service "Normál" and the type "Csomag"; delivery stops handed over for
// 2024-03-06, pickup stops to be picked up that day.
struct delivery_day : shipment_test::facade {
    static constexpr int courier = 7;
    static constexpr int customer = 88;
    static constexpr int normal = 21;
    static constexpr int parcel = 2;  // "Csomag"
    QDate day{2024, 3, 6};
    int next_house = 10;

    delivery_day()
    {
        insert("courier", {{"courier_id", Value(courier)}, {"name", Value("Kiss Péter")}, {"active", Value(1)}}, "courier_id");
        insert("courier", {{"courier_id", Value(8)}, {"name", Value("Nagy Pál")}, {"active", Value(1)}}, "courier_id");
        insert("customer",
               {{"customer_id", Value(customer)}, {"name", Value("Alfa Kft.")}, {"contact", Value("Alfa Anna")},
                {"postal_code", Value(1111)}, {"city", Value("Budapest")}, {"street", Value("Fő utca 1.")},
                {"phone", Value("1/111")}, {"mobile_phone", Value("30/111")}},
               "customer_id");
        insert("service", {{"service_id", Value(normal)}, {"description", Value("Normál")}}, "service_id");
        auto &g = services::globals();
        g.home = home.path();
        g.couriername = QStringLiteral("Kiss Péter");
        g.fromdate = g.untildate = day;
        g.alk_kod = 3;
    }
    ~delivery_day() { services::globals().couriername.clear(); }

    // Each consignee of a test at an address of its own unless a street is given:
    // the first at Fehérvári út 10., the next at 11. ...
    int consignee(const QString &name, const Value &postal_code = Value(1117), const char *city = "Budapest",
                  const char *street = nullptr)
    {
        const QString at_street = street ? QString::fromUtf8(street) : QStringLiteral("Fehérvári út %1.").arg(next_house++);
        return insert("consignee",
                      {{"customer_id", Value(customer)}, {"name", Value(name)}, {"postal_code", postal_code}, {"city", Value(city)},
                       {"street", Value(at_street)}, {"phone", Value("1/222")}, {"mobile_phone", Value("30/222")},
                       {"email", Value("cimzett@example.hu")}, {"contact", Value("Nagy Béla")}},
                      "consignee_id");
    }
    // The columns with those of `more` in place of their defaults.
    static columns with(columns c, const columns &more)
    {
        for (const auto &m : more)
            std::erase_if(c, [&](const auto &e) { return QByteArray(e.first) == m.first; });
        c.insert(c.end(), more.begin(), more.end());
        return c;
    }
    int shipment(const char *number, int to, const columns &more = {})
    {
        columns c = {{"tracking_number", Value(number)},
                     {"customer_id", Value(customer)},
                     {"consignee_id", Value(to)},
                     {"pickup_date", Value(at(4, 9))},
                     {"service_id", Value(normal)},
                     {"shipment_type_id", Value(parcel)},
                     {"deleted_record", Value(0)},
                     {"prepared_for_delivery", Value(at(6, 7, 30))},
                     {"prepared_for_delivery_courier_id", Value(courier)}};
        return insert("pickup", with(c, more), "pickup_id");
    }
    // A shipment the courier picks up on the day (not arrived yet).
    int pickup_stop(const char *number, int to, const QDateTime &when, const columns &more = {})
    {
        columns c = {{"tracking_number", Value(number)}, {"customer_id", Value(customer)}, {"consignee_id", Value(to)},
                     {"pickup_date", Value(when)},       {"service_id", Value(normal)},   {"shipment_type_id", Value(parcel)},
                     {"deleted_record", Value(0)},       {"pickup_courier_id", Value(courier)}};
        return insert("pickup", with(c, more), "pickup_id");
    }

    depot::riport_kiszallitasi_lista program() { return depot::riport_kiszallitasi_lista(*ca, nullptr, QStringLiteral(PAKRO_SOURCE_DIR "/reports")); }
    depot::riport_kiszallitasi_lista::arguments args(QDate d = {}) const { return {d.isValid() ? d : day, courier}; }
    Value text_day(QDate d = {}) const { return Value((d.isValid() ? d : day).toString(QStringLiteral("yyyy-MM-dd"))); }

    // The day's dispatch rows of the courier as "waybill number:type", by number.
    QStringList dispatches(int who = courier)
    {
        QStringList out;
        const auto r = conn().query(QStringLiteral("SELECT p.tracking_number, d.dispatch_type FROM dispatch d JOIN pickup p ON "
                                                   "p.pickup_id = d.pickup_id WHERE d.courier_id = ? ORDER BY p.tracking_number, d.dispatch_id"),
                                    {Value(who)});
        for (const auto &row : r.rows)
            out << row[0].to_text() + u':' + row[1].to_text();
        return out;
    }
};

// Answers the export's file dialog and records what was opened.
struct export_shell : ui::list_output_shell {
    QString answer;
    int asked = 0;
    QStringList opened;
    export_shell() { ui::install_list_output_shell(this); }
    ~export_shell() override { ui::install_list_output_shell(nullptr); }
    QString choose_export_file(QWidget *) override
    {
        ++asked;
        return answer;
    }
    void open_file(const QString &path) override { opened << path; }
    void browse(core::Cursor &, const QString &, QWidget *) override {}
};

// A column of a cursor over its visible rows in the current order.
inline QStringList column(core::Cursor &c, const char *name)
{
    QStringList out;
    for (c.go_top(); !c.eof(); c.skip())
        out << c.get(QString::fromLatin1(name)).to_text();
    c.go_top();
    return out;
}

} // namespace delivery_test
