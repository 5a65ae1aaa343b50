#!/usr/bin/python3
"""A stand-in for the external reports service, for tests and the demo.

Speaks the portal's SOAP 1.1 contract on 127.0.0.1: ObtenerListado_Particular
(a patient's reports by DNI, or a centre's reports by "|"-separated NAME=VALUE
filters) and ObtenerInforme_Particular (one report as a Base64 PDF, or
ERRORANALISIS). Every request is recorded byte for byte in the work directory
(peticion-N.bin, in arrival order) so that tests can check what the portal
sent. The file "modo" in the work directory, read at every request, switches
the answer: normal, chunked, lento (answers after a long pause), mudo (never
answers), basura, fallo (SOAP fault), falloanalisis (an unknown
analysis reported in a SOAP fault), enorme (50 MB), corta (closes mid-answer).

Standard library only: run it with /usr/bin/python3.
"""
import argparse
import base64
import os
import socket
import socketserver
import sys
import threading
import time

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"

# (centre, REFERENCIA, FINGRESO, FEMISION, ESTADO, CODIGOINTERNET, DNI)
INFORMES = [
    ("VORTANELA", "7001", "20240301093000", "20240302120000", "4", "K7001", "12345678Z"),
    ("VORTANELA", "7003", "20240115081500", "20240116100000", "3", "K7003", "12345678Z"),
    ("VORTANELA", "7002", "20240220110000", "", "1", "K7002", "12345678Z"),
    ("CENTRO2", "7101", "20240305080000", "20240306090000", "3", "K7101", "87654321X"),
    ("CENTRO2", "7102", "20240310080000", "", "2", "K7102", "87654321X"),
    ("VORTANELA", "7201", "20240405090000", "20240406090000", "4", "K7201", "100006"),
    ("VORTANELA", "7301", "20240510083000", "20240511100000", "3", "K7301", "38922657X"),
    ("VORTANELA", "7302", "20240612091500", "", "2", "K7302", "38922657X"),
]
PACIENTES = {
    "12345678Z": ("MAR\u00cdA", "PE\u00d1A G\u00d3MEZ", "19800102", "M"),
    "87654321X": ("JUAN", "L\u00d3PEZ RU\u00cdZ", "19751224", "H"),
    "100006": ("ELENA", "MART\u00cdN SOLA", "19650310", "M"),
    "38922657X": ("LUC\u00cdA", "FERN\u00c1NDEZ ORTIZ", "19880214", "M"),
}


def pdf_informe(texto):
    """A small one-page PDF whose page says `texto` (ASCII)."""
    contenido = ("BT /F1 18 Tf 72 720 Td (%s) Tj ET" % texto).encode("ascii")
    objetos = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(contenido) + contenido + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    salida = b"%PDF-1.4\n"
    posiciones = []
    for n, cuerpo in enumerate(objetos, 1):
        posiciones.append(len(salida))
        salida += b"%d 0 obj\n" % n + cuerpo + b"\nendobj\n"
    xref = len(salida)
    salida += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objetos) + 1)
    for p in posiciones:
        salida += b"%010d 00000 n \n" % p
    salida += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objetos) + 1, xref)
    return salida


def escapa(texto):
    return texto.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def valor(xml, etiqueta):
    inicio = xml.find("<%s>" % etiqueta)
    if inicio < 0:
        return ""
    inicio += len(etiqueta) + 2
    fin = xml.find("</%s>" % etiqueta, inicio)
    texto = xml[inicio:fin]
    return texto.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")


def bloque(inf):
    centro, ref, fing, femi, estado, codigo, dni = inf
    nombre, apellidos, fnac, sexo = PACIENTES[dni]
    campos = [("REFERENCIA", ref), ("FINGRESO", fing), ("FEMISION", femi), ("NIF", dni), ("NOMBRE", nombre),
              ("APELLIDOS", apellidos), ("SEXO", sexo), ("FNACIMIENTO", fnac), ("ESTADO", estado),
              ("CODIGOINTERNET", codigo)]
    return "<PACIENTE>" + "".join("<%s>%s</%s>" % (k, escapa(v), k) for k, v in campos) + "</PACIENTE>"


def filtra(parametros, centro):
    """The reports a listing asks for: a bare DNI, or NAME=VALUE filters."""
    if "=" not in parametros:
        return [i for i in INFORMES if i[6] == parametros.strip() and i[0] == centro]
    filtros = dict(p.split("=", 1) for p in parametros.split("|") if "=" in p)
    elegidos = []
    for i in INFORMES:
        if i[0] != centro:
            continue
        fecha = int(i[2][:8])
        if "FechaInicio" in filtros and fecha < int(filtros["FechaInicio"]):
            continue
        if "FechaFin" in filtros and fecha > int(filtros["FechaFin"]):
            continue
        if "DNI" in filtros and filtros["DNI"] != i[6]:
            continue
        if "Laboratorio" in filtros and int(filtros["Laboratorio"]) != int(i[1]):
            continue
        if "Apellidos" in filtros and not PACIENTES[i[6]][1].upper().startswith(filtros["Apellidos"]):
            continue
        elegidos.append(i)
    return elegidos


def sobre(ns, operacion, interior):
    return ('<s:Envelope xmlns:s="%s"><s:Body><%sResponse xmlns="%s">%s</%sResponse></s:Body></s:Envelope>'
            % (SOAP, operacion, ns, interior, operacion))


def responde_listado(ns, cuerpo):
    elegidos = filtra(valor(cuerpo, "Parametros"), valor(cuerpo, "Centro"))
    documento = "<LISTADO>" + "".join(bloque(i) for i in elegidos) + "</LISTADO>"
    interior = "<ObtenerListado_ParticularResult>%s</ObtenerListado_ParticularResult>" % escapa(documento)
    return sobre(ns, "ObtenerListado_Particular", interior)


def responde_informe(ns, cuerpo):
    sid, _, fecha = valor(cuerpo, "Parametros").partition("|")
    centro = valor(cuerpo, "Centro")
    for i in INFORMES:
        if i[0] == centro and i[1] == sid and i[2][:8] == fecha:
            pdf = pdf_informe("Informe externo %s del %s" % (sid, fecha))
            stream = base64.encodebytes(pdf).decode("ascii").replace("\n", "\r\n")
            interior = ("<ObtenerInforme_ParticularResult>&lt;RESULTADO&gt;OK&lt;/RESULTADO&gt;"
                        "</ObtenerInforme_ParticularResult><Stream>%s</Stream>" % stream)
            return sobre(ns, "ObtenerInforme_Particular", interior)
    interior = ("<ObtenerInforme_ParticularResult>&lt;ERROR&gt;ERRORANALISIS&lt;/ERROR&gt;"
                "</ObtenerInforme_ParticularResult><Stream></Stream>")
    return sobre(ns, "ObtenerInforme_Particular", interior)


FALLO = ('<s:Envelope xmlns:s="%s"><s:Body><s:Fault><faultcode>s:Server</faultcode>'
         '<faultstring xml:lang="es-ES">Error interno del servicio de informes</faultstring>'
         '</s:Fault></s:Body></s:Envelope>' % SOAP)
# An unknown analysis, as some versions of the service name it: in a fault.
FALLO_ANALISIS = FALLO.replace("Error interno del servicio de informes", "ERRORANALISIS: an\u00e1lisis no existe")


class Atiende(socketserver.BaseRequestHandler):
    def lee_peticion(self):
        datos = b""
        self.request.settimeout(10)
        while b"\r\n\r\n" not in datos:
            trozo = self.request.recv(65536)
            if not trozo:
                return datos
            datos += trozo
        cabecera, _, cuerpo = datos.partition(b"\r\n\r\n")
        largo = 0
        for linea in cabecera.split(b"\r\n"):
            if linea.lower().startswith(b"content-length:"):
                largo = int(linea.split(b":", 1)[1])
        while len(cuerpo) < largo:
            trozo = self.request.recv(65536)
            if not trozo:
                break
            cuerpo += trozo
        return cabecera + b"\r\n\r\n" + cuerpo

    def handle(self):
        srv = self.server
        crudo = self.lee_peticion()
        with srv.cerrojo:
            srv.cuenta += 1
            with open(os.path.join(srv.dir, "peticion-%d.bin" % srv.cuenta), "wb") as f:
                f.write(crudo)
        modo = srv.modo()
        try:
            self.contesta(modo, crudo)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            pass

    def contesta(self, modo, crudo):
        enviar = self.request.sendall
        if modo == "mudo":
            time.sleep(60)
            return
        if modo == "basura":
            enviar(b"\x00\xffESTO NO ES HTTP\r\n<<<>>>")
            return
        if modo == "enorme":
            enviar(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                   b"Content-Length: 52428800\r\nConnection: close\r\n\r\n")
            trozo = b"A" * 65536
            for _ in range(800):
                enviar(trozo)
            return
        texto = crudo.decode("utf-8", "replace")
        cabecera, _, cuerpo = texto.partition("\r\n\r\n")
        accion = ""
        for linea in cabecera.split("\r\n"):
            if linea.lower().startswith("soapaction:"):
                accion = linea.split(":", 1)[1].strip().strip('"')
        ns, _, operacion = accion.rpartition("IInformeNET/")
        estado = "200 OK"
        if modo == "fallo":
            respuesta, estado = FALLO, "500 Internal Server Error"
        elif modo == "falloanalisis" and operacion == "ObtenerInforme_Particular":
            respuesta, estado = FALLO_ANALISIS, "500 Internal Server Error"
        elif operacion == "ObtenerListado_Particular":
            respuesta = responde_listado(ns, cuerpo)
        elif operacion == "ObtenerInforme_Particular":
            respuesta = responde_informe(ns, cuerpo)
        else:
            respuesta, estado = FALLO, "500 Internal Server Error"
        datos = respuesta.encode("utf-8")
        if modo == "chunked":
            enviar(("HTTP/1.1 %s\r\nContent-Type: text/xml; charset=utf-8\r\nTransfer-Encoding: chunked\r\n"
                    "Connection: close\r\n\r\n" % estado).encode("ascii"))
            for p in range(0, len(datos), 97):
                trozo = datos[p:p + 97]
                enviar(b"%x\r\n" % len(trozo) + trozo + b"\r\n")
            enviar(b"0\r\n\r\n")
            return
        cabeceras = ("HTTP/1.1 %s\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: %d\r\n"
                     "Connection: close\r\n\r\n" % (estado, len(datos))).encode("ascii")
        if modo == "corta":
            enviar(cabeceras + datos[:len(datos) // 2])
            return
        if modo == "lento":
            enviar(cabeceras)
            time.sleep(30)
        enviar(cabeceras + datos if modo != "lento" else datos)


class Servidor(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, puerto, directorio):
        super().__init__(("127.0.0.1", puerto), Atiende)
        self.dir = directorio
        self.cuenta = 0
        self.cerrojo = threading.Lock()

    def modo(self):
        try:
            with open(os.path.join(self.dir, "modo")) as f:
                return f.read().strip() or "normal"
        except OSError:
            return "normal"


def main():
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    args.add_argument("--puerto", type=int, default=0, help="port on 127.0.0.1 (0: any free one)")
    args.add_argument("--dir", required=True, help="work directory: requests, the file modo, the file puerto")
    opciones = args.parse_args()
    os.makedirs(opciones.dir, exist_ok=True)
    servidor = Servidor(opciones.puerto, opciones.dir)
    puerto = servidor.server_address[1]
    temporal = os.path.join(opciones.dir, "puerto.tmp")
    with open(temporal, "w") as f:
        f.write("%d\n" % puerto)
    os.replace(temporal, os.path.join(opciones.dir, "puerto"))
    print("servicio de informes falso en 127.0.0.1:%d" % puerto, flush=True)
    servidor.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
