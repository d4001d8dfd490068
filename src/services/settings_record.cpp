/*
 * Moves the workstation's settings between a schema and XML file pair and a cursor in the data
 * session. Loading reads the schema first, because its columns decide which attributes are taken
 * and how their text is typed, then opens the sealed password in the rows and only then replaces
 * the cursor. Saving goes the other way: it seals the password again, builds the XML in memory and
 * writes the schema before the data. Both directions share a per-row list of passwords that could
 * not be opened, which lets such a password survive the round trip unchanged.
 */
#include "services/settings_record.h"

#include "db/connection_string.h"
#include "platform/file_replacement.h"
#include "platform/installation_key.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace services {
namespace {

using core::field_kind;
using core::Value;

QString local_name(const QXmlStreamReader &r)
{
    return r.name().toString();
}

// The column's type picks the form, not the value's own type, so that value_of can read the text
// back under the same schema. Times are written to the whole second; fractions are dropped.
QString text_of(const Value &v, const core::field_type &t)
{
    if (v.is_null())
        return {};
    switch (t.kind) {
    case field_kind::L: return v.to_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case field_kind::D: return v.as_date().toString(Qt::ISODate);
    case field_kind::T: return v.as_datetime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    default: return v.to_text();
    }
}

// Empty text becomes null except in V, C and M columns, where an empty string is a value of its
// own and must stay distinct from a missing attribute. Other text is fitted to the column by
// core::conform, whose value_error is turned into the settings_error that callers of open()
// expect.
Value value_of(const QString &text, const core::column &c)
{
    if (text.isEmpty() && c.type.kind != field_kind::V && c.type.kind != field_kind::C && c.type.kind != field_kind::M)
        return Value();
    // Accepts "true" in any letter case or "1", with blanks around it ignored. Other non-empty
    // text, such as "yes", reads as false and raises no error.
    if (c.type.kind == field_kind::L)
        return Value(text.trimmed().compare(u"true", Qt::CaseInsensitive) == 0 || text.trimmed() == u"1");
    try {
        return core::conform(Value(text), c.type, c.name);
    } catch (const core::value_error &e) {
        throw settings_error(QStringLiteral("A beállítási fájl hibás: %1").arg(e.message()));
    }
}

// The key inside the connection string whose value is sealed on disk; open() and save() must use
// the same one.
const QString password_key = QStringLiteral("Pwd");

void write_atomically(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!platform::write_whole_file(path, bytes, &error))
        throw settings_error(error);
}

} // namespace

// Treats the schema as a flat stream of tags: the start of an attribute resets the collected name,
// base and limits, the restriction and limit tags nested in it fill them in, and its end adds the
// column. Columns therefore stand in the order in which the file declares them.
core::Schema read_settings_schema(const QString &xsd_path)
{
    QFile f(xsd_path);
    if (!f.open(QIODevice::ReadOnly))
        throw settings_error(QStringLiteral("A(z) %1 fájl nem olvasható.").arg(xsd_path));
    QXmlStreamReader r(&f);
    std::vector<core::column> cols;
    QString name, base;
    int max_length = -1, total = -1, fraction = 0;
    bool in_attribute = false;
    // Turns what was collected for one attribute into a column. M is the fallback, so a string
    // without a positive maxLength, or a base not tested here, becomes an M column.
    auto finish = [&] {
        core::field_type t = core::type::M;
        if (base == u"int" || base == u"integer" || base == u"short" || base == u"long")
            t = core::type::I;
        else if (base == u"decimal") {
            // Without a positive totalDigits the precision falls back to the largest allowed. For
            // example, 10 digits with 2 decimals give N(10, 2), while 4 digits with 6 decimals are
            // refused because the fraction exceeds the precision.
            const int precision = total > 0 ? total : core::Decimal::max_scale;
            if (precision > core::Decimal::max_scale || fraction < 0 || fraction > precision)
                throw settings_error(QStringLiteral("A(z) %1 fájl hibás: a(z) %2 mező számjegyei (%3, ebből %4 tizedes) "
                                                    "nem férnek el; legfeljebb 18 jegy lehet.")
                                         .arg(xsd_path, name)
                                         .arg(precision)
                                         .arg(fraction));
            t = core::type::N(precision, fraction);
        }
        else if (base == u"date")
            t = core::type::D;
        else if (base == u"dateTime")
            t = core::type::T;
        else if (base == u"boolean")
            t = core::type::L;
        else if (max_length > 0)
            t = core::type::V(max_length);
        cols.push_back({name, t});
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString n = local_name(r);
            if (n == u"attribute") {
                in_attribute = true;
                name = r.attributes().value(QStringLiteral("name")).toString();
                // Keeps only what follows the last colon, so "xsd:int" becomes "int" whatever
                // prefix the file uses. An attribute without a type leaves this empty until a
                // nested restriction supplies the base.
                base = r.attributes().value(QStringLiteral("type")).toString().section(u':', -1);
                max_length = total = -1;
                fraction = 0;
            } else if (in_attribute && n == u"restriction") {
                base = r.attributes().value(QStringLiteral("base")).toString().section(u':', -1);
            } else if (in_attribute && n == u"maxLength") {
                max_length = r.attributes().value(QStringLiteral("value")).toInt();
            } else if (in_attribute && n == u"totalDigits") {
                total = r.attributes().value(QStringLiteral("value")).toInt();
            } else if (in_attribute && n == u"fractionDigits") {
                fraction = r.attributes().value(QStringLiteral("value")).toInt();
            }
        } else if (r.isEndElement() && local_name(r) == u"attribute") {
            in_attribute = false;
            // An attribute without a name makes no column.
            if (!name.isEmpty())
                finish();
        }
    }
    // atEnd() is also true after malformed XML, so the loop ends quietly and the error has to be
    // tested here.
    if (r.hasError())
        throw settings_error(QStringLiteral("A(z) %1 fájl hibás: %2").arg(xsd_path, r.errorString()));
    // An exception from building the schema is reported as a field described twice.
    try {
        return core::Schema(std::move(cols));
    } catch (const std::exception &) {
        throw settings_error(QStringLiteral("A(z) %1 fájl egy mezőt kétszer ír le.").arg(xsd_path));
    }
}

// The counterpart of read_settings_schema: it has to write the shapes which that function
// understands. Kinds without limits carry their type as an attribute; N, V and C need a nested
// restriction to hold their digits or length. C is written exactly like V, so a C column with a
// positive length reads back as V.
QByteArray settings_schema_text(const core::Schema &schema)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("xsd:schema"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("VFPData"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    w.writeStartElement(QStringLiteral("xsd:element"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("VFPData"));
    w.writeStartElement(QStringLiteral("xsd:complexType"));
    w.writeStartElement(QStringLiteral("xsd:choice"));
    w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
    w.writeStartElement(QStringLiteral("xsd:element"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("ini"));
    w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
    w.writeStartElement(QStringLiteral("xsd:complexType"));
    for (const auto &c : schema.columns()) {
        w.writeStartElement(QStringLiteral("xsd:attribute"));
        w.writeAttribute(QStringLiteral("name"), c.name);
        w.writeAttribute(QStringLiteral("use"), QStringLiteral("optional"));
        switch (c.type.kind) {
        case field_kind::I: w.writeAttribute(QStringLiteral("type"), QStringLiteral("xsd:int")); break;
        case field_kind::D: w.writeAttribute(QStringLiteral("type"), QStringLiteral("xsd:date")); break;
        case field_kind::T: w.writeAttribute(QStringLiteral("type"), QStringLiteral("xsd:dateTime")); break;
        case field_kind::L: w.writeAttribute(QStringLiteral("type"), QStringLiteral("xsd:boolean")); break;
        case field_kind::M: w.writeAttribute(QStringLiteral("type"), QStringLiteral("xsd:string")); break;
        case field_kind::N:
            w.writeStartElement(QStringLiteral("xsd:simpleType"));
            w.writeStartElement(QStringLiteral("xsd:restriction"));
            w.writeAttribute(QStringLiteral("base"), QStringLiteral("xsd:decimal"));
            // The writer leaves an empty element open until the next element is written, so the
            // attribute that follows lands on totalDigits and not on the restriction. The same
            // holds for fractionDigits and maxLength.
            w.writeEmptyElement(QStringLiteral("xsd:totalDigits"));
            w.writeAttribute(QStringLiteral("value"), QString::number(c.type.precision()));
            w.writeEmptyElement(QStringLiteral("xsd:fractionDigits"));
            w.writeAttribute(QStringLiteral("value"), QString::number(c.type.scale));
            w.writeEndElement();
            w.writeEndElement();
            break;
        case field_kind::V:
        case field_kind::C:
            w.writeStartElement(QStringLiteral("xsd:simpleType"));
            w.writeStartElement(QStringLiteral("xsd:restriction"));
            w.writeAttribute(QStringLiteral("base"), QStringLiteral("xsd:string"));
            w.writeEmptyElement(QStringLiteral("xsd:maxLength"));
            w.writeAttribute(QStringLiteral("value"), QString::number(c.type.length));
            w.writeEndElement();
            w.writeEndElement();
            break;
        }
        w.writeEndElement();
    }
    // Also closes the elements still open at this point, from the inner complexType out to the
    // schema.
    w.writeEndDocument();
    return out;
}

settings_record::settings_record(core::DataSession &session, QString folder) : session_(session), folder_(std::move(folder)) {}

// Looks the cursor up by its alias on each call and keeps no pointer, so callers have to test for
// null in case the session no longer holds it.
core::Cursor *settings_record::cursor() const
{
    return session_.find(QString::fromUtf8(alias));
}

int settings_record::field_count() const
{
    auto *c = cursor();
    return c ? c->schema().size() : 0;
}

// Works on local rows until both files are parsed and the passwords are handled. A failure before
// that leaves the session's cursor and opened_ as they were, so open() can be tried again.
void settings_record::open()
{
    if (opened_)
        return;
    // Set as soon as the sweep has run, so an open() that fails further down does not repeat it on
    // the next try.
    if (!swept_) {
        remove_leftovers(folder_);
        swept_ = true;
    }
    const QDir dir(folder_);
    core::Schema schema = read_settings_schema(dir.filePath(QString::fromUtf8(xsd_name)));
    QFile f(dir.filePath(QString::fromUtf8(xml_name)));
    if (!f.open(QIODevice::ReadOnly))
        throw settings_error(QStringLiteral("A(z) %1 fájl nem olvasható.").arg(f.fileName()));
    QXmlStreamReader r(&f);
    std::vector<std::vector<Value>> rows;
    // Depth 1 is the root and each element at depth 2 is a row, whatever its name; deeper elements
    // are only counted so that the level stays right.
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 1) {
                // Remembered so that save() writes the same root element back.
                root_name_ = local_name(r);
            } else if (depth == 2) {
                // Starts with every field null and fills those whose attribute is present,
                // matching names without regard to case. An attribute that the schema does not
                // declare is not loaded, so the next save drops it from the file.
                std::vector<Value> row(static_cast<size_t>(schema.size()));
                const auto attrs = r.attributes();
                for (int i = 0; i < schema.size(); ++i) {
                    const auto &c = schema.at(i);
                    for (const auto &a : attrs)
                        if (a.name().compare(c.name, Qt::CaseInsensitive) == 0) {
                            row[static_cast<size_t>(i)] = value_of(a.value().toString(), c);
                            break;
                        }
                }
                rows.push_back(std::move(row));
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    if (r.hasError())
        throw settings_error(QStringLiteral("A(z) %1 fájl hibás: %2").arg(f.fileName(), r.errorString()));
    // A file without rows still gives one record of nulls, so that the cursor has a row to hold
    // settings.
    if (rows.empty())
        rows.emplace_back(static_cast<size_t>(schema.size()));

    // Sized after the fallback row is added, so there is one entry for each row; an empty entry
    // means that nothing was kept sealed.
    std::vector<QString> kept_sealed(rows.size());
    const int cs = schema.index_of(QStringLiteral("sqlcs"));
    if (cs >= 0) {
        for (size_t r = 0; r < rows.size(); ++r) {
            Value &v = rows[r][static_cast<size_t>(cs)];
            if (v.is_null())
                continue;
            auto parsed = db::connection_string::parse(v.to_text());
            if (!parsed) {
                // Nothing can connect with it, and its password cannot be sealed: it
                // goes, so that the next save takes it off the disk and the start-up
                // asks for the connection again.
                v = Value();
                const QString problem = QStringLiteral("A pakro.xml kapcsolódási karakterlánca (sqlcs) nem értelmezhető, "
                                                       "ezért elhagytam; a kapcsolatot újra meg kell adni.");
                qWarning().noquote() << problem;
                if (secret_problem)
                    secret_problem(problem);
                continue;
            }
            if (!parsed->has(password_key))
                continue;
            const QString stored = parsed->value(password_key);
            // Opening the key and unsealing share one try: a secret_error from either leaves the
            // row's text as it was read, and loading goes on.
            try {
                const auto key = platform::installation_key::open_or_create(folder_);
                parsed->set(password_key, key.unseal(stored));
                v = Value(parsed->text());
            } catch (const platform::secret_error &e) {
                // Kept sealed: a later write stores it as it was, and the connection asks again.
                kept_sealed[r] = stored;
                if (secret_problem)
                    secret_problem(e.message());
            }
        }
    }
    // A cursor already open under the alias has to go before the new one takes its name. The
    // schema is moved into the new cursor, which is why the sqlcs position was looked up earlier.
    session_.close(QString::fromUtf8(alias));
    core::Cursor &c = session_.create(QString::fromUtf8(alias), std::move(schema));
    c.load(std::move(rows));
    c.go_top();
    kept_sealed_ = std::move(kept_sealed);
    opened_ = true;
}

void settings_record::remove_leftovers(const QString &folder)
{
    // The directory filter is only a first cut and this pattern decides: "pakro.xml.Ab12Cd" is
    // removed, while "pakro.xml.bak" stays. A file that cannot be deleted is logged and does not
    // stop the start.
    static const QRegularExpression temporary(QStringLiteral(R"(^pakro\.(xml|xsd)\.[A-Za-z0-9]{6}$)"));
    QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("pakro.xml.*"), QStringLiteral("pakro.xsd.*")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (temporary.match(name).hasMatch() && !QFile::remove(dir.filePath(name)))
            qWarning().noquote() << "A félbemaradt mentés maradéka nem törölhető:" << dir.filePath(name);
}

// Builds the whole XML before touching the disk, so an exception while sealing leaves both files
// unchanged. Does nothing when the record is not loaded or its cursor is gone.
void settings_record::save()
{
    core::Cursor *c = cursor();
    if (!opened_ || !c)
        return;
    const core::Schema &schema = c->schema();
    const int cs = schema.index_of(QStringLiteral("sqlcs"));
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument(QStringLiteral("1.0"), true);   // UTF-8 is the writer's encoding
    w.writeStartElement(root_name_);
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    w.writeAttribute(QStringLiteral("xsi:noNamespaceSchemaLocation"), QString::fromUtf8(xsd_name));
    // Opened only when the first password needs sealing, then reused for the remaining rows.
    // Saving settings without such a password does not touch the key.
    std::optional<platform::installation_key> key;
    for (int rec : c->visible_rows()) {
        w.writeStartElement(QString::fromUtf8(alias));
        for (int i = 0; i < schema.size(); ++i) {
            const auto &col = schema.at(i);
            const Value &v = c->value(rec, i);
            // Null is stored as a missing attribute, whereas an empty text is written as an empty
            // one; value_of relies on this difference.
            if (v.is_null())
                continue;
            QString text = text_of(v, col.type);
            if (i == cs) {
                auto parsed = db::connection_string::parse(text);
                if (!parsed)
                    throw settings_error(QStringLiteral("A kapcsolódási karakterlánc (sqlcs) nem értelmezhető, ezért a "
                                                        "beállítások nem menthetők: a benne álló jelszó nem védhető. "
                                                        "Adja meg újra a kapcsolat beállításában."));
                const QString password = parsed->value(password_key);
                // Sealed by what the record knows, never by how the text looks: only the
                // form read and not opened goes back as it was.
                const bool kept = rec < static_cast<int>(kept_sealed_.size()) &&
                                  !kept_sealed_[static_cast<size_t>(rec)].isEmpty() &&
                                  kept_sealed_[static_cast<size_t>(rec)] == password;
                // An unopened password left untouched equals its kept entry, and the row's text is
                // written unchanged; sealing it again would wrap it twice. A newly typed password
                // differs from the entry and is sealed. Rows beyond the list have no entry and are
                // sealed too.
                if (!password.isEmpty() && !kept) {
                    if (!key)
                        key = platform::installation_key::open_or_create(folder_);
                    parsed->set(password_key, key->seal(password));
                    text = parsed->text();
                }
            }
            w.writeAttribute(col.name, text);
        }
        w.writeEndElement();
    }
    w.writeEndDocument();
    const QDir dir(folder_);
    // If writing the schema fails, the exception leaves the data file as it was.
    write_atomically(dir.filePath(QString::fromUtf8(xsd_name)), settings_schema_text(schema));
    write_atomically(dir.filePath(QString::fromUtf8(xml_name)), xml);
}

void settings_record::close()
{
    if (!opened_ || !cursor())
        return;
    // If saving throws, the cursor stays open and opened_ stays true, so the unsaved values are
    // still there for another try.
    save();
    session_.close(QString::fromUtf8(alias));
    opened_ = false;
}

} // namespace services
