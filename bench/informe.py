#!/usr/bin/env python3
"""Writes a laboratory report document of about N pages, in Windows-1252, in
the form the report engine produces (layout comments, header, footer,
result tables), for the typesetting benchmark and the end-to-end tests.
Usage: informe.py PAGES OUT.html"""
import sys

paginas = int(sys.argv[1])
out = sys.argv[2]

CAB = """<!--ZEPAL CAB-->
<TABLE WIDTH="100%" CELLPADDING="2" CELLSPACING="0" BORDER="0">
<TR><TD WIDTH="60%"><FONT SIZE="5"><B>Laboratorio de An&aacute;lisis Cl&iacute;nicos</B></FONT><BR>
<FONT SIZE="2">C/ Mayor 12, 28013 Madrid &middot; Tel. 912 345 678</FONT></TD>
<TD ALIGN="RIGHT" VALIGN="TOP"><FONT SIZE="2">Informe n&ordm; 2024-000123<BR>P&aacute;gina {NP} de {PT}</FONT></TD></TR>
</TABLE>
<HR SIZE="1" COLOR="#004080">
<!--ZEPAL /CAB-->
<!--ZEPAL PIE-->
<HR SIZE="1" COLOR="#004080">
<CENTER><FONT SIZE="1">Los resultados se refieren exclusivamente a las muestras analizadas. Validado por: Dra. Mar&iacute;a Pe&ntilde;a G&oacute;mez</FONT></CENTER>
<!--ZEPAL /PIE-->
"""

PACIENTE = """<TABLE WIDTH="100%" BORDER="1" BORDERCOLOR="#7F9FBF" CELLPADDING="3" CELLSPACING="0" BGCOLOR="#EEF3F8">
<TR><TD WIDTH="15%"><B>Paciente</B></TD><TD>GARC&Iacute;A L&Oacute;PEZ, JOS&Eacute; MAR&Iacute;A</TD>
<TD WIDTH="15%"><B>Historia</B></TD><TD WIDTH="20%">000123456</TD></TR>
<TR><TD><B>Fecha nac.</B></TD><TD>12/03/1961 (63 a&ntilde;os)</TD><TD><B>Sexo</B></TD><TD>Var&oacute;n</TD></TR>
<TR><TD><B>M&eacute;dico</B></TD><TD>Dr. Antonio Ruiz Sanz</TD><TD><B>Fecha</B></TD><TD>10/01/2024</TD></TR>
</TABLE><BR>
"""

PRUEBAS = [
    ("Hemat\xedes", "4.85", "x10\xb9\xb2/L", "4.50 - 5.90"),
    ("Hemoglobina", "14.2", "g/dL", "13.0 - 17.5"),
    ("Hematocrito", "42.1", "%", "40.0 - 52.0"),
    ("V.C.M.", "86.8", "fL", "80.0 - 100.0"),
    ("Leucocitos", "11.8", "x10\xb9/L", "4.0 - 11.0"),
    ("Plaquetas", "245", "x10\xb9/L", "150 - 400"),
    ("Glucosa", "112", "mg/dL", "70 - 110"),
    ("Urea", "38", "mg/dL", "15 - 45"),
    ("Creatinina", "0.94", "mg/dL", "0.70 - 1.20"),
    ("Colesterol total", "212", "mg/dL", "< 200"),
    ("Triglic\xe9ridos", "145", "mg/dL", "< 150"),
    ("Sodio", "141", "mmol/L", "135 - 145"),
    ("Potasio", "4.3", "mmol/L", "3.5 - 5.1"),
    ("Prote\xedna C reactiva", "0.6", "mg/dL", "< 0.5"),
    ("\xb5-Albumina", "12", "\xb5g/mL", "< 30"),
]

SECCIONES = ["HEMATOLOG\xcdA", "BIOQU\xcdMICA", "IONES", "PROTE\xcdNAS", "ORINA", "HORMONAS"]


def seccion(n, filas):
    s = ['<FONT SIZE="4" COLOR="#004080"><B>%s</B></FONT><BR>' % SECCIONES[n % len(SECCIONES)]]
    s.append('<TABLE WIDTH="100%" CELLPADDING="2" CELLSPACING="0" BORDER="0">')
    s.append('<TR BGCOLOR="#D8E4F0"><TD WIDTH="40%"><B>Prueba</B></TD><TD WIDTH="15%" ALIGN="RIGHT"><B>Resultado</B></TD>'
             '<TD WIDTH="15%"><B>&nbsp;Unidades</B></TD><TD><B>Valores de referencia</B></TD></TR>')
    for i in range(filas):
        nombre, valor, unidad, ref = PRUEBAS[(n * 7 + i) % len(PRUEBAS)]
        pat = i % 5 == 4
        v = '<B>%s *</B>' % valor if pat else valor
        s.append('<TR><TD>%s</TD><TD ALIGN="RIGHT">%s</TD><TD>&nbsp;%s</TD><TD>%s</TD></TR>' % (nombre, v, unidad, ref))
    s.append('</TABLE>')
    s.append('<P ALIGN="JUSTIFY" WIDTH="700"><FONT SIZE="2"><I>Comentario:</I> Los valores marcados con * est\xe1n '
             'fuera del intervalo de referencia del laboratorio. Se recomienda valorar los resultados junto con la '
             'cl\xednica del paciente y, si procede, repetir la determinaci\xf3n en una nueva muestra en ayunas de '
             'ocho horas.</FONT></P><BR>')
    return "\n".join(s)


partes = ["<HTML><HEAD><TITLE>Informe</TITLE></HEAD><BODY>", CAB, PACIENTE]
if paginas <= 1:
    partes.append(seccion(0, 12))
    partes.append(seccion(1, 6))
else:
    for n in range(paginas * 2):
        partes.append("<!--ZEPAL PARRAFO-->")
        partes.append(seccion(n, 11))
        partes.append("<!--ZEPAL /PARRAFO-->")
partes.append("</BODY></HTML>")
with open(out, "wb") as f:
    f.write("\r\n".join(partes).encode("cp1252"))
