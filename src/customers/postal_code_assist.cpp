/*
 * Finds the town that belongs to a postal code and decides what the user should be offered next,
 * without touching a widget. It reads the cPostal_Code cursor and builds from it a second one,
 * irsztmp, with the entries of the drop-down list. The filter irsz_szuro_ says which codes go in,
 * with 0 for all, so a change of it must be followed by buildirsz(). The event methods answer with
 * a step that tells the caller which values to set, which list to open and whether to move on to
 * the street.
 */
#include "customers/postal_code_assist.h"

#include "core/collation.h"
#include "core/cursor.h"
#include "core/data_session.h"

#include <algorithm>
#include <vector>

namespace customers {

using core::Value;

namespace {

const QString postal_alias = QStringLiteral("cPostal_Code");
const QString list_alias = QStringLiteral("irsztmp");

// Codes below this one that the table lacks are Budapest's districts.
constexpr int first_country_code = 2000;

} // namespace

postal_code_assist::postal_code_assist(core::DataSession &session, host h) : session_(session), host_(h) {}

// Removes irsztmp from the session, which therefore has to outlive this object.
postal_code_assist::~postal_code_assist()
{
    close();
}

core::Cursor *postal_code_assist::postal_codes() const
{
    return session_.find(postal_alias);
}

core::Cursor *postal_code_assist::irsztmp() const
{
    return session_.find(list_alias);
}

// Starts afresh with the entries of the given code, or with the full list for 0. Both lists begin
// hidden.
void postal_code_assist::open(int postal_code)
{
    irsz_szuro_ = postal_code;
    helysegek_.clear();
    hint_visible_ = true;
    postal_visible_ = town_visible_ = false;
    buildirsz();
}

void postal_code_assist::close()
{
    helysegek_.clear();
    irsz_szuro_ = 0;
    session_.close(list_alias, core::DataSession::unwritten::drop);
}

// Collects the town and code of each matching record, then fills irsztmp with them. Records
// without a code are left out, even when the filter is 0.
void postal_code_assist::buildirsz()
{
    struct entry {
        QString town;
        int code;
    };
    std::vector<entry> entries;
    if (const core::Cursor *c = postal_codes()) {
        const int code_col = c->column_index(QStringLiteral("postal_code"));
        const int city_col = c->column_index(QStringLiteral("city"));
        for (int r : c->visible_rows()) {
            const Value code = c->value(r, code_col);
            if (code.is_null())
                continue;
            const int n = static_cast<int>(code.to_int(0));
            if (irsz_szuro_ == 0 || n == irsz_szuro_)
                entries.push_back({c->value(r, city_col).to_text().trimmed(), n});
        }
    }
    // Only the full list is sorted, by Hungarian collation; the entries of a single code keep the
    // table's order. The sort is stable, so entries that compare equal keep that order too.
    if (irsz_szuro_ == 0)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const entry &a, const entry &b) { return core::hungarian_compare(a.town, b.town) < 0; });

    // Created on the first build and filled again on later ones, until close() drops it.
    core::Cursor *list = irsztmp();
    if (!list)
        list = &session_.create(list_alias, core::Schema({{QStringLiteral("varos"), core::type::V(100)},
                                                          {QStringLiteral("irsz"), core::type::I}}));
    std::vector<std::vector<Value>> rows;
    rows.reserve(entries.size());
    for (const entry &e : entries)
        rows.push_back({Value(e.town), Value(e.code)});
    list->load(std::move(rows));
    list->go_top();
    // The first entry becomes the selected one, or -1 stands for an empty list.
    postal_selected_ = list->count() > 0 ? 0 : -1;
}

// irsztmp has no tags and no deleted rows: an entry's index is its record.
int postal_code_assist::postal_count() const
{
    const core::Cursor *list = irsztmp();
    return list ? list->count() : 0;
}

QString postal_code_assist::postal_town(int index) const
{
    const core::Cursor *list = irsztmp();
    if (!list || index < 0 || index >= list->count())
        return {};
    return list->value(index, 0).to_text();
}

// Answers 0 for an index outside the list, so 0 does not name an entry.
int postal_code_assist::postal_code_at(int index) const
{
    const core::Cursor *list = irsztmp();
    if (!list || index < 0 || index >= list->count())
        return 0;
    return static_cast<int>(list->value(index, 1).to_int(0));
}

bool postal_code_assist::known(int code) const
{
    const core::Cursor *c = postal_codes();
    if (!c)
        return false;
    const int code_col = c->column_index(QStringLiteral("postal_code"));
    for (int r : c->visible_rows())
        if (const Value v = c->value(r, code_col); !v.is_null() && v.to_int(0) == code)
            return true;
    return false;
}

// Splits at commas and trims each piece. "A, B," gives A, B and an empty piece, which is removed;
// only one empty piece at the end goes, so "A,,B" keeps its middle one.
QStringList postal_code_assist::split_towns(const QString &city)
{
    QStringList towns;
    for (const QString &piece : city.split(u','))
        towns << piece.trimmed();
    if (!towns.isEmpty() && towns.last().isEmpty())
        towns.removeLast();
    return towns;
}

// Answers a change of the code box. Known codes fill in the town; of the unknown ones 0 opens the
// full list, 1999 gives Budapest and 2000 leaves the city alone. An empty box only hides the hint
// and the postal list.
postal_code_assist::step postal_code_assist::code_changed(std::optional<int> code)
{
    step s;
    hint_visible_ = false;
    postal_visible_ = false;
    if (!code)
        return s;
    const int n = *code;

    QStringList found;
    if (const core::Cursor *c = postal_codes()) {
        const int code_col = c->column_index(QStringLiteral("postal_code"));
        const int city_col = c->column_index(QStringLiteral("city"));
        for (int r : c->visible_rows())
            if (const Value v = c->value(r, code_col); !v.is_null() && v.to_int(0) == n)
                found << c->value(r, city_col).to_text().trimmed();
    }

    if (!found.isEmpty()) {
        // The first match is offered at once, even if a list opens to choose another.
        s.city = found.first();
        irsz_szuro_ = n;
        buildirsz();
        // Several records for the code open the narrowed list. A single record naming several
        // towns, separated by commas, opens the town list, and a single town needs no choice, so
        // the focus goes to the street.
        if (found.size() > 1) {
            postal_visible_ = true;
            s.open = drop_down::postal_list;
        } else if (found.first().contains(u',')) {
            helysegek_ = split_towns(found.first());
            town_selected_ = helysegek_.isEmpty() ? -1 : 0;
            town_visible_ = true;
            s.open = drop_down::town_list;
        } else {
            s.focus_street = true;
        }
        return s;
    }
    // Must be tested before the Budapest range, which 0 would also fall into.
    if (n == 0) {
        irsz_szuro_ = 0;
        buildirsz();
        postal_visible_ = true;
        s.open = drop_down::postal_list;
    } else if (n < first_country_code) {
        s.city = QStringLiteral("Budapest");
    }
    // Any other unknown code leaves the city as typed.
    return s;
}

// With a code other than 0 in the box the list stays as it was last built and the answer is false.
// An empty box or 0 builds the full list.
bool postal_code_assist::postal_list_opening(std::optional<int> code)
{
    if (code && *code != 0)
        return false;
    irsz_szuro_ = 0;
    buildirsz();
    return true;
}

postal_code_assist::step postal_code_assist::postal_entry_chosen(int index)
{
    step s;
    // An index outside the list gives an empty step and leaves the selection alone.
    if (index < 0 || index >= postal_count())
        return s;
    postal_selected_ = index;
    s.city = postal_town(index);
    s.postal_code = postal_code_at(index);
    // Only the customer editor moves on to the street; another host gets just the city and the
    // code.
    s.focus_street = host_ == host::customer_editor;
    return s;
}

// Leaving the list hides it and moves on to the street in any case. An index outside the towns
// sets no city in the step.
postal_code_assist::step postal_code_assist::town_list_left(int index)
{
    step s;
    town_visible_ = false;
    if (index >= 0 && index < helysegek_.size()) {
        town_selected_ = index;
        s.city = helysegek_[index];
    }
    s.focus_street = true;
    return s;
}

} // namespace customers
