#!/usr/bin/python3
# Draws the small pictures of the analysis lists, the monitor and the
# catalogue (status marks, row marks, paging arrows, report buttons, tree and
# test-class icons) in the colours of estilo.css. Run with Debian's python3:
#   /usr/bin/python3 install/tools/iconos_listas.py install/site/cgi-bin/public/images
import sys
from PIL import Image, ImageDraw

AZUL = (31, 95, 139)
S = 4


def nuevo(tam):
    im = Image.new("RGBA", (tam * S, tam * S), (255, 255, 255, 0))
    return im, ImageDraw.Draw(im)


def guarda(im, tam, ruta):
    im = im.resize((tam, tam), Image.LANCZOS)
    if ruta.endswith(".png"):
        im.save(ruta)
    else:
        # Edges are blended on white; what the figure leaves empty stays
        # transparent, so spacers and dots sit on shaded rows without a box.
        fondo = Image.new("RGB", im.size, (255, 255, 255))
        fondo.paste(im, mask=im.split()[3])
        gif = fondo.convert("P", palette=Image.ADAPTIVE, colors=31)
        vacio = im.split()[3].point(lambda a: 255 if a < 64 else 0)
        gif.paste(31, mask=vacio)
        gif.save(ruta, transparency=31)


def punto(color):
    def f(d, t):
        d.ellipse([2 * S, 2 * S, (t - 2) * S, (t - 2) * S], fill=color)
    return f


def cuadro(color):
    def f(d, t):
        d.rounded_rectangle([2 * S, 2 * S, (t - 2) * S, (t - 2) * S], radius=2 * S, fill=color)
    return f


def flecha(derecha):
    def f(d, t):
        if derecha:
            d.polygon([5 * S, 2 * S, 5 * S, 14 * S, 13 * S, 8 * S], fill=AZUL)
        else:
            d.polygon([11 * S, 2 * S, 11 * S, 14 * S, 3 * S, 8 * S], fill=AZUL)
    return f


def documento(color):
    def f(d, t):
        d.rectangle([3 * S, 1 * S, 15 * S, 19 * S], fill=(255, 255, 255), outline=color, width=S)
        d.rectangle([3 * S, 12 * S, 15 * S, 19 * S], fill=color)
    return f


def candado(d, t):
    d.arc([4 * S, 1 * S, 10 * S, 9 * S], 180, 360, fill=(90, 90, 90), width=S + S // 2)
    d.rectangle([3 * S, 6 * S, 11 * S, 13 * S], fill=(90, 90, 90))


def aviso(d, t):
    d.polygon([7 * S, 1 * S, 13 * S, 13 * S, 1 * S, 13 * S], fill=(230, 170, 0))
    d.line([7 * S, 5 * S, 7 * S, 9 * S], fill=(255, 255, 255), width=S + S // 2)


def nada(d, t):
    pass


FIGURAS = [
    ("rojo.gif", 12, punto((192, 57, 43))), ("naranja.gif", 12, punto((230, 126, 34))),
    ("verde.gif", 12, punto((39, 174, 96))), ("azul.gif", 12, punto((46, 109, 164))),
    ("nada.gif", 12, nada), ("web.gif", 12, punto(AZUL)), ("Candado.png", 14, candado),
    ("warning.png", 14, aviso), ("Anterior.png", 16, flecha(False)), ("Siguiente.png", 16, flecha(True)),
    ("pdf.gif", 20, documento((163, 38, 42))), ("pdf2.gif", 20, documento(AZUL)),
    ("cero.gif", 12, cuadro((149, 165, 166))), ("uno.gif", 12, cuadro(AZUL)),
    ("dos.gif", 12, cuadro((46, 134, 193))), ("tres.gif", 12, cuadro((93, 173, 226))),
    ("perfil.gif", 12, cuadro((142, 68, 173))), ("prueba.gif", 12, cuadro(AZUL)),
    ("muestra.gif", 12, cuadro((22, 160, 133))),
]

if __name__ == "__main__":
    destino = sys.argv[1]
    for nombre, tam, figura in FIGURAS:
        im, d = nuevo(tam)
        figura(d, tam)
        guarda(im, tam, f"{destino}/{nombre}")
