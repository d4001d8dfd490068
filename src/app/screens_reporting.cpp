#include "app/screens.h"

#include "reporting/reklamacio.h"
#include "reporting/riportok.h"
#include "services/globals.h"
#include "shell/local_database.h"
#include "services/catables.h"
#include "ui/base_form.h"

namespace app {

namespace {

// The claims window; the menu row offers it from level 1, and it narrows what
// a user may do by level itself.
void register_claim_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("reklamacio"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !ui::alap::access_allowed(1))
            return;
        reporting::reklamacio form(*c.ca, c.parent);
        form.run();
    });
}

// The report centre; the menu offers it from level 1, and a depot user gets its settlement box alone.
void register_report_centre(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("riportok"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !ui::alap::access_allowed(1))
            return;
        reporting::riportok form(*c.ca, c.parent);
        form.rules().local_database = [] { return shell::local_database::open(services::globals().home); };
        form.exec();
    });
    // The internal cash-on-delivery list's builder: the period's first and last moment as texts.
    r.add(ui::command_kind::program, QStringLiteral("riport_utanvetkezeles_belso_listaja"),
          [](const ui::command_context &c, const ui::command_args &a) {
              if (!c.ca || a.size() < 2)
                  return;
              auto day = [](const core::Value &v) { return QDate::fromString(v.to_text().left(10), QStringLiteral("yyyy-MM-dd")); };
              reporting::riportok_rules rules(*c.ca, c.parent);
              rules.local_database = [] { return shell::local_database::open(services::globals().home); };
              rules.build_internal_list(reporting::report_period::of(day(a[0]), day(a[1])));
          });
    // The live-return feed: first day or false, last day or false, customer (0 or missing: all).
    r.add(ui::command_kind::program, QStringLiteral("riport_elovissza"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        auto day = [&](size_t i) -> std::optional<QDate> {
            if (a.size() <= i || a[i].type() == core::Value::kind::boolean || a[i].is_null())
                return std::nullopt;
            const QDate d = a[i].type() == core::Value::kind::date ? a[i].as_date()
                                                                   : QDate::fromString(a[i].to_text().left(10), QStringLiteral("yyyy-MM-dd"));
            return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
        };
        reporting::riportok_rules rules(*c.ca, c.parent);
        rules.local_database = [] { return shell::local_database::open(services::globals().home); };
        reporting::riport_dobozok boxes(*c.ca, rules, c.parent);
        boxes.riport_elovissza(day(0), day(1), a.size() > 2 ? static_cast<int>(a[2].to_int(0)) : 0);
    });
    // The handled-documents feed: the period's first and last moment as texts, and the customer.
    r.add(ui::command_kind::program, QStringLiteral("riport_kezelt_okmanyok"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca || a.size() < 3)
            return;
        reporting::riportok_rules rules(*c.ca, c.parent);
        rules.local_database = [] { return shell::local_database::open(services::globals().home); };
        reporting::riport_dobozok boxes(*c.ca, rules, c.parent);
        boxes.riport_kezelt_okmanyok(a[0].to_text(), a[1].to_text(), static_cast<int>(a[2].to_int(0)));
    });
}

} // namespace

void register_reporting_screens(ui::command_registry &r)
{
    register_claim_screens(r);
    register_report_centre(r);
}

} // namespace app
