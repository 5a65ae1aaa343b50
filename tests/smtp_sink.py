#!/usr/bin/python3
"""An SMTP server on loopback that saves every message it receives, for the
tests and the demo. Each message becomes OUTDIR/NNN.eml, preceded by the
envelope and how it arrived (X-Envelope-From, X-Envelope-To, X-TLS, X-Auth).

Usage: smtp_sink.py --port N --out DIR [--mode plain|starttls|smtps]
                    [--cert PEM --key PEM] [--user U --password P]
                    [--refuse-rcpt] [--silent]
  plain     no TLS offered
  starttls  STARTTLS offered and required before mail and login
  smtps     TLS from the first byte
  --refuse-rcpt  every recipient is refused (550)
  --silent       accepts connections and never answers (a server that hangs)
Runs until SIGTERM or SIGINT. Needs python3-aiosmtpd: run with /usr/bin/python3.
"""
import argparse
import os
import signal
import socket
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Buzon:
    def __init__(self, carpeta, rechaza):
        self.carpeta = carpeta
        self.rechaza = rechaza
        self.n = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.rechaza:
            return '550 5.1.1 Destinatario rechazado'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.n += 1
            nombre = os.path.join(self.carpeta, '%03d.eml' % self.n)
        tls = server.transport.get_extra_info('ssl_object') if server.transport else None
        cabecera = 'X-Envelope-From: %s\r\nX-Envelope-To: %s\r\nX-TLS: %s\r\nX-Auth: %s\r\n' % (
            envelope.mail_from, ','.join(envelope.rcpt_tos), tls.version() if tls else 'no',
            session.auth_data.login.decode() if session.authenticated and session.auth_data else 'no')
        tmp = nombre + '.tmp'
        with open(tmp, 'wb') as f:
            f.write(cabecera.encode() + envelope.original_content)
        os.rename(tmp, nombre)
        return '250 Message accepted'


def autenticador(usuario, clave):
    def comprueba(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == usuario
              and auth_data.password.decode() == clave)
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)
    return comprueba


def silencioso(puerto):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('127.0.0.1', puerto))
    s.listen(16)
    conexiones = []
    while True:
        c, _ = s.accept()
        conexiones.append(c)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--port', type=int, required=True)
    p.add_argument('--out', required=True)
    p.add_argument('--mode', default='plain', choices=['plain', 'starttls', 'smtps'])
    p.add_argument('--cert')
    p.add_argument('--key')
    p.add_argument('--user')
    p.add_argument('--password')
    p.add_argument('--refuse-rcpt', action='store_true')
    p.add_argument('--silent', action='store_true')
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    if a.silent:
        signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
        silencioso(a.port)
        return
    ctx = None
    if a.mode != 'plain':
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.cert, a.key)
    opciones = dict(hostname='127.0.0.1', port=a.port)
    if a.user:
        opciones.update(authenticator=autenticador(a.user, a.password or ''), auth_require_tls=a.mode != 'plain')
    if a.mode == 'starttls':
        opciones.update(tls_context=ctx, require_starttls=True)
    elif a.mode == 'smtps':
        opciones.update(ssl_context=ctx)
    c = Controller(Buzon(a.out, a.refuse_rcpt), **opciones)
    c.start()
    fin = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: fin.set())
    signal.signal(signal.SIGINT, lambda *_: fin.set())
    fin.wait()
    c.stop()


if __name__ == '__main__':
    main()
