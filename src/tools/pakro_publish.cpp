// The update publisher's tool, run on the firm's machine that holds the secret key.
//
//   pakro_publish keys SECRET_KEY_FILE
//       makes a key pair: the secret key goes into the new file (owner only),
//       the public key is printed for the build setting PAKRO_UPDATE_PUBLIC_KEY.
//   pakro_publish sign SECRET_KEY_FILE MANIFEST ROOT
//       fills sha256, meret and verzio of every row from the published files
//       under ROOT (the update server's document folder) and writes MANIFEST
//       and MANIFEST.sig.

#include "platform/update_manifest.h"
#include "platform/update_signature.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("pakro_publish keys SECRET_KEY_FILE\n"
               "pakro_publish sign SECRET_KEY_FILE MANIFEST ROOT\n",
               stderr);
    return 2;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    namespace sig = platform::update_signature;
    if (args.size() == 2 && args[0] == u"keys") {
        const sig::key_pair k = sig::make_keys();
        QString error;
        if (!sig::write_secret_key_file(args[1], k.secret_key, &error))
            return fail(error);
        std::printf("%s\n", k.public_key.toHex().constData());
        return 0;
    }
    if (args.size() == 4 && args[0] == u"sign") {
        QString error;
        const auto secret = sig::read_secret_key_file(args[1], &error);
        if (!secret)
            return fail(error);
        const platform::publish_result r = platform::publish_update_manifest(args[2], args[3], *secret);
        if (!r.ok())
            return fail(r.error);
        std::printf("%d sor aláírva: %s\n", r.rows, args[2].toLocal8Bit().constData());
        return 0;
    }
    return usage();
}
