#!/usr/bin/env python3
"""Logins under attack, driven against the CGI program of a site.

carga SITE N: a logged-in user's menu, timed one request after another
(N of them), while 20 clients send wrong logins as fast as they can, each
with unknown codes and a new client address every time (the costliest
attack: every one of them pays a key derivation). Prints p50 and p99 in ms
and the attackers' logins per second and share refused as busy.

tiempos SITE N: the median time of a wrong key for a known code against an
unknown one, and for a known identity number against an unknown one, the
four requests taken in turns N times, so that a change in the machine's load
weighs on all of them alike.
"""
import os
import random
import subprocess
import sys
import threading
import time


def pide(prog, query, ip):
    env = {"REQUEST_METHOD": "GET", "REMOTE_ADDR": ip, "GATEWAY_INTERFACE": "CGI/1.1", "QUERY_STRING": query}
    return subprocess.run([prog], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          cwd=os.path.dirname(prog)).stdout


def sesion(prog):
    out = pide(prog, "ACCION=MENU&USR=drapena&PWD=pena2024", "10.200.0.1").decode("latin-1")
    marca = 'name="SESIONID" value="'
    p = out.index(marca) + len(marca)
    return out[p:out.index('"', p)]


def carga(site, n):
    prog = os.path.join(site, "cgi-bin", "varuvaro")
    sid = sesion(prog)
    parar = threading.Event()
    cuentas = {"logins": 0, "ocupado": 0}
    cerrojo = threading.Lock()

    def atacante(k):
        r = random.Random(k)
        while not parar.is_set():
            ip = "10.%d.%d.%d" % (r.randrange(1, 200), r.randrange(256), r.randrange(1, 255))
            out = pide(prog, "ACCION=MENU&USR=X%08d&PWD=mala" % r.randrange(10**8), ip)
            with cerrojo:
                cuentas["logins"] += 1
                cuentas["ocupado"] += b"Servidor ocupado" in out

    hilos = [threading.Thread(target=atacante, args=(k,)) for k in range(20)]
    for h in hilos:
        h.start()
    time.sleep(2)
    inicio = time.monotonic()
    logins0 = cuentas["logins"]
    tiempos = []
    for _ in range(n):
        t = time.monotonic()
        out = pide(prog, "ACCION=MENU&SESIONID=" + sid, "10.200.0.1")
        tiempos.append((time.monotonic() - t) * 1000)
        if b"SESIONID" not in out:
            print("el menu no salio", file=sys.stderr)
    duracion = time.monotonic() - inicio
    logins = cuentas["logins"] - logins0
    parar.set()
    for h in hilos:
        h.join()
    tiempos.sort()
    p = lambda q: tiempos[min(len(tiempos) - 1, int(q * len(tiempos)))]
    print("menu p50 %.0f ms  p99 %.0f ms  | wrong logins %.1f/s, busy %.0f%%" %
          (p(0.50), p(0.99), logins / duracion, 100.0 * cuentas["ocupado"] / max(1, cuentas["logins"])))


def tiempos(site, n):
    prog = os.path.join(site, "cgi-bin", "varuvaro")
    pares = ((("known code DRLOPEZ", "ACCION=MENU&USR=DRLOPEZ&PWD=mala"),
              ("unknown code NOEXISTE", "ACCION=MENU&USR=NOEXISTE&PWD=mala")),
             (("known DNI 38922657X", "ACCION=ACCESOWEB&USR=38922657X&PWD=mala"),
              ("unknown DNI 00000001R", "ACCION=ACCESOWEB&USR=00000001R&PWD=mala")))
    peticiones = [p for par in pares for p in par]
    t = {nombre: [] for nombre, _ in peticiones}
    for ronda in range(n + 3):  # the first three warm the caches
        for nombre, query in peticiones:
            a = time.monotonic()
            pide(prog, query, "10.100.0.1")
            if ronda >= 3:
                t[nombre].append((time.monotonic() - a) * 1000)
    mediana = lambda v: sorted(v)[len(v) // 2]
    for (a, _), (b, _) in pares:
        ma, mb = mediana(t[a]), mediana(t[b])
        print("%-22s median %6.1f ms | %-22s median %6.1f ms | difference %+.1f%%" %
              (a, ma, b, mb, 100.0 * (mb - ma) / ma))


if __name__ == "__main__":
    if sys.argv[1] == "carga":
        carga(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "tiempos":
        tiempos(sys.argv[2], int(sys.argv[3]))
