/*
 * Owns the open cursors in a map and remembers the selected one by its key, not by pointer, so
 * selected() looks it up anew at each call. Methods that take an alias lower-case it first,
 * because both the map and the selection hold lower-case keys. close() takes the cursor out of the
 * map before flushing it, so code run by the flush finds the alias free.
 */
#include "core/data_session.h"

#include <stdexcept>

namespace core {

Cursor &DataSession::create(const QString &alias, Schema schema)
{
    const QString k = alias.toLower();
    if (cursors_.count(k))
        throw std::logic_error(("alias already in use: " + alias).toStdString());
    auto &slot = cursors_[k];
    slot = std::make_unique<Cursor>(alias, std::move(schema));
    selected_ = k;
    return *slot;
}

Cursor *DataSession::find(const QString &alias) const
{
    auto it = cursors_.find(alias.toLower());
    return it == cursors_.end() ? nullptr : it->second.get();
}

bool DataSession::close(const QString &alias, unwritten if_unwritten)
{
    const QString k = alias.toLower();
    auto it = cursors_.find(k);
    if (it == cursors_.end())
        return true;
    // Detach first so that a failing write cannot leave a half-closed alias behind.
    std::unique_ptr<Cursor> c = std::move(it->second);
    cursors_.erase(it);
    const bool was_selected = selected_ == k;
    if (was_selected)
        selected_.clear();
    bool written = true;
    try {
        written = c->flush_current();
    } catch (...) {
        c->closing();
        throw;
    }
    // If the flush opened a new cursor under this alias, the old one is not put back: it ends
    // below and close() returns true.
    if (!written && if_unwritten == unwritten::keep_open && !cursors_.count(k)) {
        cursors_[k] = std::move(c);
        if (was_selected)
            selected_ = k;
        return false;
    }
    c->closing();
    return true;
}

void DataSession::close_all()
{
    // close() erases the entry it is given, so begin() has to be fetched anew on each pass.
    while (!cursors_.empty())
        close(cursors_.begin()->first, unwritten::drop);
}

bool DataSession::select(const QString &alias)
{
    const QString k = alias.toLower();
    if (!cursors_.count(k))
        return false;
    selected_ = k;
    return true;
}

Cursor *DataSession::selected() const
{
    return selected_.isEmpty() ? nullptr : find(selected_);
}

std::vector<QString> DataSession::aliases() const
{
    std::vector<QString> out;
    for (const auto &[k, c] : cursors_)
        out.push_back(c->alias());
    return out;
}

} // namespace core
