# An SMTP server for the mail tests: aiosmtpd on a free loopback port, with an
# optional login (one user, chosen mechanisms) and STARTTLS on a given
# certificate. Every message that arrives is written to the message folder as
# JSON: envelope, greeting name, whether TLS and a login were used, and the
# decoded subject, sender, recipient and HTML body.
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--folder", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--mechanisms", default="PLAIN,LOGIN")
    ap.add_argument("--refuse", default="")
    args = ap.parse_args()

    class Handler:
        count = 0

        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if args.refuse and address == args.refuse:
                return "550 5.1.1 Nincs ilyen postafiók"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            Handler.count += 1
            msg = email.message_from_bytes(envelope.original_content or envelope.content, policy=email.policy.default)
            body = msg.get_body(preferencelist=("html",))
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "helo": session.host_name,
                "tls": session.ssl is not None,
                "authenticated": bool(session.authenticated),
                "subject": str(msg["subject"]),
                "from": str(msg["from"]),
                "to": str(msg["to"]),
                "content_type": body.get_content_type() if body else "",
                "html": body.get_content() if body else "",
            }
            with open(os.path.join(args.folder, "message%d.json" % Handler.count), "w", encoding="utf-8") as f:
                json.dump(record, f, ensure_ascii=False)
            return "250 2.0.0 Message accepted"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)
    every = {"PLAIN", "LOGIN"}
    offered = set(m.strip().upper() for m in args.mechanisms.split(",") if m.strip())

    def factory():
        kwargs = dict(hostname="teszt.pakro.local", tls_context=tls, enable_SMTPUTF8=True)
        if args.user:
            kwargs.update(authenticator=authenticator, auth_required=True,
                          auth_require_tls=tls is not None, auth_exclude_mechanism=every - offered)
        return SMTP(Handler(), **kwargs)

    async def serve():
        server = await asyncio.get_running_loop().create_server(factory, "127.0.0.1", 0)
        print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    try:
        asyncio.run(serve())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
