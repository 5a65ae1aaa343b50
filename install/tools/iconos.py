#!/usr/bin/python3
# Draws the portal's button pictures (public/images/*.gif) in the colours of
# estilo.css. Run with Debian's python3 (python3-pil):
#   /usr/bin/python3 install/tools/iconos.py install/site/cgi-bin/public/images
import sys
from PIL import Image, ImageDraw

AZUL = (31, 95, 139)
BLANCO = (255, 255, 255)
VERDE = (46, 125, 50)
ROJO = (163, 38, 42)
S = 4  # drawn at 4x and reduced, for smooth edges


def lienzo(tam, color):
    im = Image.new("RGB", (tam * S, tam * S), BLANCO)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle([S, S, tam * S - S - 1, tam * S - S - 1], radius=tam * S // 6, fill=color)
    return im, d


def guarda(im, tam, ruta):
    im = im.resize((tam, tam), Image.LANCZOS)
    im.convert("P", palette=Image.ADAPTIVE, colors=64).save(ruta)


def p(v):
    return [x * S for x in v]


def lupa(d, k=1.0):
    d.ellipse(p([13 * k, 11 * k, 31 * k, 29 * k]), outline=BLANCO, width=int(4 * S * k))
    d.line(p([28 * k, 26 * k, 37 * k, 36 * k]), fill=BLANCO, width=int(5 * S * k))


def documento(d):
    d.rectangle(p([14, 9, 34, 39]), outline=BLANCO, width=3 * S)


def dibuja(nombre, tam, color, figura, destino):
    im, d = lienzo(tam, color)
    figura(d)
    guarda(im, tam, f"{destino}/{nombre}.gif")


def consulta(d):
    lupa(d)


def estado(d):
    documento(d)
    d.line(p([24, 15, 24, 31]), fill=BLANCO, width=3 * S)
    d.polygon(p([18, 26, 30, 26, 24, 33]), fill=BLANCO)


def monitor(d):
    d.line(p([10, 38, 38, 38]), fill=BLANCO, width=2 * S)
    d.line(p([11, 32, 18, 22, 25, 28, 31, 14, 37, 18]), fill=BLANCO, width=3 * S, joint="curve")


def peticiones(d):
    documento(d)
    d.rectangle(p([19, 7, 29, 12]), fill=BLANCO)
    d.line(p([24, 18, 24, 32]), fill=BLANCO, width=3 * S)
    d.line(p([17, 25, 31, 25]), fill=BLANCO, width=3 * S)


def labo(d):
    d.polygon(p([20, 9, 28, 9, 28, 20, 37, 37, 11, 37, 20, 20]), outline=BLANCO, width=3 * S)
    d.polygon(p([15, 30, 33, 30, 35, 35, 13, 35]), fill=BLANCO)


def centros(d):
    d.polygon(p([9, 15, 20, 15, 23, 19, 39, 19, 39, 37, 9, 37]), outline=BLANCO, width=3 * S)
    d.line(p([9, 23, 39, 23]), fill=BLANCO, width=2 * S)


def usr(d):
    d.ellipse(p([18, 9, 30, 21]), fill=BLANCO)
    d.pieslice(p([11, 23, 37, 49]), 180, 360, fill=BLANCO)


def salir(d):
    d.rectangle(p([7, 5, 14, 19]), outline=BLANCO, width=2 * S)
    d.line(p([11, 12, 19, 12]), fill=BLANCO, width=2 * S)
    d.polygon(p([16, 8, 20, 12, 16, 16]), fill=BLANCO)


def csv(d):
    for y in (8, 12, 16):
        d.line(p([6, y, 18, y]), fill=BLANCO, width=S)
    for x in (10, 14):
        d.line(p([x, 6, x, 18]), fill=BLANCO, width=S)
    d.rectangle(p([6, 6, 18, 18]), outline=BLANCO, width=S)


def consulta_p(d):
    lupa(d, 0.5)


def cruz(d):
    d.line(p([7, 7, 17, 17]), fill=BLANCO, width=3 * S)
    d.line(p([17, 7, 7, 17]), fill=BLANCO, width=3 * S)


def marca(d):
    d.line(p([6, 12, 10, 16, 18, 7]), fill=BLANCO, width=3 * S, joint="curve")


def prohibido(d):
    d.ellipse(p([6, 6, 18, 18]), outline=BLANCO, width=2 * S)
    d.line(p([8, 16, 16, 8]), fill=BLANCO, width=2 * S)


def mas(d):
    d.line(p([12, 6, 12, 18]), fill=BLANCO, width=3 * S)
    d.line(p([6, 12, 18, 12]), fill=BLANCO, width=3 * S)


def peticiones_p(d):
    d.rectangle(p([7, 4, 17, 20]), outline=BLANCO, width=2 * S)
    d.line(p([12, 8, 12, 16]), fill=BLANCO, width=2 * S)
    d.line(p([8, 12, 16, 12]), fill=BLANCO, width=2 * S)


def lapiz(d):
    d.line(p([7, 17, 17, 7]), fill=BLANCO, width=4 * S)
    d.polygon(p([5, 19, 6, 15, 9, 18]), fill=BLANCO)


def matraz(d):
    d.line(p([10, 5, 14, 5]), fill=BLANCO, width=2 * S)
    d.polygon(p([10, 6, 14, 6, 14, 10, 19, 19, 5, 19, 10, 10]), outline=BLANCO, width=2 * S)


if __name__ == "__main__":
    destino = sys.argv[1]
    for nombre, figura in [("consultabig", consulta), ("estadobig", estado), ("monitorbig", monitor),
                           ("peticionesbig", peticiones), ("labobig", labo), ("centrosbig", centros),
                           ("usrbig", usr)]:
        dibuja(nombre, 48, AZUL, figura, destino)
    for nombre, color, figura in [("salir", AZUL, salir), ("csv", VERDE, csv), ("consulta", AZUL, consulta_p),
                                  ("borrar", ROJO, cruz), ("activar", VERDE, marca),
                                  ("desactivar", ROJO, prohibido), ("crear", AZUL, mas),
                                  ("modificar", AZUL, lapiz), ("peticiones", AZUL, peticiones_p),
                                  ("micro", VERDE, matraz)]:
        dibuja(nombre, 24, color, figura, destino)
