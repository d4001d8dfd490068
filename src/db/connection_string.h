#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace db {

enum class backend { sqlite, postgres };

// "Provider=PostgreSQL;Uid=LOGIN;Pwd=PASSWORD;Initial Catalog=PAKROZ;Data Source=HOST,PORT;Encrypt=yes"
// or "Provider=SQLite;Initial Catalog=PAKROZ;Data Source=FILE". Keys compare without
// regard to case and keep their order; a value holding ";", "=", a quote or outer
// blanks is written in double quotes with inner quotes doubled, so no value can add a key.
class connection_string {
public:
    connection_string() = default;
    static std::optional<connection_string> parse(const QString &text);

    QString value(const QString &key) const;  // empty when absent
    bool has(const QString &key) const;
    void set(const QString &key, const QString &value);
    void remove(const QString &key);
    QString text() const;
    // The same string with the password replaced by "***": the only form fit to show or log.
    QString masked() const;

    std::optional<backend> provider() const;
    QString host() const;   // Data Source before the comma
    int port() const;       // after the comma; 5432 when absent
    bool encrypt() const;   // Encrypt=yes unless it says no
    // How long a statement waits for a lock that another workstation holds
    // before it fails: "Lock Timeout" in seconds (0 waits without limit), 10 when absent.
    int lock_timeout_ms() const;

private:
    std::vector<std::pair<QString, QString>> items_;
};

} // namespace db
