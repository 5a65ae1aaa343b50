#!/usr/bin/env python3
"""Writes reduced copies of the Liberation faces the reports embed: only the
letters a report can draw (the Windows code page, and the characters the
Symbol face is drawn with, read from the canvas's own table), without
hinting instructions, glyph names or layout tables. libharu keeps only the
glyphs a report uses but copies every other table whole, so that each
embedded face cost some 65 KB to compress per report; the outlines stay as
they are.
Usage: fuentes_reducidas.py PdfCanvas.cpp SOURCE_DIR OUT_DIR FACE..."""
import os
import re
import sys

from fontTools import subset


def simbolo(canvas):
    """The Unicode targets of the Symbol code page, from kUnicodeSymbol."""
    texto = open(canvas, encoding="utf-8").read()
    m = re.search(r"kUnicodeSymbol\[224\]\s*=\s*\{(.*?)\};", texto, re.S)
    if not m:
        sys.exit("fuentes_reducidas: no kUnicodeSymbol table in " + canvas)
    valores = [int(v, 0) for v in re.findall(r"0x[0-9A-Fa-f]+|\b0\b", m.group(1))]
    if len(valores) != 224:
        sys.exit("fuentes_reducidas: kUnicodeSymbol has %d entries, not 224" % len(valores))
    return {v for v in valores if v}


def letras(canvas):
    r = simbolo(canvas)
    for b in range(0x20, 0x100):
        try:
            r.add(ord(bytes([b]).decode("cp1252")))
        except UnicodeDecodeError:
            pass
    r.add(0xA0)
    return sorted(r)


def main():
    canvas, origen, destino, caras = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    unicodes = letras(canvas)
    os.makedirs(destino, exist_ok=True)
    opciones = subset.Options()
    opciones.hinting = False
    opciones.glyph_names = False
    opciones.layout_features = []
    opciones.drop_tables += ["GSUB", "GPOS", "GDEF", "kern", "gasp", "FFTM", "DSIG"]
    opciones.name_IDs = [0, 1, 2, 3, 4, 5, 6]
    opciones.notdef_outline = True
    opciones.recalc_timestamp = False
    for cara in caras:
        fuente = subset.load_font(os.path.join(origen, cara + ".ttf"), opciones)
        s = subset.Subsetter(opciones)
        s.populate(unicodes=unicodes)
        s.subset(fuente)
        tmp = os.path.join(destino, cara + ".ttf.tmp")
        subset.save_font(fuente, tmp, opciones)
        os.replace(tmp, os.path.join(destino, cara + ".ttf"))


if __name__ == "__main__":
    main()
