#pragma once

#include <QString>
#include <QStringList>

namespace services {
class catables;
}

namespace waybills {

// The rules of "Törlés visszavonása": softly deleted waybills recalled one
// number after another, each attempt logged.
class recall_pickup_rules {
public:
    explicit recall_pickup_rules(services::catables &ca) : ca_(ca) {}

    // Level 3 and up; others are told "Ehhez nincs jogosultságod!".
    static bool access_allowed();

    enum class outcome { nothing, recalled, failed };
    // Enter in the number field with its text: nothing for an empty field,
    // otherwise one log line ("…: OK" or "…: Nem sikerült!!!").
    outcome entered(const QString &typed);
    const QStringList &log() const { return log_; }

private:
    bool recall(const QString &typed);

    services::catables &ca_;
    QStringList log_;
};

} // namespace waybills
