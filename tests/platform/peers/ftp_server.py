# An FTP server for the upload tests: pyftpdlib on a free loopback port with
# one user who may write into the given folder, explicit TLS (AUTH TLS) when a
# certificate is given, an optional limit on how fast it reads uploads, and
# optionally active data connections only.
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--folder", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--read-limit", type=int, default=0)
    ap.add_argument("--active-only", action="store_true")
    args = ap.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.folder, perm="elradfmw")
    if args.cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class DataHandler(TLS_DTPHandler):
            # libcurl starts TLS on a passive data connection before it sends
            # STOR; pyftpdlib would take that early ClientHello for a hang-up.
            def readable(self):
                if self._ssl_accepting:
                    return True
                return super().readable()

        from OpenSSL import SSL

        class Handler(TLS_FTPHandler):
            @classmethod
            def get_ssl_context(cls):
                # A data connection resumes the control connection's TLS
                # session, which needs a session id context.
                fresh = cls.ssl_context is None
                context = super().get_ssl_context()
                if fresh:
                    context.set_session_id(b"pakro-ftp-test")
                return context
        Handler.dtp_handler = DataHandler
        Handler.certfile = args.cert
        Handler.keyfile = args.key
    else:
        class Handler(FTPHandler):
            pass
    Handler.authorizer = authorizer
    if args.active_only:
        # No passive data connections: a client that asks for one is refused.
        Handler.proto_cmds = {k: v for k, v in Handler.proto_cmds.items() if k not in ("PASV", "EPSV")}
    if args.read_limit:
        class Throttled(ThrottledDTPHandler):
            pass
        Throttled.read_limit = args.read_limit
        Handler.dtp_handler = Throttled
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
