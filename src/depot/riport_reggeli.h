#pragma once

#include "core/decimal.h"
#include "core/value.h"
#include "db/connection.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace services {
class catables;
}

namespace depot {

// The morning and noon reports: per sender, the shipments handed to couriers
// for delivery on a day (the morning report all of them, without live returns
// on request; the noon report those delivered), in a table of the local
// database that the report centre prints and exports, and in the preview.
class riport_reggeli_deli {
public:
    enum class kind { morning, noon };

    riport_reggeli_deli(services::catables &ca, std::function<std::unique_ptr<db::Connection>()> local_database);

    // riport_reggeli: pev 1 takes live returns too, any other number leaves them out.
    void riport_reggeli(const core::Value &ptol, const core::Value &pev);
    // riport_deli: the delivered ones only.
    void riport_deli(const core::Value &ptol);

    struct sender_row {
        QString felado;
        int cimszam = 0, csomagszam = 0;
        core::Decimal suly, utanvet, fuvardij;
    };
    // The day's sums per sender name, ordered by name; none after a failed read.
    std::optional<std::vector<sender_row>> sums(kind k, const QDate &day, bool live_returns);

    static QString table_of(kind k);

private:
    void run(kind k, const core::Value &ptol, bool live_returns);
    bool fail(const QString &message);

    services::catables &ca_;
    std::function<std::unique_ptr<db::Connection>()> local_database_;
};

} // namespace depot
