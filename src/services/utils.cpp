/*
 * Collects the helpers that other services share: value conversion and text clean-up, file names,
 * a settings store, encryption with a pass phrase, working days, amounts in Hungarian words and
 * loading of the global settings. Many conversions build on ToString, whose output uses a decimal
 * comma and dotted dates, and then swap the separators. Encryption and decryption share one key
 * derivation and one byte layout, so they must change together. LoadGlobalSettings copies one
 * settings row into globals(), which the working day and colour lookups also read. utils() hands
 * out the single shared instance.
 */
#include "services/utils.h"

#include "adapters/payment_tables.h"
#include "adapters/table_adapter.h"
#include "platform/messages.h"
#include "services/globals.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <sodium.h>

#include <limits>

namespace services {

using core::Decimal;
using core::Value;

namespace {

// Swaps the decimal point for a comma in the plain text form; no grouping of thousands is added.
QString with_comma(const Decimal &d)
{
    QString s = d.to_string();
    s.replace(u'.', u',');
    return s;
}

QString number_text(const Decimal &d)
{
    try {
        const QString two = with_comma(d.rounded(2));
        if (two.endsWith(QStringLiteral("00")))
            return with_comma(d.rounded(0));
        return two;
    } catch (const std::exception &) {
        return with_comma(d);
    }
}

// An invalid date becomes empty text.
QString date_text(QDate d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy.MM.dd")) : QString();
}

// Seconds are dropped, so text made here and parsed again is exact to the minute at best.
QString datetime_text(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy.MM.dd HH:mm")) : QString();
}

// Only the ordinary space counts; tabs, line breaks and non-breaking spaces are kept by the
// trimming loops that use this.
bool is_blank(QChar c)
{
    return c == u' ';
}

} // namespace

cutils::cutils() = default;

// Turns a value into display text. A null stays null unless nulltostring is set, in which case it
// becomes empty text. trimmel strips spaces at both ends, and pp then puts single quotes around
// the result; in this order the quotes enclose the trimmed text.
Value cutils::ToString(const Value &p, bool pp, bool nulltostring, bool trimmel)
{
    if (p.is_null() && !nulltostring)
        return {};
    QString s;
    switch (p.type()) {
    case Value::kind::null: break;
    case Value::kind::text: s = p.as_text(); break;
    case Value::kind::boolean: s = p.as_bool() ? QStringLiteral("I") : QStringLiteral("H"); break;
    case Value::kind::integer: s = QString::number(p.as_int()); break;
    case Value::kind::decimal: s = number_text(p.as_decimal()); break;
    case Value::kind::date: s = date_text(p.as_date()); break;
    case Value::kind::datetime: s = datetime_text(p.as_datetime()); break;
    }
    if (trimmel) {
        qsizetype b = 0, e = s.size();
        while (b < e && is_blank(s[b]))
            ++b;
        while (e > b && is_blank(s[e - 1]))
            --e;
        s = s.mid(b, e - b);
    }
    if (pp)
        s = u'\'' + s + u'\'';
    return Value(s);
}

// Reuses the display form and swaps the comma back to a point, so the value is already rounded to
// two decimals: 12.345 loses its third decimal on the way. A null from ToString is passed on.
Value cutils::ToSSNumber(const Value &p)
{
    Value v = ToString(p);
    if (v.is_null())
        return v;
    QString s = v.as_text();
    s.replace(u',', u'.');
    return Value(s);
}

// Builds on the dotted display form: 2024.05.03 14:30 becomes 2024-05-03 14:30. The replacement
// touches each point in the text, whatever type the value had.
Value cutils::ToSSDate(const Value &p, bool quote)
{
    Value v = ToString(p);
    if (v.is_null())
        return v;
    QString s = v.as_text();
    s.replace(u'.', u'-');
    if (quote)
        s = u'\'' + s + u'\'';
    return Value(s);
}

// Replaces apostrophes with backticks and drops the characters with codes 1 to 31, so tabs and
// line breaks vanish without leaving a space. Values that are not text are returned as they came.
Value cutils::SafeString(const Value &p)
{
    if (p.type() != Value::kind::text)
        return p;
    const QString &in = p.as_text();
    QString out;
    out.reserve(in.size());
    for (QChar c : in) {
        if (c == u'\'')
            out += u'`';
        else if (c.unicode() < 1 || c.unicode() > 31)
            out += c;
    }
    return Value(out);
}

// Text that cannot be parsed gives a value built from an invalid QDate instead of an exception. A
// datetime loses its time of day, and other types, null included, are returned unchanged.
Value cutils::ToDate(const Value &p)
{
    switch (p.type()) {
    case Value::kind::text:
        if (auto d = core::parse_date(p.as_text()))
            return Value(*d);
        return Value(QDate());
    case Value::kind::datetime: return Value(p.as_datetime().date());
    default: return p;
    }
}

// Mirrors ToDate: a plain date gets midnight as its time, and unreadable text gives a value built
// from an invalid QDateTime.
Value cutils::ToDateTime(const Value &p)
{
    switch (p.type()) {
    case Value::kind::text:
        if (auto dt = core::parse_datetime(p.as_text()))
            return Value(*dt);
        return Value(QDateTime());
    case Value::kind::date: return Value(core::wall_clock(p.as_date(), QTime(0, 0)));
    default: return p;
    }
}

// Reads the leading integer of a text and ignores what follows: " -12abc" gives -12, and text
// without leading digits gives 0. Other types are returned unchanged, so a decimal is not cut to
// an integer here.
Value cutils::ToInt(const Value &p)
{
    if (p.type() != Value::kind::text)
        return p;
    const QString &s = p.as_text();
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    std::int64_t n = 0;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 10;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        // Stops while the next step still fits: n is at most limit - 1 when it is multiplied, so n
        // * 10 + 9 stays below the 64-bit maximum. The remaining digits are ignored.
        if (n >= limit)
            break;
        n = n * 10 + (s[i].unicode() - u'0');
    }
    return Value(negative ? -n : n);
}

Value cutils::ReplaceSpaces(const Value &p)
{
    if (p.type() != Value::kind::text)
        return p;
    QString s = p.as_text();
    s.replace(u' ', u'+');
    return Value(s);
}

// Trims spaces at both ends and shrinks inner runs to one space by comparing with the last
// character already written: "  a   b " becomes "a b".
QString cutils::RemoveDupSpaces(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && is_blank(text[b]))
        ++b;
    while (e > b && is_blank(text[e - 1]))
        --e;
    QString out;
    out.reserve(e - b);
    for (qsizetype i = b; i < e; ++i) {
        if (is_blank(text[i]) && !out.isEmpty() && is_blank(out.back()))
            continue;
        out += text[i];
    }
    return out;
}

// Replaces accented Hungarian letters one for one by position, so both strings must keep the same
// length and order. Other characters stay, even when they are not ASCII.
QString cutils::ToASCII(const QString &text)
{
    static const QString from = QStringLiteral("éáőúűöüóíÉÁŐÚŰÖÜÓÍ");
    static const QString to = QStringLiteral("eaouuouoiEAOUUOUOI");
    QString out = text;
    for (QChar &c : out) {
        const qsizetype k = from.indexOf(c);
        if (k >= 0)
            c = to[k];
    }
    return out;
}

// Writes n in the given base with upper case digits: 255 in base 16 gives FF. A base outside 2 to
// 36 gives empty text, as there are just 36 digits to draw from.
QString cutils::dectobasx(std::uint64_t n, int base)
{
    if (base < 2 || base > 36)
        return {};
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString out;
    // Testing at the end makes zero come out as "0" and not as empty text.
    do {
        out.prepend(QLatin1Char(digits[n % static_cast<std::uint64_t>(base)]));
        n /= static_cast<std::uint64_t>(base);
    } while (n != 0);
    return out;
}

// Each forbidden character becomes a point, so the length stays the same: a/b:c turns into a.b.c.
// Path separators are replaced too, so pass a bare file name and not a path.
QString cutils::ConvertFileNameToValid(const QString &accna)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString out = accna;
    for (QChar &c : out)
        if (forbidden.contains(c))
            c = u'.';
    return out;
}

bool cutils::ValidFileName(const QString &tcfilename)
{
    const qsizetype cut = std::max(tcfilename.lastIndexOf(u'\\'), tcfilename.lastIndexOf(u':'));
    const QString name = tcfilename.mid(cut + 1);
    if (name.isEmpty())
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension is ignored and case does not matter, so con.txt is refused just like CON.
    const QString stem = (dot >= 0 ? name.left(dot) : name).toUpper();
    static const QStringList reserved = {"AUX", "COM1", "COM2", "COM3", "COM4", "CON", "LPT1", "PRN"};
    if (reserved.contains(stem))
        return false;
    return ConvertFileNameToValid(tcfilename) == tcfilename;
}

// A relative name is resolved against the current directory; the file does not have to exist.
QString cutils::GetFullPath(const QString &tcname)
{
    return QFileInfo(tcname).absoluteFilePath();
}

// Looks the file up through a directory listing, so hidden and system files are found and the name
// may hold wildcards. With several matches the first by name is measured; without a match the
// result is -1, which keeps a missing file apart from an empty one.
qint64 cutils::FileSize(const QString &sfile)
{
    const QFileInfo fi(sfile);
    QDir dir = fi.absoluteDir();
    const QStringList names = dir.entryList({fi.fileName()}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (names.isEmpty())
        return -1;
    return QFileInfo(dir.filePath(names.first())).size();
}

// A path set in registry_file_ takes precedence over the default place in the user's configuration
// folder.
QString cutils::registry_file() const
{
    if (!registry_file_.isEmpty())
        return registry_file_;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pakro/registry.ini");
}

namespace {

// QSettings separates groups with a forward slash, so a\b is turned into a/b. Reading and writing
// both go through here and therefore meet at the same key.
QString settings_key(const QString &pathkey)
{
    QString k = pathkey;
    k.replace(u'\\', u'/');
    return k;
}

} // namespace

// Three outcomes differ: an unreadable store gives an empty text value and a logged warning, a
// missing key gives null, and a found entry gives an integer or text according to its stored type.
Value cutils::readregistrystring(const QString &pathkey) const
{
    QSettings store(registry_file(), QSettings::IniFormat);
    if (store.status() != QSettings::NoError) {
        qWarning().noquote() << "A beállítástár nem olvasható:" << registry_file();
        return Value(QString());
    }
    const QVariant v = store.value(settings_key(pathkey));
    if (!v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return Value(v.toLongLong());
    default: return Value(v.toString());
    }
}

bool cutils::writeregistrystring(const QString &pathkey, const QString &strvalue)
{
    QSettings store(registry_file(), QSettings::IniFormat);
    store.setValue(settings_key(pathkey), strvalue);
    // QSettings may delay its writing. Without this sync the status checked next would not yet
    // show whether the file could be written.
    store.sync();
    if (store.status() != QSettings::NoError) {
        qWarning().noquote() << "A beállítástár nem írható:" << registry_file();
        return false;
    }
    return true;
}

// Selects the first printer whose name contains PDF in either case. If there is none, or no
// printer source is set, an empty name with the flag true is stored. Both paths return true, so
// the outcome has to be read from current_printer_.
bool cutils::SetCutePDFPrinter()
{
    const QStringList printers = printer_source_ ? printer_source_() : QStringList();
    for (const QString &name : printers) {
        if (name.toUpper().contains(QStringLiteral("PDF"))) {
            current_printer_ = {name, false};
            return true;
        }
    }
    current_printer_ = {QString(), true};
    return true;
}

namespace {

// Marks text produced by titkosit; visszafejt refuses input without it. Changing it makes text
// that is already stored unreadable.
constexpr char crypt_prefix[] = "pk1:";

// The static runs sodium_init once and remembers the result. Values of 0 and 1 both mean ready,
// the latter that the library was already initialised.
bool sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Derives the secret box key from the pass phrase with Argon2id. The same phrase, salt, limits and
// algorithm are needed to get the same key again, so changing the limits would lock out existing
// data. It fails mainly when the memory cannot be allocated.
bool derive_key(const QByteArray &phrase, const unsigned char *salt, unsigned char *key)
{
    return crypto_pwhash(key, crypto_secretbox_KEYBYTES, phrase.constData(), static_cast<unsigned long long>(phrase.size()),
                         salt, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

} // namespace

// Encrypts text under a key derived from the pass phrase and returns the prefix plus Base64.
// Failures come back as a result with false and a message, not as an exception.
crypt_result cutils::titkosit(const QString &text, const QString &pass_phrase) const
{
    if (!sodium_ready())
        return {false, {}, QStringLiteral("A titkosító könyvtár nem indult el.")};
    if (pass_phrase.isEmpty())
        return {false, {}, QStringLiteral("A titkosításhoz jelszó kell.")};
    const QByteArray plain = text.toUtf8();
    // The layout is salt, nonce, then authentication tag and cipher text: 16 + 24 + 16 bytes plus
    // the text. Five bytes of text thus make 61 bytes, or 84 Base64 characters after the prefix.
    // The pointers below refer into this buffer, so it must not be resized once they are taken.
    QByteArray out(crypto_pwhash_SALTBYTES + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *salt = reinterpret_cast<unsigned char *>(out.data());
    auto *nonce = salt + crypto_pwhash_SALTBYTES;
    auto *box = nonce + crypto_secretbox_NONCEBYTES;
    // Salt and nonce are drawn anew for each call, so equal texts encrypt differently. Both are
    // stored in front of the box because decryption needs them.
    randombytes_buf(salt, crypto_pwhash_SALTBYTES);
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!derive_key(pass_phrase.toUtf8(), salt, key))
        return {false, {}, QStringLiteral("Nincs elég memória a kulcs előállításához.")};
    crypto_secretbox_easy(box, reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    return {true, QString::fromLatin1(crypt_prefix) + QString::fromLatin1(out.toBase64()), {}};
}

// Reverses titkosit: it checks the prefix and the length, derives the key from the stored salt and
// opens the box. White space around the input is tolerated, but an invalid character within the
// Base64 part counts as damage.
crypt_result cutils::visszafejt(const QString &encrypted, const QString &pass_phrase) const
{
    if (!sodium_ready())
        return {false, {}, QStringLiteral("A titkosító könyvtár nem indult el.")};
    const QString prefix = QString::fromLatin1(crypt_prefix);
    const QString body = encrypted.trimmed();
    if (!body.startsWith(prefix))
        return {false, {}, QStringLiteral("A szöveg nem titkosított adat.")};
    const auto decoded = QByteArray::fromBase64Encoding(body.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype head = crypto_pwhash_SALTBYTES + crypto_secretbox_NONCEBYTES;
    // Anything shorter than 56 bytes cannot hold salt, nonce and tag. This check must stay ahead
    // of the pointer arithmetic and keeps the size of plain from going negative.
    if (!decoded || decoded.decoded.size() < head + static_cast<qsizetype>(crypto_secretbox_MACBYTES))
        return {false, {}, QStringLiteral("A titkosított szöveg sérült.")};
    const QByteArray &data = decoded.decoded;
    const auto *salt = reinterpret_cast<const unsigned char *>(data.constData());
    const auto *nonce = salt + crypto_pwhash_SALTBYTES;
    const auto *box = nonce + crypto_secretbox_NONCEBYTES;
    const qsizetype box_size = data.size() - head;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!derive_key(pass_phrase.toUtf8(), salt, key))
        return {false, {}, QStringLiteral("Nincs elég memória a kulcs előállításához.")};
    QByteArray plain(box_size - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), box,
                                              static_cast<unsigned long long>(box_size), nonce, key);
    // The key is wiped before the result is examined, so the failing path clears it too. A wrong
    // phrase and altered data both fail the tag check and cannot be told apart.
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return {false, {}, QStringLiteral("A visszafejtés nem sikerült: hibás jelszó vagy sérült adat.")};
    return {true, QString::fromUtf8(plain), {}};
}

// An invalid date, such as a default QDate, stands for today as globals() gives it; the two
// methods below follow the same rule.
bool cutils::Munkanap(QDate wdate) const
{
    return calendar_.is_working_day(wdate.isValid() ? wdate : globals().today());
}

QDate cutils::ElozoMunkanap(QDate datum) const
{
    return calendar_.previous_working_day(datum.isValid() ? datum : globals().today());
}

QDate cutils::KovetkezoMunkanap(QDate datum) const
{
    return calendar_.next_working_day(datum.isValid() ? datum : globals().today());
}

// Types 1, 3 and 4 have configurable colours; other ids, 2 among them, get white.
QString cutils::GetTransportationTypeColor(int transportation_type_id) const
{
    const program_globals &g = globals();
    switch (transportation_type_id) {
    case 1: return g.cc1;
    case 3: return g.cc2;
    case 4: return g.cc3;
    default: return QStringLiteral("RGB(255,255,255)");
    }
}

// Spells 0 to 99 in Hungarian. Zero gives empty text, as does a number out of range. Ten and
// twenty change their form before a unit: 10 is tíz but 11 tizenegy, 20 is húsz but 25 huszonöt,
// while 47 is simply negyvenhét.
QString cutils::MakeWord(int n)
{
    static const char *const units[] = {"", "egy", "kettő", "három", "négy", "öt", "hat", "hét", "nyolc", "kilenc"};
    static const char *const tens[] = {"", "tíz", "húsz", "harminc", "negyven", "ötven", "hatvan", "hetven", "nyolcvan", "kilencven"};
    if (n < 0 || n > 99)
        return {};
    const int t = n / 10, u = n % 10;
    if (u == 0)
        return QString::fromUtf8(tens[t]);
    if (t == 1)
        return QStringLiteral("tizen") + QString::fromUtf8(units[u]);
    if (t == 2)
        return QStringLiteral("huszon") + QString::fromUtf8(units[u]);
    return QString::fromUtf8(tens[t]) + QString::fromUtf8(units[u]);
}

// Spells the whole part of an amount in groups of three digits: 1234567 splits into 0, 1, 234 and
// 567 and gives egymilliókettőszázharmincnégyezer-ötszázhatvanhét. A value that cannot be
// converted gives the word for zero.
QString cutils::Num2Word(const Value &pninputnumber)
{
    Decimal d;
    try {
        d = pninputnumber.to_decimal();
    } catch (const core::value_error &) {
        return QStringLiteral("nulla ");
    }
    const bool negative = d.is_negative();
    const Decimal magnitude = negative ? -d : d;
    // Below this limit the highest group is at most 999; from it upwards the user gets a message
    // and the result is empty.
    if (magnitude >= Decimal::from_int(1'000'000'000'000)) {
        platform::current_messages().passing(QStringLiteral("Túl nagy a kiírandó szám!"));
        return {};
    }
    // The whole part, towards zero.
    std::int64_t whole = magnitude.mantissa();
    // A decimal is held as mantissa and scale: 123.99 is 12399 with scale 2, and two divisions
    // leave 123.
    for (int s = 0; s < magnitude.scale(); ++s)
        whole /= 10;

    static const char *const group_words[] = {"milliárd", "millió", "ezer-", ""};
    const std::int64_t groups[] = {whole / 1'000'000'000 % 1000, whole / 1'000'000 % 1000, whole / 1000 % 1000, whole % 1000};
    QString text;
    for (int g = 0; g < 4; ++g) {
        const int value = static_cast<int>(groups[g]);
        if (value / 100 != 0)
            text += MakeWord(value / 100) + QStringLiteral("száz");
        if (value % 100 != 0)
            text += MakeWord(value % 100);
        if (value != 0)
            text += QString::fromUtf8(group_words[g]);
    }
    // The hyphen after the thousands belongs there only if more follows: 2000 ends as kettőezer.
    if (text.endsWith(u'-'))
        text.chop(1);
    // Zero has to be caught before the sign is added, so -0.5 does not come out as minus zero.
    if (text.isEmpty())
        return QStringLiteral("nulla ");
    return negative ? QStringLiteral("mínusz ") + text : text;
}

// Tells whether version1 is lower than version2, comparing the parts as numbers: 1.9.5 is lower
// than 1.10.0, although text order says otherwise. Equal versions give false, as does a version
// without exactly three parts, after a warning.
bool cutils::AzElsoVerzioszamKisebb(const QString &version1, const QString &version2)
{
    const QStringList a = version1.split(u'.');
    const QStringList b = version2.split(u'.');
    if (a.size() != 3 || b.size() != 3) {
        platform::current_messages().warning(QString(), QStringLiteral("A verzio szam nem osszehasonlithato!"));
        return false;
    }
    // Skips leading spaces and reads digits up to the first other character, so 5b counts as 5 and
    // a part without digits as 0. The bound on n prevents overflow.
    auto leading_number = [](const QString &part) {
        qsizetype i = 0;
        while (i < part.size() && part[i] == u' ')
            ++i;
        std::int64_t n = 0;
        for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9' && n < 100'000'000'000'000'000; ++i)
            n = n * 10 + (part[i].unicode() - u'0');
        return n;
    };
    for (int i = 0; i < 3; ++i) {
        const std::int64_t x = leading_number(a[i]), y = leading_number(b[i]);
        if (x != y)
            return x < y;
    }
    return false;
}

// Copies the settings row into globals(). With a null pointer or a cursor at its end the two
// lambdas return empty values, so the same code also fills in the defaults, such as port 25 and
// the default house customer.
void cutils::apply_global_settings(const core::Cursor *row)
{
    program_globals &g = globals();
    auto text = [row](const char *column) -> QString {
        if (!row || row->eof())
            return {};
        return row->get(QString::fromLatin1(column)).to_text().trimmed();
    };
    auto value = [row](const char *column) -> Value {
        if (!row || row->eof())
            return {};
        return row->get(QString::fromLatin1(column));
    };

    g.sregnev1 = text("nev1");
    g.sregnev2 = text("nev2");
    g.sregcim1 = text("cim1");
    g.sregcim2 = text("cim2");
    g.sregtel1 = text("tel1");
    g.sregwww = text("www");
    g.sregado1 = text("ado1");
    g.sregado2 = text("ado2");
    g.sregbank1 = text("bank1");
    g.sregbank2 = text("bank2");
    g.logofajl = text("logo");

    mail_account &m = g.omail;
    m.smtp_host = text("smtp");
    const Value port = value("smtp_port");
    m.smtp_port = port.is_null() ? 25 : static_cast<int>(port.to_int());
    if (value("smtp_auth").to_bool()) {
        m.auth_login = text("smtp_user");
        m.auth_password = text("smtp_pass");
    }
    m.from = text("email1");
    m.from_name = g.sregnev1;
    m.allow_plain_login = value("smtp_plain_login").to_bool();

    g.sszamlariport = text("szamlariport");
    const Value divisor = value("dimenzionalis_oszto");
    g.dimenzionalissulyoszto = divisor.is_null() ? Decimal() : divisor.to_decimal();
    g.ssms_vege = text("sms_vege");
    g.customer_service_email = text("customer_service_email");
    const Value house = value("house_customer_id");
    g.house_customer_id = house.is_null() ? program_globals::default_house_customer_id : static_cast<int>(house.to_int());

    // Put together from the fields assigned above, so it has to come after them. Carriage returns
    // separate its three lines.
    g.sinfo = g.sregnev1 + u'\r' + g.sregcim1 + QStringLiteral(", ") + g.sregcim2 + QStringLiteral(", Tel: ") + g.sregtel1 +
              u'\r' + g.sregwww;
}

// Uses a settings cursor that is already open in the session, or else loads the rows for the given
// zub value. A null zub in the table counts as 0.
void cutils::LoadGlobalSettings(bool zub, db::Connection &conn, core::DataSession &session)
{
    const QString alias = adapters::global_settings.alias();
    if (core::Cursor *open = session.find(alias)) {
        // The values must be copied before close, since the cursor belongs to the session.
        apply_global_settings(open);
        session.close(alias);
        return;
    }
    adapters::table_adapter settings(conn, session, adapters::global_settings,
                                     db::filter("where coalesce(zub, 0) = ? order by id", {Value(zub ? 1 : 0)}));
    // The rows are ordered by id, so the one with the lowest id supplies the settings. With no
    // rows the cursor is at its end and the defaults apply.
    settings.cursor().go_top();
    apply_global_settings(&settings.cursor());
}

// The instance is created on first use and lives until the program ends, so state such as the
// chosen printer is shared by all callers.
cutils &utils()
{
    static cutils u;
    return u;
}

} // namespace services
