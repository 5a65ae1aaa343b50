#!/usr/bin/python3
"""Demo data of the default VaruvAro installation, as SQL text.

    gendemo.py --db sqlite|postgresql [--hoy YYYYMMDD] [--volumen N M] [--salida FILE]
    gendemo.py --db sqlite --base FILE [...]      (straight into an SQLite file)

Writes Windows-1252 SQL that loads into a database made from
install/schema/<db>.sql: the test catalogue and its sections, about sixty
patients with analyses over the last months (up to today) in every state,
results with every status letter, reference ranges and units, laboratory
staff, web users and groups with their rights, and the settings rows the
portal reads.  Same seed, same day: same data.

--volumen N M adds N more analyses with M results each (for benchmarks),
5,000 of them (or half of N when smaller) for the doctor of the demo user
DRAPENA.  SQLite gets one transaction of multi-row INSERTs (or of prepared
inserts with --base), PostgreSQL COPY.

Web passwords are not stored here: CLAVE holds the placeholder SINCLAVE
(never a valid key) until the site is created; see LOGINS.txt and claves.txt.
"""
import argparse
import base64
import datetime
import math
import os
import random
import secrets
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'schema'))
import tables  # noqa: E402

LIVE = tables.LIVE
CRLF = '\r\n'
SIN_CLAVE = 'SINCLAVE'   # placeholder key: letters outside a real key's alphabet

# Demo passwords (lower case: the stored key is made from the lower-cased password).
CLAVES_USUARIOS = {'ADMIN': 'demo-admin', 'DRAPENA': 'pena2024', 'DRIBANEZ': 'ibanez2024',
                   'DRLOPEZ': 'lopez2024', 'DRASANZ': 'sanz2024', 'C01USR': 'centro2024',
                   'C02USR': 'clinica2024', 'DRMARTIN': 'martin2024'}
CLAVES_GRUPOS = {'C01': 'centro-norte', 'HOSP': 'hospital2024'}
CLAVE_DNI = 'demo1234'


# ---------------------------------------------------------------- text keys

def _fold(ch):
    """Accented letters to their base letter, as the name and phonetic keys do."""
    o = ord(ch)
    if ch in '\u0178\u00dd\u00fd\u00ff':
        return 'Y'
    if 0xC0 <= o <= 0xC6 or 0xE0 <= o <= 0xE6:
        return 'A'
    if 0xC8 <= o <= 0xCB or 0xE8 <= o <= 0xEB:
        return 'E'
    if 0xCC <= o <= 0xCF or 0xEC <= o <= 0xEF:
        return 'I'
    if ch in '\u00d0\u00f0':
        return 'D'
    if 0xD2 <= o <= 0xD6 or 0xF2 <= o <= 0xF6:
        return 'O'
    if 0xD9 <= o <= 0xDC or 0xF9 <= o <= 0xFC:
        return 'U'
    return None


def envios_centro(adatos, avalor, centro, hoy):
    """Batch-send rows of a centre for its analyses of the last ten days: complete
    when no result is pending; those older than three days already sent when
    every result is reported (printed H, h, I, Y, i, y)."""
    estados = {}
    for v in avalor:
        if v.get('BAJA', LIVE) == LIVE:
            estados.setdefault((v['SID'], v['FECHA']), []).append(v.get('STATUS', 'P'))
    desde = int((hoy - datetime.timedelta(days=10)).strftime('%Y%m%d'))
    hace3 = int((hoy - datetime.timedelta(days=3)).strftime('%Y%m%d'))
    filas = []
    for a in adatos:
        if a.get('DEMO0') != centro or a.get('BAJA', LIVE) != LIVE or a['FECHA'] < desde:
            continue
        st = estados.get((a['SID'], a['FECHA']), [])
        completo = 1 if st and not any(e in 'DFPRdr' for e in st) else 0
        enviado = 1 if completo and a['FECHA'] < hace3 and all(e in 'HhIYiy' for e in st) else 0
        filas.append({'CENTRO': centro, 'FECHA': a['FECHA'], 'SID': a['SID'], 'COMPLETO': completo,
                      'ENVIADO': enviado, 'QUIEN': '', 'CUANDO': LIVE})
    return filas


def selector_nombre(text):
    """Normalised name for the patient and mailbox name searches."""
    out = []
    for ch in text:
        if 'a' <= ch <= 'z':
            ch = ch.upper()
        if 'A' <= ch <= 'Z' or '0' <= ch <= '9':
            out.append(ch)
        elif ch in '\u00c7\u00e7':
            out.append('\u00c7')
        elif ch in '\u00d1\u00f1':
            out.append('\u00d1')
        elif _fold(ch):
            out.append(_fold(ch))
        else:
            out.append(' ')
    s = ' ' + ' '.join(''.join(out).split()) + ' '
    for w in ('DE', 'DEL', 'LA', 'LAS', 'LOS', 'SAN'):
        s = s.replace(' %s ' % w, ' ')
    return s.strip()[:50]


_FON = {'B': '2', 'C': '3', 'K': '3', 'Q': '3', 'S': '3', 'X': '3', 'Z': '3',
        'D': '5', 'P': '5', 'T': '5', 'F': '1', 'J': '4', 'L': '6',
        'M': '7', 'N': '7', '\u00d1': '7', 'R': '8'}


def clave_fonetica(text):
    """Phonetic key of a test description, searched by the catalogue."""
    out = ''
    start = True
    prev = None
    for ch in text:
        if 'a' <= ch <= 'z':
            ch = ch.upper()
        if ch == 'G':
            ch = 'J'
        elif ch in 'VW':
            ch = 'B'
        elif ch in '\u00c7\u00e7':
            ch = 'C'
        elif ch == '\u00f1':
            ch = '\u00d1'
        elif _fold(ch):
            ch = _fold(ch)
        if ('A' <= ch <= 'Z') or ch == '\u00d1':
            if start:
                cur = '0' if ch == 'H' else ch
            else:
                cur = '0' if ch in 'AEIOUYH' else _FON.get(ch, '0')
        else:
            cur = '0'
            start = True
        if cur != '0' and cur != prev:
            out += cur
            start = False
            if len(out) == 20:
                break
        prev = cur
    return out


def letra_dni(n):
    return 'TRWAGMYFPDXBNJZSQVHLCKE'[n % 23]


# ---------------------------------------------------------------- output

class Salida:
    """Writes rows as SQL text for one database, in Windows-1252, or straight
    into an SQLite file (much faster for the benchmark volume)."""

    def __init__(self, db, f=None, con=None):
        self.db = db
        self.f = f
        self.con = con

    def w(self, text):
        self.f.write(text.encode('cp1252'))

    def literal(self, v):
        if v is None:
            return 'NULL'
        if isinstance(v, bool):
            return '1' if v else '0'
        if isinstance(v, int):
            return str(v)
        if isinstance(v, float):
            return repr(v)
        s = "'" + v.replace("'", "''") + "'"
        if self.db == 'sqlite':
            # The sqlite3 shell drops a CR at the end of each input line, also
            # inside a literal: spell it out.
            s = s.replace('\r', "'||char(13)||'")
        return s

    def start(self):
        if self.con:
            self.con.execute('PRAGMA synchronous=OFF')
            self.con.execute('PRAGMA journal_mode=MEMORY')
            self.con.execute('BEGIN')
            return
        if self.db == 'postgresql':
            self.w("SET client_encoding TO 'WIN1252';\n")
        else:
            self.w('PRAGMA synchronous=OFF;\nPRAGMA journal_mode=MEMORY;\n')
        self.w('BEGIN;\n')

    def end(self):
        if self.con:
            self.con.execute('COMMIT')
        else:
            self.w('COMMIT;\n')

    def inserts(self, table, rows, lote=400):
        """Rows are dicts; missing columns take the table's defaults."""
        if not rows:
            return
        cols = [c for c in tables.columns(table) if any(c in r for r in rows)]
        tuples = (tuple(r.get(c, _default(table, c)) for c in cols) for r in rows)
        if self.con:
            self._directo(table, cols, tuples)
            return
        tuples = list(tuples)
        for i in range(0, len(tuples), lote):
            vals = ',\n'.join('(' + ','.join(self.literal(v) for v in t) + ')' for t in tuples[i:i + lote])
            self.w('INSERT INTO %s (%s) VALUES\n%s;\n' % (table, ','.join(cols), vals))

    def copia(self, table, cols, rows):
        """Bulk load: COPY on PostgreSQL, batched INSERTs in SQL text for
        SQLite, or prepared inserts straight into the SQLite file.
        rows is an iterable of tuples in the order of cols."""
        if self.con:
            self._directo(table, cols, rows)
            return
        if self.db != 'postgresql':
            buf = []
            for r in rows:
                buf.append('(' + ','.join(self.literal(v) for v in r) + ')')
                if len(buf) == 500:
                    self.w('INSERT INTO %s (%s) VALUES\n%s;\n' % (table, ','.join(cols), ',\n'.join(buf)))
                    buf = []
            if buf:
                self.w('INSERT INTO %s (%s) VALUES\n%s;\n' % (table, ','.join(cols), ',\n'.join(buf)))
            return
        self.w('COPY %s (%s) FROM STDIN;\n' % (table, ','.join(cols)))
        out = []
        for r in rows:
            out.append('\t'.join(_copy_text(v) for v in r))
            if len(out) == 2000:
                self.w('\n'.join(out) + '\n')
                out = []
        if out:
            self.w('\n'.join(out) + '\n')
        self.w('\\.\n')

    def _directo(self, table, cols, rows):
        # Texts go in as their Windows-1252 bytes; CAST keeps them TEXT
        # (a bound byte string would otherwise be stored as a BLOB).
        tipos = {c[0]: c[1] for c in tables.table(table)[1]}
        texto = [tipos[c] not in ('int', 'num', 'blob') for c in cols]
        marcas = ','.join('CAST(? AS TEXT)' if t else '?' for t in texto)
        sql = 'INSERT INTO %s (%s) VALUES (%s)' % (table, ','.join(cols), marcas)

        def crudas():
            for r in rows:
                yield tuple(v.encode('cp1252') if isinstance(v, str) else v for v in r)
        self.con.executemany(sql, crudas())


def _copy_text(v):
    if v is None:
        return '\\N'
    if isinstance(v, str):
        return v.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')
    return str(v)


def _default(table, col):
    for name, typ, nn, default in tables.table(table)[1]:
        if name == col:
            if default is tables.LIVEDT:
                return LIVE
            if default is tables.NOW:
                return None
            return default
    return None


# ---------------------------------------------------------------- dates

def fecha_int(d):
    return d.year * 10000 + d.month * 100 + d.day


def dt(d, h=0, m=0, s=0):
    return '%04d-%02d-%02d %02d:%02d:%02d' % (d.year, d.month, d.day, h, m, s)


# ---------------------------------------------------------------- catalogue

# Sections: (s1, s2, description, group order)
SECCIONES = [
    ('01', '', 'HEMATOLOG\u00cdA', 10), ('01', '01', 'Hemograma', 11),
    ('01', '02', 'Coagulaci\u00f3n', 12),
    ('02', '', 'BIOQU\u00cdMICA', 20), ('02', '01', 'Bioqu\u00edmica general', 21),
    ('02', '02', 'Perfil lip\u00eddico', 22), ('02', '03', 'Iones', 23),
    ('02', '04', 'Perfil hep\u00e1tico', 24), ('02', '05', 'Metabolismo del hierro', 25),
    ('03', '', 'HORMONAS', 30), ('03', '01', 'Funci\u00f3n tiroidea', 31),
    ('03', '02', 'Otras hormonas y marcadores', 32), ('03', '03', 'Vitaminas', 33),
    ('04', '', 'ORINA', 40), ('04', '01', 'Sistem\u00e1tico de orina', 41),
    ('04', '02', 'Sedimento y bioqu\u00edmica de orina', 42),
    ('05', '', 'MICROBIOLOG\u00cdA', 50), ('05', '01', 'Cultivos', 51),
    ('05', '02', 'Serolog\u00eda', 52),
]

R = '\\'   # field separator of a reference-range line


def rng(*lines):
    """ITEMS text from range lines given as tuples of the eight fields."""
    return CRLF.join(R.join(str(x) for x in ln) for ln in lines)


def nr(lo, hi, pop='X', desde='', hasta='', label=''):
    return (pop, desde, hasta, lo, hi, '', 'N', label)


def sexo(h, m):
    return rng(nr(h[0], h[1], 'H', '14a'), nr(m[0], m[1], 'M', '14a'))


def cual(normales='NEGATIVO'):
    return rng(('X', '', '', '', '', normales, 'N', ''))


# Tests: code, description, section (s1, s2), sample, units, decimals, ITEMS,
# normal values for the generator (low, high) or a list of words, optional name
PRUEBAS = [
    ('HEM', 'Hemat\u00edes', ('01', '01'), 'SANGRE', '10^6/\u00b5L', 2, sexo((4.5, 5.9), (4.0, 5.2)), (4.2, 5.6), ''),
    ('HB', 'Hemoglobina', ('01', '01'), 'SANGRE', 'g/dL', 1,
     rng(nr(11, 14.5, 'X', '0d', '14a', 'Ni\u00f1os'), nr(13.5, 17.5, 'H', '14a'), nr(12, 16, 'M', '14a'),
         ('X', '', '', 7, 20, '', 'R', '')), (12.5, 16.5), 'HGB'),
    ('HTO', 'Hematocrito', ('01', '01'), 'SANGRE', '%', 1, sexo((41, 53), (36, 46)), (37, 50), ''),
    ('VCM', 'Volumen corpuscular medio', ('01', '01'), 'SANGRE', 'fL', 1, rng(nr(80, 100)), (82, 98), ''),
    ('HCM', 'Hemoglobina corpuscular media', ('01', '01'), 'SANGRE', 'pg', 1, rng(nr(27, 33)), (27.5, 32.5), ''),
    ('CHCM', 'Concentraci\u00f3n de Hb corpuscular media', ('01', '01'), 'SANGRE', 'g/dL', 1, rng(nr(32, 36)), (32.5, 35.5), ''),
    ('ADE', 'Amplitud de distribuci\u00f3n eritrocitaria', ('01', '01'), 'SANGRE', '%', 1, rng(nr(11.5, 14.5)), (12, 14.2), ''),
    ('LEU', 'Leucocitos', ('01', '01'), 'SANGRE', '10^9/L', 2,
     rng(nr(4, 11), ('X', '', '', 1.5, 30, '', 'R', '')), (4.5, 10), 'WBC'),
    ('NEU', 'Neutr\u00f3filos', ('01', '01'), 'SANGRE', '%', 1, rng(nr(40, 75)), (45, 70), ''),
    ('LIN', 'Linfocitos', ('01', '01'), 'SANGRE', '%', 1, rng(nr(20, 45)), (22, 40), ''),
    ('MON', 'Monocitos', ('01', '01'), 'SANGRE', '%', 1, rng(nr(2, 10)), (3, 9), ''),
    ('EOS', 'Eosin\u00f3filos', ('01', '01'), 'SANGRE', '%', 1, rng(nr(1, 6)), (1, 5), ''),
    ('BAS', 'Bas\u00f3filos', ('01', '01'), 'SANGRE', '%', 1, rng(nr(0, 2)), (0, 1.5), ''),
    ('PLA', 'Plaquetas', ('01', '01'), 'SANGRE', '10^9/L', 0,
     rng(nr(150, 400), ('X', '', '', 50, 1000, '', 'R', '')), (170, 380), 'PLT'),
    ('VSG', 'Velocidad de sedimentaci\u00f3n globular', ('01', '01'), 'SANGRE', 'mm/h', 0, sexo((0, 15), (0, 20)), (2, 14), ''),
    ('TP', 'Tiempo de protrombina', ('01', '02'), 'PLASMA', 's', 1, rng(nr(10, 13.5)), (10.5, 13), ''),
    ('INR', 'INR', ('01', '02'), 'PLASMA', '', 2, rng(nr(0.8, 1.2), ('X', '', '', '', '', '', 'Y',
     'En pacientes anticoagulados el rango terap\u00e9utico habitual es 2.0 - 3.0 (INR %s).')), (0.85, 1.15), ''),
    ('TTPA', 'Tiempo de tromboplastina parcial activada', ('01', '02'), 'PLASMA', 's', 1, rng(nr(25, 37)), (26, 35), 'APTT'),
    ('FIB', 'Fibrin\u00f3geno', ('01', '02'), 'PLASMA', 'mg/dL', 0, rng(nr(200, 400)), (220, 380), ''),
    ('GLU', 'Glucosa', ('02', '01'), 'SUERO', 'mg/dL', 0,
     rng(nr(70, 110), ('X', '', '', 40, 400, '', 'R', ''), ('#2#X', '', '', 60, 100, '', 'N', 'Capilar')), (75, 105), 'GLUCOSA'),
    ('UREA', 'Urea', ('02', '01'), 'SUERO', 'mg/dL', 0, rng(nr(10, 50)), (15, 45), ''),
    ('CREA', 'Creatinina', ('02', '01'), 'SUERO', 'mg/dL', 2, sexo((0.7, 1.3), (0.6, 1.1)), (0.65, 1.15), ''),
    ('AURI', '\u00c1cido \u00farico', ('02', '01'), 'SUERO', 'mg/dL', 1, sexo((3.4, 7.0), (2.4, 6.0)), (3, 6), ''),
    ('PROT', 'Prote\u00ednas totales', ('02', '01'), 'SUERO', 'g/dL', 1, rng(nr(6.4, 8.3)), (6.6, 8), ''),
    ('ALB', 'Alb\u00famina', ('02', '01'), 'SUERO', 'g/dL', 1, rng(nr(3.5, 5.2)), (3.7, 5), ''),
    ('PCR', 'Prote\u00edna C reactiva', ('02', '01'), 'SUERO', 'mg/L', 1, rng(nr(0, 5)), (0.3, 4.5), ''),
    ('HBA1C', 'Hemoglobina glicosilada (HbA1c)', ('02', '01'), 'SANGRE', '%', 1,
     rng(nr(4, 6), ('X', '', '', 4, 5.6, '', 'I', '%s (normal)'), ('X', '', '', 5.7, 6.4, '', 'I', '%s (prediabetes)'),
         ('X', '', '', 6.5, 20, '', 'I', '%s (compatible con diabetes)')), (4.6, 5.9), ''),
    ('COL', 'Colesterol total', ('02', '02'), 'SUERO', 'mg/dL', 0,
     rng(('X', '', '', '', 200, '', 'N', 'Deseable'), ('X', '', '', 240, '', '', 'P', 'Riesgo alto')), (150, 215), 'COLESTEROL'),
    ('HDL', 'Colesterol HDL', ('02', '02'), 'SUERO', 'mg/dL', 0,
     rng(nr(40, '', 'H'), nr(50, '', 'M')), (42, 75), ''),
    ('LDL', 'Colesterol LDL', ('02', '02'), 'SUERO', 'mg/dL', 0, rng(nr('', 130)), (80, 140), ''),
    ('TG', 'Triglic\u00e9ridos', ('02', '02'), 'SUERO', 'mg/dL', 0, rng(nr('', 150)), (60, 160), ''),
    ('NA', 'Sodio', ('02', '03'), 'SUERO', 'mEq/L', 0, rng(nr(135, 145), ('X', '', '', 120, 160, '', 'R', '')), (136, 144), ''),
    ('K', 'Potasio', ('02', '03'), 'SUERO', 'mEq/L', 1, rng(nr(3.5, 5.1), ('X', '', '', 2.5, 6.5, '', 'R', '')), (3.7, 4.9), ''),
    ('CL', 'Cloro', ('02', '03'), 'SUERO', 'mEq/L', 0, rng(nr(98, 107)), (99, 106), ''),
    ('CA', 'Calcio', ('02', '03'), 'SUERO', 'mg/dL', 1, rng(nr(8.6, 10.2)), (8.8, 10), ''),
    ('GOT', 'GOT (AST)', ('02', '04'), 'SUERO', 'U/L', 0, rng(nr(5, 40)), (12, 38), 'AST'),
    ('GPT', 'GPT (ALT)', ('02', '04'), 'SUERO', 'U/L', 0, rng(nr(5, 41)), (10, 40), 'ALT'),
    ('GGT', 'Gamma-glutamil transferasa', ('02', '04'), 'SUERO', 'U/L', 0, sexo((8, 61), (5, 36)), (10, 40), ''),
    ('FA', 'Fosfatasa alcalina', ('02', '04'), 'SUERO', 'U/L', 0, rng(nr(40, 129)), (45, 120), ''),
    ('BILT', 'Bilirrubina total', ('02', '04'), 'SUERO', 'mg/dL', 2, rng(nr(0.1, 1.2)), (0.3, 1.1), ''),
    ('FE', 'Hierro', ('02', '05'), 'SUERO', '\u00b5g/dL', 0, sexo((65, 175), (50, 170)), (60, 150), ''),
    ('FERR', 'Ferritina', ('02', '05'), 'SUERO', '[micro]g/L', 0, sexo((30, 400), (13, 150)), (25, 200), ''),
    ('TSH', 'Tirotropina (TSH)', ('03', '01'), 'SUERO', '\u00b5UI/mL', 2, rng(nr(0.35, 4.94)), (0.6, 4.2), ''),
    ('T4L', 'Tiroxina libre (T4L)', ('03', '01'), 'SUERO', 'ng/dL', 2, rng(nr(0.7, 1.48)), (0.8, 1.4), ''),
    ('T3L', 'Triyodotironina libre (T3L)', ('03', '01'), 'SUERO', 'pg/mL', 2, rng(nr(1.71, 3.71)), (2, 3.5), ''),
    ('PRL', 'Prolactina', ('03', '02'), 'SUERO', 'ng/mL', 1, sexo((3.5, 19.4), (5.2, 26.5)), (6, 18), ''),
    ('FSH', 'Hormona fol\u00edculo-estimulante (FSH)', ('03', '02'), 'SUERO', 'mUI/mL', 1, rng(nr(1.5, 12.4)), (2, 11), ''),
    ('PSA', 'Ant\u00edgeno prost\u00e1tico espec\u00edfico (PSA)', ('03', '02'), 'SUERO', 'ng/mL', 2,
     rng(nr('', 4, 'H'), ('H', '', '', 4, 1000, '', 'Y', 'PSA elevado (%s ng/mL): se recomienda control urol\u00f3gico.')), (0.4, 3.5), ''),
    ('VITD', '25-OH Vitamina D', ('03', '03'), 'SUERO', 'ng/mL', 1,
     rng(nr(30, 100), ('X', '', '', 0, 19.9, '', 'I', '%s (deficiencia)'), ('X', '', '', 20, 29.9, '', 'I', '%s (insuficiencia)'),
         ('X', '', '', 30, 100, '', 'I', '%s (suficiencia)')), (18, 45), ''),
    ('B12', 'Vitamina B12', ('03', '03'), 'SUERO', 'pg/mL', 0, rng(nr(197, 771)), (220, 700), ''),
    ('FOLICO', '\u00c1cido f\u00f3lico', ('03', '03'), 'SUERO', 'ng/mL', 1, rng(nr(3.9, 26.8)), (4.5, 20), ''),
    ('ORIPH', 'pH', ('04', '01'), 'ORINA', '', 1, rng(nr(5, 8)), (5.5, 7), ''),
    ('ORIDEN', 'Densidad', ('04', '01'), 'ORINA', '', 3, rng(nr(1.005, 1.030)), (1.010, 1.025), ''),
    ('ORIPRO', 'Prote\u00ednas (orina)', ('04', '01'), 'ORINA', '', 0, cual(), ['NEGATIVO'], ''),
    ('ORIGLU', 'Glucosa (orina)', ('04', '01'), 'ORINA', '', 0, cual(), ['NEGATIVO'], ''),
    ('ORICET', 'Cuerpos cet\u00f3nicos', ('04', '01'), 'ORINA', '', 0, cual(), ['NEGATIVO'], ''),
    ('ORINIT', 'Nitritos', ('04', '01'), 'ORINA', '', 0, cual(), ['NEGATIVO'], ''),
    ('ORILEU', 'Leucocitos (orina)', ('04', '01'), 'ORINA', '', 0, cual('NEGATIVO,INDICIOS'), ['NEGATIVO'], ''),
    ('ORIHEM', 'Hemat\u00edes (orina)', ('04', '01'), 'ORINA', '', 0, cual(), ['NEGATIVO'], ''),
    ('SEDIM', 'Sedimento urinario', ('04', '02'), 'ORINA', '', 0, cual('NORMAL'), ['NORMAL'], ''),
    ('MALB', 'Microalbuminuria', ('04', '02'), 'ORINA', 'mg/L', 1, rng(nr(0, 30)), (3, 25), ''),
    ('UROC', 'Urocultivo', ('05', '01'), '*', '', 0, cual(), ['NEGATIVO'], ''),
    ('COPRO', 'Coprocultivo', ('05', '01'), '*', '', 0, cual(), ['NEGATIVO'], ''),
    ('EXFAR', 'Exudado far\u00edngeo', ('05', '01'), '*', '', 0, cual('NEGATIVO,FLORA NORMAL'), ['FLORA NORMAL'], ''),
    ('VIH', 'Anticuerpos anti-VIH 1+2', ('05', '02'), 'SUERO', '', 0, cual(), ['NEGATIVO'], 'HIV'),
    ('HBSAG', 'Ant\u00edgeno de superficie de la hepatitis B', ('05', '02'), 'SUERO', '', 0, cual(), ['NEGATIVO'], ''),
    ('VHC', 'Anticuerpos anti-VHC', ('05', '02'), 'SUERO', '', 0, cual(), ['NEGATIVO'], 'HCV'),
    ('RUBEG', 'Rub\u00e9ola IgG', ('05', '02'), 'SUERO', 'UI/mL', 1,
     rng(('X', '', '', 10, '', '', 'N', 'Inmune')), (15, 120), ''),
]

# Profiles: code, description, section, components
PERFILES = [
    ('HEMOGRAMA', 'Hemograma completo', ('01', '01'),
     ['HEM', 'HB', 'HTO', 'VCM', 'HCM', 'CHCM', 'ADE', 'LEU', 'NEU', 'LIN', 'MON', 'EOS', 'BAS', 'PLA']),
    ('COAG', 'Estudio de coagulaci\u00f3n', ('01', '02'), ['TP', 'INR', 'TTPA', 'FIB']),
    ('BIOBAS', 'Bioqu\u00edmica b\u00e1sica', ('02', '01'), ['GLU', 'UREA', 'CREA', 'AURI', 'NA', 'K']),
    ('PLIP', 'Perfil lip\u00eddico', ('02', '02'), ['COL', 'HDL', 'LDL', 'TG']),
    ('PHEP', 'Perfil hep\u00e1tico', ('02', '04'), ['GOT', 'GPT', 'GGT', 'FA', 'BILT']),
    ('PTIR', 'Perfil tiroideo', ('03', '01'), ['TSH', 'T4L']),
    ('ORINA1', 'Sistem\u00e1tico de orina', ('04', '01'),
     ['ORIPH', 'ORIDEN', 'ORIPRO', 'ORIGLU', 'ORICET', 'ORINIT', 'ORILEU', 'ORIHEM', 'SEDIM']),
]

MUESTRAS = [
    ('SANGRE', 'Sangre total (EDTA)'), ('SUERO', 'Suero'), ('PLASMA', 'Plasma citratado'),
    ('ORINA', 'Orina'), ('HECES', 'Heces'), ('EXUDADO', 'Exudado'),
]

# Requests a doctor typically makes: the items of ADATOS.PRUEBAS
PETICIONES = [
    ['HEMOGRAMA', 'BIOBAS', 'PLIP', 'ORINA1'],
    ['HEMOGRAMA', 'BIOBAS', 'PHEP', 'PCR'],
    ['PTIR'],
    ['PTIR', 'HEMOGRAMA', 'FE', 'FERR'],
    ['COAG'],
    ['UROC', 'ORINA1'],
    ['HEMOGRAMA', 'VIH', 'HBSAG', 'VHC', 'RUBEG', 'GLU', 'UROC'],
    ['PSA', 'BIOBAS'],
    ['GLU', 'HBA1C', 'MALB', 'CREA', 'PLIP'],
    ['HEMOGRAMA', 'FE', 'FERR', 'B12', 'FOLICO'],
    ['VITD', 'CA', 'ALB'],
    ['EXFAR'],
    ['COPRO', 'HEMOGRAMA', 'PCR'],
    ['PRL', 'FSH', 'TSH'],
]

TECNICOS = ['TEC1', 'TEC2', 'TEC3']
VALIDADORES = [('DRAVEGA', 'Dra. Luc\u00eda Vega Ortu\u00f1o', 'LVO', 3),
               ('DRNUNEZ', 'Dr. Andr\u00e9s N\u00fa\u00f1ez Beltr\u00e1n', 'ANB', 3),
               ('DRAFONT', 'Dra. Roc\u00edo Font Ib\u00e1\u00f1ez', 'RFI', 2),
               ('TEC1', 'Marisa Cobo Pe\u00f1a (TEL)', 'MCP', 0),
               ('TEC2', 'Jes\u00fas Ord\u00f3\u00f1ez Gil (TEL)', 'JOG', 0),
               ('TEC3', 'Aitor Zubiri Aldama (TEL)', 'AZA', 0)]

# Demographic field 0: centre (also the group code of a centre login)
CENTROS = [('HOSP', 'Hospital General Santa B\u00e1rbara', 1, 999),
           ('C01', 'Centro de Extracci\u00f3n Norte', 1000, 1999),
           ('C02', 'Cl\u00ednica San Rafael', 2000, 2999),
           ('PRIV', 'Consultas privadas', 3000, 3999)]
# Demographic field 1: requesting doctor (code, name, centre)
MEDICOS = [('M01', 'Dra. Ana Pe\u00f1a Castell\u00f3', 'PRIV'),
           ('M02', 'Dr. Jos\u00e9 Ib\u00e1\u00f1ez Mu\u00f1oz', 'PRIV'),
           ('M03', 'Dr. Francisco L\u00f3pez Ar\u00e9valo', 'HOSP'),
           ('M04', 'Dra. Carmen Sanz Ord\u00f3\u00f1ez', 'HOSP'),
           ('M05', 'Dr. \u00c1lvaro Mart\u00ednez Rold\u00e1n', 'HOSP'),
           ('M06', 'Dra. Bego\u00f1a Echeverr\u00eda Ruiz', 'C01'),
           ('M07', 'Dr. Ram\u00f3n Garc\u00eda-Pel\u00e1ez', 'C01'),
           ('M08', 'Dra. In\u00e9s Dom\u00ednguez Pe\u00f1alver', 'C02')]
SERVICIOS = [('MIN', 'Medicina Interna'), ('URG', 'Urgencias'), ('CEX', 'Consultas Externas'),
             ('PED', 'Pediatr\u00eda'), ('GIN', 'Ginecolog\u00eda y Obstetricia'),
             ('AP', 'Atenci\u00f3n Primaria'), ('END', 'Endocrinolog\u00eda')]
ENTIDADES = [('SAS', 'Servicio Andaluz de Salud'), ('ADES', 'Adeslas'), ('SANI', 'Sanitas'),
             ('ASIS', 'Asisa'), ('PART', 'Particular')]
DIAGNOSTICOS = [('Z00.0', 'Revisi\u00f3n general'), ('E11', 'Diabetes mellitus tipo 2'),
                ('E03.9', 'Hipotiroidismo'), ('N39.0', 'Infecci\u00f3n urinaria'),
                ('D50.9', 'Anemia ferrop\u00e9nica'), ('Z34', 'Control de embarazo'),
                ('I48', 'Fibrilaci\u00f3n auricular (anticoagulado)'), ('E78.0', 'Hipercolesterolemia')]

NOMBRES_H = ['Jos\u00e9', 'Antonio', 'Manuel', 'Francisco', 'David', 'Javier', 'Jes\u00fas', '\u00cd\u00f1igo',
             '\u00c1ngel', 'Ra\u00fal', 'Sergio', '\u00c1lvaro', '\u00d3scar', 'Adri\u00e1n', 'Pablo', 'Joaqu\u00edn',
             'Jos\u00e9 Mar\u00eda', 'Rub\u00e9n', 'Gonzalo', 'Ignacio']
NOMBRES_M = ['Mar\u00eda', 'Carmen', 'Josefa', 'Ana', 'Laura', 'Luc\u00eda', 'Marta', 'Bego\u00f1a', 'M\u00f3nica',
             'In\u00e9s', 'Pilar', 'Nuria', 'Roc\u00edo', 'Elena', 'Sof\u00eda', 'Noelia', 'Mar\u00eda \u00c1ngeles',
             'Ainhoa', 'Concepci\u00f3n', 'Roc\u00edo del Mar']
APELLIDOS = ['Garc\u00eda', 'Fern\u00e1ndez', 'Gonz\u00e1lez', 'Rodr\u00edguez', 'L\u00f3pez', 'Mart\u00ednez',
             'S\u00e1nchez', 'P\u00e9rez', 'G\u00f3mez', 'Mart\u00edn', 'Jim\u00e9nez', 'Ruiz', 'Hern\u00e1ndez',
             'D\u00edaz', 'Moreno', 'Mu\u00f1oz', '\u00c1lvarez', 'Romero', 'Alonso', 'Guti\u00e9rrez', 'Navarro',
             'Torres', 'Dom\u00ednguez', 'V\u00e1zquez', 'Ramos', 'Gil', 'Ram\u00edrez', 'Serrano', 'Blanco',
             'Su\u00e1rez', 'Ortega', 'Delgado', 'Castro', 'Ortiz', 'Rubio', 'Mar\u00edn', 'Sanz', 'N\u00fa\u00f1ez',
             'Iglesias', 'Medina', 'Cort\u00e9s', 'Castillo', 'Lozano', 'Cano', 'Prieto', 'M\u00e9ndez',
             'de la Cruz', 'Calvo', 'Vidal', 'Le\u00f3n', 'M\u00e1rquez', 'Pe\u00f1a', 'Ib\u00e1\u00f1ez', 'Ca\u00f1ete',
             'Bola\u00f1os', 'Ord\u00f3\u00f1ez', 'Echeverr\u00eda', 'Arag\u00f3n', 'Fern\u00e1ndez de C\u00f3rdoba',
             'San Juli\u00e1n', 'Ca\u00f1izares', 'Zu\u00f1iga', 'Ben\u00edtez', 'Dur\u00e1n', 'S\u00e1ez']
CIUDADES = [('41001', 'Sevilla'), ('41700', 'Dos Hermanas'), ('41500', 'Alcal\u00e1 de Guada\u00edra'),
            ('41927', 'Mairena del Aljarafe'), ('41400', '\u00c9cija'), ('21001', 'Huelva')]

# Status letters: validated, not printed -> printed (as report delivery moves them)
IMPRESO_DE = {'G': 'H', 'J': 'h', 'V': 'I', 'W': 'Y', 'v': 'i', 'w': 'y'}
VALIDADAS = 'GJVWvw'
IMPRESAS = 'HhIYiy'
PENDIENTES = 'DFPRdr'

ANTIBIOGRAMA = CRLF.join([
    '1\\ECOLI\\Escherichia coli\\>100.000 UFC/mL\\\\',
    '6\\AMP\\Ampicilina\\AMC\\Amoxicilina/\u00e1c. clavul\u00e1nico\\CXM\\Cefuroxima\\CIP\\Ciprofloxacino'
    '\\FOS\\Fosfomicina\\SXT\\Cotrimoxazol',
    'R', 'S', 'S', 'R', 'S', 'S',
    '>=32', '<=2', '<=1', '>=4', '<=16', '<=20'])
ANTIBIOGRAMA2 = CRLF.join([
    '2\\KPNEU\\Klebsiella pneumoniae\\EFAEC\\Enterococcus faecalis\\50.000 UFC/mL\\>100.000 UFC/mL\\\\\\\\',
    '4\\AMP\\Ampicilina\\AMC\\Amoxicilina/\u00e1c. clavul\u00e1nico\\FOS\\Fosfomicina\\NIT\\Nitrofuranto\u00edna',
    'RS', 'SS', 'Sx', 'Is',
    '>=32\\<=2', '<=2\\<=2', '<=16\\', '64\\<=16'])
PLANILLA = CRLF.join(['Hemat\u00edes aislados=1', 'Leucocitos 0-2/campo=1', 'Cilindros hialinos=0',
                      'Cristales de oxalato c\u00e1lcico=1', 'Bacterias=0'])


# ---------------------------------------------------------------- report templates

# Letterhead and patient block of every report page (a page header of the
# typesetter), and the signers' footer with the external laboratories' notes.
BLOQUE_PACIENTE = (
    '<TABLE WIDTH="100%" CELLPADDING="2">'
    '<TR><TD WIDTH="16%"><FONT SIZE="-1">Paciente</FONT></TD><TD WIDTH="44%"><B>[NOMBRE] [APELLIDOS]</B></TD>'
    '<TD WIDTH="16%"><FONT SIZE="-1">N\u00ba de an\u00e1lisis</FONT></TD><TD><B>[ANALISIS]</B></TD></TR>\r\n'
    '<TR><TD><FONT SIZE="-1">Historia</FONT></TD><TD>[HISTORIA]</TD>'
    '<TD><FONT SIZE="-1">Fecha</FONT></TD><TD>[FECHA]</TD></TR>\r\n'
    '<TR><TD><FONT SIZE="-1">Edad / Sexo</FONT></TD><TD>[EDAD] / [SEXO]</TD>'
    '<TD><FONT SIZE="-1">M\u00e9dico</FONT></TD><TD>[DEMO1]</TD></TR>\r\n'
    '<TR><TD><FONT SIZE="-1">Procedencia</FONT></TD><TD>[DEMO0]</TD>'
    '<TD><FONT SIZE="-1">Recepci\u00f3n</FONT></TD><TD>[FECHA_TUBO] [HORA_TUBO]</TD></TR>\r\n'
    '</TABLE><HR SIZE="2">')
CABECERA_INFORME = (
    '<hCAB><TABLE WIDTH="100%"><TR><TD WIDTH="65%"><FONT SIZE="+2"><B>Laboratorio de An\u00e1lisis Cl\u00ednicos '
    'VaruvAro</B></FONT><BR><FONT SIZE="-1">Avda. de la Constituci\u00f3n 14, 41001 Sevilla \u00b7 Tel. 954 000 000 '
    '\u00b7 laboratorio@varuvaro.local</FONT></TD>'
    '<TD ALIGN="RIGHT"><FONT SIZE="-1">Director t\u00e9cnico: Dr. Andr\u00e9s N\u00fa\u00f1ez Beltr\u00e1n<BR>'
    'Registro sanitario 41/000123</FONT></TD></TR></TABLE><HR SIZE="2">\r\n'
    + BLOQUE_PACIENTE + '</hCAB>\r\n[PROVISIONAL]')
PIE_INFORME = (
    '[EXTERNO]\r\n'
    '<hPIE><HR><TABLE WIDTH="100%"><TR><TD WIDTH="70%"><FONT SIZE="-1">Validado por: [FIRMA_NOMBRE]</FONT></TD>'
    '<TD ALIGN="RIGHT"><!--FIRMAPDF--></TD></TR></TABLE>'
    '<CENTER><FONT SIZE="-2">Resultados validados por el facultativo responsable. Este informe no sustituye a la '
    'valoraci\u00f3n de su m\u00e9dico.</FONT></CENTER>'
    '<P ALIGN="RIGHT"><FONT SIZE="-2">P\u00e1gina {NP} de {PT}</FONT></P></hPIE>')
# The same for reports in English (the analysis' language EN).
CABECERA_INFORME_EN = (CABECERA_INFORME
                       .replace('Laboratorio de An\u00e1lisis Cl\u00ednicos VaruvAro', 'VaruvAro Clinical Laboratory')
                       .replace('Director t\u00e9cnico', 'Laboratory director')
                       .replace('Registro sanitario', 'Health registration')
                       .replace('>Paciente<', '>Patient<').replace('N\u00ba de an\u00e1lisis', 'Analysis no.')
                       .replace('>Historia<', '>Record<').replace('>Fecha<', '>Date<')
                       .replace('Edad / Sexo', 'Age / Sex').replace('M\u00e9dico', 'Doctor')
                       .replace('Procedencia', 'Requested by').replace('Recepci\u00f3n', 'Received'))
PIE_INFORME_EN = (
    '[EXTERNO]\r\n'
    '<hPIE><HR><TABLE WIDTH="100%"><TR><TD WIDTH="70%"><FONT SIZE="-1">Validated by: [FIRMA_NOMBRE]</FONT></TD>'
    '<TD ALIGN="RIGHT"><!--FIRMAPDF--></TD></TR></TABLE>'
    '<CENTER><FONT SIZE="-2">Results validated by the laboratory. This report does not replace your doctor\'s '
    'assessment.</FONT></CENTER><P ALIGN="RIGHT"><FONT SIZE="-2">Page {NP} of {PT}</FONT></P></hPIE>')
# Footnote of the results that the external reference laboratory made.
NOTA_EXTERNA = ('EXTERNO=<FONT SIZE="-1">(%d) Determinaci\u00f3n realizada en %s, laboratorio externo '
                'acreditado.</FONT><BR>')
# The WEB script writes the signature line that replaces the footer's marker:
# only reports delivered one by one are signed, so only they say so (a batch
# runs no script and prints no such line).
GUION_WEB = ("FIRMA = '<FONT SIZE=\"-1\"><I>Firmado electr\u00f3nicamente por el laboratorio: compruebe la firma "
             "en su lector de PDF</I></FONT>';")
# Sections: their own headers, footers and page and table settings.
SECCIONES_INFORME = {
    ('01', ''): {'PARAMS': 'PAGINA=0'},
    ('01', '01'): {'PARAMS': 'MODOTABLA=0'},
    ('02', ''): {'PARAMS': 'PAGINA=0'},
    ('03', ''): {'PARAMS': 'PAGINA=0',
                 'PIE': '<P><FONT SIZE="-1"><I>Valores hormonales referidos a adultos; en embarazo, consulte los '
                        'intervalos espec\u00edficos por trimestre.</I></FONT></P>'},
    ('04', ''): {'PARAMS': 'PAGINA=0',
                 'PIE': '<P><FONT SIZE="-1"><I>Muestra: orina de primera hora de la ma\u00f1ana.</I></FONT></P>'},
    ('05', ''): {'PARAMS': CRLF.join(['PAGINA=1', 'MODOTABLA=1']),
                 'CABECERA': '<CENTER><H3>MICROBIOLOG\u00cdA</H3></CENTER>'
                             '<P><FONT SIZE="-1">Identificaci\u00f3n y antibiograma seg\u00fan criterios '
                             'EUCAST vigentes.</FONT></P>',
                 'PIE': '<P><FONT SIZE="-1"><I>S: sensible; I: sensible con exposici\u00f3n aumentada; '
                        'R: resistente.</I></FONT></P>'},
    # Cultures: one table of sensitivities with the minimal inhibitory
    # concentration beside each germ's column.
    ('05', '01'): {'PARAMS': CRLF.join(['ANTIBIOGRAMA=5', 'ANTIBIOGRAMA.BORDE=1', 'ANTIBIOGRAMA.CELDA=0',
                                        'TITULOSENSIBILIDAD=Sensibilidad', 'CMI=CMI (mg/L)'])},
}
# Print templates of tests that add a note below their line of the results
# table (the table prints the line itself).
IMPRESION_PRUEBAS = {
    'HBA1C': ('<TR><TD COLSPAN="5"><FONT SIZE="-1"><I>Criterios ADA: normal &lt; 5.7 %; prediabetes 5.7 - 6.4 %; '
              'diabetes &gt;= 6.5 % (confirmar con una segunda determinaci\u00f3n).</I></FONT></TD></TR>'),
    'PSA': ('<TR><TD COLSPAN="5"><FONT SIZE="-1"><I>M\u00e9todo: inmunoensayo quimioluminiscente. '
            'Un valor aislado no es diagn\u00f3stico.</I></FONT></TD></TR>'),
}


def pagina_incompleto(lengua, titulo, encabezado, texto, volver):
    """The page of an analysis not yet complete, a page of the portal: its
    head, and a way back to the menu that posts the session."""
    return ('<!DOCTYPE html>\r\n<html lang="%s"><head><meta charset="windows-1252">'
            '<meta name="viewport" content="width=device-width, initial-scale=1">'
            '<title>Resultados de Laboratorio - %s</title><link rel="stylesheet" href="public/estilo.css">'
            '<script src="public/portal.js"></script></head>\r\n<body><#CABECERA><main><div class="tarjeta">'
            '<h2>%s</h2><p>%s</p><form method="post" action="varuvaro">'
            '<input type="hidden" name="ACCION" value="MENU"><input type="hidden" name="SESIONID" value="<#SESIONID>">'
            '<button type="submit">%s</button></form></div></main></body></html>'
            % (lengua, titulo, encabezado, texto, volver))


# The page background of web reports: a running line on top and the
# laboratory's registration at the foot of every page.
HOJA_FONDO = (
    '<hCAB><TABLE WIDTH="100%" CELLPADDING="40"><TR><TD ALIGN="RIGHT"><FONT SIZE="-2" COLOR="#7A8CA5">'
    'VaruvAro \u00b7 Resultados de laboratorio en l\u00ednea</FONT></TD></TR></TABLE></hCAB>\r\n'
    '<hPIE><TABLE WIDTH="100%" CELLPADDING="40"><TR><TD ALIGN="CENTER"><FONT SIZE="-2" COLOR="#7A8CA5">'
    'Laboratorio de An\u00e1lisis Cl\u00ednicos VaruvAro \u00b7 Centro sanitario autorizado n\u00ba 41/000123 '
    '\u00b7 www.varuvaro.local</FONT></TD></TR></TABLE></hPIE>')


# Curves of the attached instrument printouts: a distribution histogram and a
# trace with two peaks (values from 0 to 1).
CURVA_HISTOGRAMA = [round(math.exp(-((i - 28) / (7.0 if i < 28 else 14.0)) ** 2), 3) for i in range(90)]
CURVA_EQUIPO = [round(0.85 * math.exp(-((i - 25) / 5.0) ** 2) + 0.45 * math.exp(-((i - 58) / 8.0) ** 2), 3)
                for i in range(90)]

class Demo:
    def __init__(self, hoy, semilla):
        self.hoy = hoy
        self.rnd = random.Random(semilla)
        self.pruebas = {p[0]: p for p in PRUEBAS}
        self.perfiles = {p[0]: p for p in PERFILES}
        self.orden = {}
        for i, p in enumerate(PRUEBAS):
            self.orden[p[0]] = (i + 1) * 10
        self.sid_dia = {}
        self.usados = set()
        self.letras_usadas = set()

    # -- catalogue ---------------------------------------------------------
    def catalogo(self, out):
        alta_cat = dt(datetime.date(2020, 1, 2), 9)
        secc = [{'SECCION1': '', 'SECCION2': '', 'SECCION3': '', 'DESCRIPCION': 'Informe general',
                 'GRUPO': 0, 'ALTA': alta_cat, 'CABECERA': CABECERA_INFORME, 'PIE': PIE_INFORME,
                 'PARAMS': CRLF.join(['TITULO=Informe de laboratorio', 'PFX=firma/demo.pfx',
                                      'PFXPassword=demo-firma', 'Razon=Informe de laboratorio validado',
                                      'Sitio=Sevilla', 'Contacto=laboratorio@varuvaro.local',
                                      NOTA_EXTERNA])}]
        for s1, s2, desc, grupo in SECCIONES:
            secc.append(dict({'SECCION1': s1, 'SECCION2': s2, 'SECCION3': '', 'DESCRIPCION': desc,
                              'GRUPO': grupo, 'ALTA': alta_cat}, **SECCIONES_INFORME.get((s1, s2), {})))
        # a removed version of a section name, to show that BAJA filters it
        secc.append({'SECCION1': '03', 'SECCION2': '', 'SECCION3': '', 'DESCRIPCION': 'ENDOCRINOLOG\u00cdA',
                     'GRUPO': 30, 'ALTA': dt(datetime.date(2019, 1, 2), 9),
                     'BAJA': dt(datetime.date(2020, 1, 2), 9)})
        out.inserts('SECCION', secc)
        out.inserts('ISECCION', [{'SECCION1': '', 'SECCION2': '', 'SECCION3': '', 'IDIOMA': 'EN',
                                  'CABECERA': CABECERA_INFORME_EN, 'PIE': PIE_INFORME_EN}])
        rows = []
        for code, desc in MUESTRAS:
            rows.append({'CODIGO': code, 'DESCRIPCION': desc, 'TITULO': desc, 'CLASE': '@', 'MUESTRA': '',
                         'SELECCIONABLE': 'S', 'SOUNDEX': clave_fonetica(desc), 'IMPRESO': '1',
                         'ORDEN': 0, 'GRUPO': 0, 'ALTA': alta_cat})
        for code, desc, (s1, s2), muestra, uds, dec, items, _, opc in PRUEBAS:
            rows.append({'CODIGO': code, 'DESCRIPCION': desc, 'TITULO': desc, 'OPCIONAL': opc or None,
                         'CLASE': '1', 'MUESTRA': muestra, 'SECCION1': s1, 'SECCION2': s2, 'SECCION3': '',
                         'SELECCIONABLE': 'S' if code not in ('NEU', 'LIN', 'MON', 'EOS', 'BAS') else 'N',
                         'SOUNDEX': clave_fonetica(desc), 'UNIDADES': uds, 'ITEMS': items,
                         'IMPRESO': '1', 'GRUPO': int(s1 + s2), 'ORDEN': self.orden[code],
                         'RESPUESTA': 5 if s1 == '05' else (2 if s1 == '03' else 1),
                         'LABEXTERNO': 'LABREF' if code in ('VITD', 'RUBEG') else None,
                         'DECIMALESUI': dec, 'ALTA': alta_cat})
            if code == 'GLU':
                rows[-1].update({'UI': 'mmol/L', 'FACTORUI': 0.0555, 'DECIMALESUI': 2})
            if code in IMPRESION_PRUEBAS:
                rows[-1]['IMPRESION'] = IMPRESION_PRUEBAS[code]
            if code in ('UROC', 'COPRO', 'EXFAR'):
                rows[-1]['RESPUESTA'] = 3
        for code, desc, (s1, s2), comps in PERFILES:
            muestra = self.pruebas[comps[0]][3]
            rows.append({'CODIGO': code, 'DESCRIPCION': desc, 'TITULO': desc, 'CLASE': '#', 'MUESTRA': muestra,
                         'SECCION1': s1, 'SECCION2': s2, 'SECCION3': '', 'SELECCIONABLE': 'S',
                         'SOUNDEX': clave_fonetica(desc),
                         'ITEMS': CRLF.join('%s@%s' % (c, self.pruebas[c][3]) for c in comps),
                         'IMPRESO': '0', 'GRUPO': int(s1 + s2), 'ORDEN': 0, 'RESPUESTA': 1, 'ALTA': alta_cat})
        # an older version of the glucose row (other range), valid until 2024
        old = dict(next(r for r in rows if r['CODIGO'] == 'GLU'))
        old.update({'ITEMS': rng(nr(74, 106)), 'ALTA': dt(datetime.date(2018, 1, 2), 9),
                    'BAJA': dt(datetime.date(2024, 1, 1), 0)})
        rows.append(old)
        out.inserts('PRUEBAS', rows)
        out.inserts('IPRUEBAS', [
            {'CODIGO': 'GLU', 'IDIOMA': 'EN', 'TITULO': 'Glucose', 'UNIDADES': 'mg/dL', 'FACTOR': 1.0, 'DECIMALES': 0},
            {'CODIGO': 'HB', 'IDIOMA': 'EN', 'TITULO': 'Haemoglobin', 'UNIDADES': 'g/dL', 'FACTOR': 1.0, 'DECIMALES': 1},
            {'CODIGO': 'COL', 'IDIOMA': 'EN', 'TITULO': 'Total cholesterol', 'UNIDADES': 'mg/dL'},
            {'CODIGO': 'TSH', 'IDIOMA': 'EN', 'TITULO': 'Thyrotropin (TSH)', 'UNIDADES': '\u00b5IU/mL'}])
        out.inserts('IDIOMAS', [{'IDIOMA': 'EN', 'DESCRIPCION': 'English',
                                 'TEXTOS': CRLF.join(['Hombre=Male', 'Mujer=Female', 'Pendiente=Pending',
                                                      'Lunes=Monday', 'Martes=Tuesday',
                                                      'Mi\u00e9rcoles=Wednesday', 'Jueves=Thursday',
                                                      'Viernes=Friday', 'S\u00e1bado=Saturday',
                                                      'Domingo=Sunday', 'a\u00f1os=years'])}])
        publicadas = ['HEMOGRAMA', 'GLU', 'COL', 'TSH', 'PSA', 'UROC', 'VITD', 'HBA1C', 'PTIR', 'FERR']
        out.inserts('CATALOGO', [{'CODIGO': c, 'ESTADO': 'S',
                                  'DATOS': CRLF.join(['XPREPARACION=Ayuno de 8 horas' if c in ('GLU', 'COL')
                                                      else 'XPREPARACION=No requiere preparaci\u00f3n',
                                                      'XMETODO=Autoanalizador'])} for c in publicadas]
                     + [{'CODIGO': 'FIB', 'ESTADO': 'N', 'DATOS': None}])
        out.inserts('BACTERIA', [
            {'CODIGO': 'ECOLI', 'CLASE': 'G', 'DESCRIPCION': 'Escherichia coli', 'FAMILIA': 'ENTEROBACTERIAS'},
            {'CODIGO': 'KPNEU', 'CLASE': 'G', 'DESCRIPCION': 'Klebsiella pneumoniae', 'FAMILIA': 'ENTEROBACTERIAS'},
            {'CODIGO': 'EFAEC', 'CLASE': 'G', 'DESCRIPCION': 'Enterococcus faecalis', 'FAMILIA': 'ENTEROCOCOS'},
            {'CODIGO': 'SAUR', 'CLASE': 'G', 'DESCRIPCION': 'Staphylococcus aureus', 'FAMILIA': 'ESTAFILOCOCOS'},
            {'CODIGO': 'SPYOG', 'CLASE': 'G', 'DESCRIPCION': 'Streptococcus pyogenes', 'FAMILIA': 'ESTREPTOCOCOS'},
            {'CODIGO': 'AMP', 'CLASE': 'A', 'DESCRIPCION': 'Ampicilina'},
            {'CODIGO': 'AMC', 'CLASE': 'A', 'DESCRIPCION': 'Amoxicilina/\u00e1c. clavul\u00e1nico'},
            {'CODIGO': 'CXM', 'CLASE': 'A', 'DESCRIPCION': 'Cefuroxima'},
            {'CODIGO': 'CIP', 'CLASE': 'A', 'DESCRIPCION': 'Ciprofloxacino'},
            {'CODIGO': 'FOS', 'CLASE': 'A', 'DESCRIPCION': 'Fosfomicina'},
            {'CODIGO': 'SXT', 'CLASE': 'A', 'DESCRIPCION': 'Cotrimoxazol'},
            {'CODIGO': 'NIT', 'CLASE': 'A', 'DESCRIPCION': 'Nitrofuranto\u00edna'}])
        out.inserts('XBACTERIA', [
            {'DESCRIPTOR': 'Escherichia coli', 'COMENTA': 'Germen m\u00e1s frecuente en infecciones urinarias '
                                                          'de la comunidad.'},
            {'DESCRIPTOR': 'Klebsiella pneumoniae', 'COMENTA': 'Valorar producci\u00f3n de betalactamasas.'}])
        out.inserts('TUBOS', [
            {'CODIGO': 'EDTA', 'DESCRIPCION': 'Tubo EDTA (tap\u00f3n malva)', 'PARAMETROS': 'ALICUOTA=<Ninguno>'},
            {'CODIGO': 'SST', 'DESCRIPCION': 'Tubo de suero con gel (tap\u00f3n amarillo)',
             'PARAMETROS': 'ALICUOTA=<Ninguno>' + CRLF + 'EXTERNA=Suero'},
            {'CODIGO': 'CIT', 'DESCRIPCION': 'Tubo citrato (tap\u00f3n azul)', 'PARAMETROS': ''},
            {'CODIGO': 'ORI', 'DESCRIPCION': 'Frasco est\u00e9ril de orina', 'PARAMETROS': ''},
            {'CODIGO': 'ALI1', 'DESCRIPCION': 'Al\u00edcuota de suero', 'PARAMETROS': 'ALICUOTA=SST'}])
        codigos = [{'BLOQUE': 'DEMO0', 'CODIGO': c, 'DESCRIPCION': d} for c, d, _, _ in CENTROS]
        codigos += [{'BLOQUE': 'DEMO1', 'CODIGO': c, 'DESCRIPCION': d} for c, d, _ in MEDICOS]
        codigos += [{'BLOQUE': 'DEMO2', 'CODIGO': c, 'DESCRIPCION': d} for c, d in SERVICIOS]
        codigos += [{'BLOQUE': 'DEMO3', 'CODIGO': 'N', 'DESCRIPCION': 'Normal'},
                    {'BLOQUE': 'DEMO3', 'CODIGO': 'U', 'DESCRIPCION': 'Urgente'}]
        codigos += [{'BLOQUE': 'DEMO7', 'CODIGO': c, 'DESCRIPCION': d} for c, d in DIAGNOSTICOS]
        codigos += [{'BLOQUE': 'DEMO8', 'CODIGO': c, 'DESCRIPCION': d} for c, d in ENTIDADES]
        codigos += [{'BLOQUE': 'SEXO', 'CODIGO': 'H', 'DESCRIPCION': 'Hombre'},
                    {'BLOQUE': 'SEXO', 'CODIGO': 'M', 'DESCRIPCION': 'Mujer'}]
        out.inserts('CODIGOS', codigos)

    # -- laboratory staff, clients, report models, settings -------------------
    def configuracion(self, out):
        out.inserts('USUARIOS', [{'CODIGO': c, 'NOMBRE': n, 'INICIALES': i, 'JERARQUIA': j}
                                 for c, n, i, j in VALIDADORES])
        out.inserts('CLIENTES', [{'CODIGO': c, 'DESCRIPCION': d, 'DISCO': 'clientes/' + c.lower()}
                                 for c, d, _, _ in CENTROS])
        out.inserts('CENTROS', [{'CENTRO': c, 'DESDE': a, 'HASTA': b} for c, _, a, b in CENTROS])
        out.inserts('CABECERAS', [
            {'CODIGO': 'GENERAL', 'CABECERA': '', 'PIE': '', 'PARAMETROS': CRLF.join(['FONDOPDF=SI', NOTA_EXTERNA])},
            {'CODIGO': 'CENTRO',
             'CABECERA': '<hCAB><TABLE WIDTH="100%"><TR><TD><FONT SIZE="+1"><B>Laboratorio VaruvAro</B></FONT>'
                         '<BR><FONT SIZE="-1">Informe para centro colaborador</FONT></TD></TR></TABLE><HR>'
                         + BLOQUE_PACIENTE + '</hCAB>',
             'PIE': PIE_INFORME.replace('Resultados validados', 'Documento para uso del centro solicitante. '
                                                              'Resultados validados'),
             'PARAMETROS': CRLF.join(['FONDOPDF=NO', 'HDR=S', NOTA_EXTERNA])}])
        out.inserts('DESTINOS', [
            {'CODIGO': 'CENTROS', 'MODELO': 'CENTRO', 'ORDEN': 1,
             'PARAMETROS': 'CONDICION=DEMO0=C01 C02'},
            {'CODIGO': 'GENERAL', 'MODELO': 'GENERAL', 'ORDEN': 9, 'PARAMETROS': 'CONDICION=SID>1'}])
        out.inserts('XPROCESOS', [{'PROCESO': 'WEB', 'PROGRAMA1': GUION_WEB}])
        consts = [
            {'BLOQUE': 'SISTEMA', 'ITEMS': 'FESTIVOS', 'DESCRIPCION': 'D\u00edas no laborables',
             'LIBRE': CRLF.join(['s\u00e1bado', 'domingo', '1/ene', '6/ene', '28/feb', '1/may', '15/ago',
                                 '12/oct', '1/nov', '6/dic', '8/dic', '25/dic'])},
            {'BLOQUE': 'SISTEMA', 'ITEMS': 'MARGENES', 'DESCRIPCION': 'M\u00e1rgenes del informe',
             'LIBRE': CRLF.join(['IZDO=50', 'DCHO=50', 'SUP=50', 'INF=50'])},
            {'BLOQUE': 'SISTEMA', 'ITEMS': 'HOST', 'DESCRIPCION': 'Servidor de b\u00fasqueda de pacientes',
             'LIBRE': CRLF.join(['HOSTADDR=', 'HOSTPORT=0', 'HOSTFLD=PID'])},
            {'BLOQUE': 'LOGON', 'ITEMS': '*', 'DESCRIPCION': 'Acceso web',
             'LIBRE': CRLF.join(['ldap=0', 'ldap-dn=uid=%s,ou=people,dc=laboratorio,dc=local',
                                 'ldap-srv=127.0.0.1'])},
            {'BLOQUE': 'CAT.PRU', 'ITEMS': 'WEB', 'DESCRIPCION': 'Ficha de prueba del cat\u00e1logo',
             'LIBRE': '<h2>[DESCRIPCION]</h2>\r\n<table class="ficha">\r\n'
                      '<tr><th>C\u00f3digo</th><td>[CODIGO]</td></tr>\r\n'
                      '<tr><th>Muestra</th><td>[MUESTRA]</td></tr>\r\n'
                      '<tr><th>Unidades</th><td>[UNIDADES]</td></tr>\r\n'
                      '<tr><th>Valores de referencia</th><td>[VALREF]</td></tr>\r\n'
                      '<tr><th>Plazo de entrega (d\u00edas)</th><td>[RESPUESTA]</td></tr>\r\n'
                      '<tr><th>Preparaci\u00f3n</th><td>[PREPARACION]</td></tr>\r\n</table>'},
            {'BLOQUE': 'CAT.PER', 'ITEMS': 'WEB', 'DESCRIPCION': 'Ficha de perfil del cat\u00e1logo',
             'LIBRE': '<h2>[DESCRIPCION]</h2>\r\n<p>Perfil compuesto por:</p>\r\n[COMPO]'},
            {'BLOQUE': 'IDUSR', 'ITEMS': 'LABREF', 'DESCRIPCION': 'Laboratorio de Referencia Andaluz',
             'VALORT': 'EXTERNO', 'VALORN': 0},
            {'BLOQUE': 'SINTROM', 'ITEMS': 'SIN4', 'DESCRIPCION': 'Sintrom 4 mg'},
            {'BLOQUE': 'SINTROM', 'ITEMS': 'SIN1', 'DESCRIPCION': 'Sintrom 1 mg'},
            {'BLOQUE': 'SINTROM', 'ITEMS': 'ALDO', 'DESCRIPCION': 'Aldocumar 5 mg'},
        ]
        self.consts = consts
        local = [
            {'BLOQUE': 'SISTEMA', 'ITEMS': 'GENERAL',
             'LIBRE': CRLF.join(['DobleVal=', 'FechaVal=0', 'ExternoFijo=N'])},
            {'BLOQUE': 'SISTEMA', 'ITEMS': 'NOIMPRIMIR', 'LIBRE': CRLF.join(['SEDIM'])},
            {'BLOQUE': 'SISTEMA', 'ITEMS': 'WEBDNI', 'LIBRE': CRLF.join(['FILTRO=', 'CAMPOS=1'])},
            {'BLOQUE': 'HOJAS', 'ITEMS': 'FONDOWEB', 'LIBRE': HOJA_FONDO},
            {'BLOQUE': 'HOJAS', 'ITEMS': 'INCOMPLETO',
             'LIBRE': pagina_incompleto('es', 'An\u00e1lisis incompleto',
                                       'El an\u00e1lisis <#SID> del <#FECHA> a\u00fan no est\u00e1 completo',
                                       'Vuelva a consultarlo m\u00e1s adelante.', 'Volver al men\u00fa')},
            {'BLOQUE': 'HOJAS', 'ITEMS': 'BLOQUEO',
             'LIBRE': '<html><body><h2>An\u00e1lisis bloqueado: consulte con el laboratorio.</h2></body></html>'},
            {'BLOQUE': 'EN', 'ITEMS': 'INCOMPLETO',
             'LIBRE': pagina_incompleto('en', 'Incomplete analysis', 'Analysis <#SID> of <#FECHA> is not complete yet',
                                       'Please look again later.', 'Back to the menu')},
        ]
        out.inserts('LOCAL', local)
        out.inserts('ACCESOS', [{'CODIGO': 'WEB', 'DESCRIPCION': 'Portal web de resultados'}])
        # The global footer only keeps the report's own page footer free, so
        # that a document's footer stands above it.
        out.inserts('GENMODELO', [{'IDMOD': -1, 'DESCRIPCION': 'Cabecera y pie globales', 'CABEZA': '',
                                   'PIE': 'RESERVA=*|0,0,10,160|#'},
                                  {'IDMOD': 0, 'DESCRIPCION': 'Cabecera de modelo', 'CABEZA': ''}])

    # -- web users and groups ------------------------------------------------
    def web(self, out):
        def params(**kw):
            return CRLF.join('%s=%s' % (k, v) for k, v in kw.items() if v)

        todo = dict(IMPPDF='S', CONSULTA='S', ESTADO='S', MONITOR='S', CATALOGO='S')
        grupos = [
            {'CODIGO': 'LAB', 'DESCRIPCION': 'Laboratorio (administraci\u00f3n)',
             'PARAMETROS': params(CONDICION='SID>0', **todo, DEMOSL='DEMO0,DEMO1')},
            {'CODIGO': 'HOSP', 'DESCRIPCION': 'Hospital General Santa B\u00e1rbara',
             'PARAMETROS': params(CONDICION='DEMO0="HOSP"', SQLWHERE="DEMO0='HOSP'", **todo, PETICIONES='S',
                                  MODELO1='RUTINA', MODELO2='VOLANTE', DEMOSL='DEMO1,DEMO2,DEMO3',
                                  FILTRO0='Urgentes=DEMO3="U"\\DEMO3=\'U\'', FILTRO1='Todos=*',
                                  DEMO0='HOSP', DEMO3='N')},
            {'CODIGO': 'CONSULTA1', 'DESCRIPCION': 'Consulta Dra. Pe\u00f1a',
             'PARAMETROS': params(CONDICION='DEMO1="M01"', SQLWHERE="DEMO1='M01'", **todo, PETICIONES='S',
                                  MODELO1='RUTINA', MODELO2='VOLANTE', MODELO3='ORINA', DEMOSL='DEMO4,DEMO8',
                                  DEMO0='PRIV', DEMO1='M01', DEMO3='N', PROPIAS='S')},
            {'CODIGO': 'CONSULTA2', 'DESCRIPCION': 'Consulta Dr. Ib\u00e1\u00f1ez',
             'PARAMETROS': params(CONDICION='DEMO1="M02"', SQLWHERE="DEMO1='M02'", IMPPDF='S', CONSULTA='S',
                                  ESTADO='S', DEMOSL='DEMO4', VALIDAWEB='COMPLETOS')},
            {'CODIGO': 'C01', 'DESCRIPCION': 'Centro de Extracci\u00f3n Norte',
             'PARAMETROS': params(CONDICION='DEMO0="C01"', SQLWHERE="DEMO0='C01'", **todo,
                                  DEMOSL='DEMO1,DEMO4', CONLOGO='S', FILTRO0='Todos=*',
                                  FILTRO1='Urgentes=DEMO3="U"\\DEMO3=\'U\'')},
            {'CODIGO': 'C02', 'DESCRIPCION': 'Cl\u00ednica San Rafael',
             'PARAMETROS': params(CONDICION='DEMO0="C02"', SQLWHERE="DEMO0='C02'", IMPPDF='S', CONSULTA='S',
                                  ESTADO='S', DEMOSL='DEMO1'),
             'COMENTARIO': 'Solo informes ya impresos (SOLOIMPRESOS)'},
            {'CODIGO': 'LDAP', 'DESCRIPCION': 'Usuarios del directorio',
             'PARAMETROS': params(CONDICION='DEMO0="HOSP"', SQLWHERE="DEMO0='HOSP'", CONSULTA='S',
                                  CATALOGO='S', DEMOSL='DEMO1')},
        ]
        for g in grupos:
            g.update({'CLAVE': SIN_CLAVE, 'INTENTOS': 0})
        out.inserts('WEBGRUPOS', grupos)
        hace = self.hoy - datetime.timedelta(days=1)
        usuarios = [
            ('ADMIN', 'LAB', 'Administrador del portal', 0, dt(hace, 8, 2, 11)),
            ('DRAPENA', 'CONSULTA1', 'Dra. Ana Pe\u00f1a Castell\u00f3', 0, dt(hace, 9, 15, 40)),
            ('DRIBANEZ', 'CONSULTA2', 'Dr. Jos\u00e9 Ib\u00e1\u00f1ez Mu\u00f1oz', 0, LIVE),
            ('DRLOPEZ', 'HOSP', 'Dr. Francisco L\u00f3pez Ar\u00e9valo', 0, dt(hace, 11, 3, 5)),
            ('DRASANZ', 'HOSP', 'Dra. Carmen Sanz Ord\u00f3\u00f1ez', 2, LIVE),
            ('C01USR', 'C01', 'Recepci\u00f3n Centro Norte', 0, LIVE),
            ('C02USR', 'C02', 'Administraci\u00f3n Cl\u00ednica San Rafael', 0, LIVE),
            ('DRMARTIN', 'HOSP', 'Dr. \u00c1lvaro Mart\u00ednez Rold\u00e1n (baja)', 1000, LIVE),
        ]
        rows = []
        for i, (code, grupo, desc, intentos, login) in enumerate(usuarios, start=1):
            rows.append({'CODIGO': code, 'ORDEN': i, 'CLAVE': SIN_CLAVE, 'GRUPO': grupo, 'DESCRIPCION': desc,
                         'QUIEN': 'ADMIN', 'ALTA': dt(datetime.date(2024, 1, 8), 10, i), 'INTENTOS': intentos,
                         'CADUCIDAD': 30000101, 'TERMINAL': '127.0.0.1' if login != LIVE else '',
                         'LOGIN': login, 'COMENTARIO': None})
            self.consts.append({'BLOQUE': 'IDUSR', 'ITEMS': '%.9d' % i, 'DESCRIPCION': desc, 'VALORT': 'WEB',
                                'VALORN': i})
        out.inserts('WEBUSR', rows)
        out.inserts('CONSTS', self.consts)

    # -- patients ------------------------------------------------------------
    def pacientes(self, out, n=60):
        rnd = self.rnd
        pacs = []
        for i in range(n):
            sexo = 'M' if i % 2 else 'H'
            nombre = rnd.choice(NOMBRES_M if sexo == 'M' else NOMBRES_H)
            ape1, ape2 = rnd.sample(APELLIDOS, 2)
            if i == 0:
                nombre, ape1, ape2 = 'Jos\u00e9', 'Mu\u00f1oz', 'Pe\u00f1a'
            if i == 1:
                nombre, ape1, ape2 = 'Mar\u00eda Bego\u00f1a', 'Ib\u00e1\u00f1ez', 'de la Cruz'
            edad_dias = rnd.randint(200, 32000) if i % 11 else rnd.randint(20, 3000)   # some children
            nac = self.hoy - datetime.timedelta(days=edad_dias)
            dni_n = 10000000 + rnd.randint(0, 89999999)
            dni = '%d%s' % (dni_n, letra_dni(dni_n))
            cp, ciudad = rnd.choice(CIUDADES)
            pid = dni if i < 5 else str(100001 + i)
            pacs.append({
                'PID': pid, 'XPID': 'NHC%06d' % (5000 + i * 7), 'APE1': ape1, 'APE2': ape2, 'NOMBRE': nombre,
                'SELECTOR': selector_nombre('%s %s %s' % (ape1, ape2, nombre)), 'FNAC': fecha_int(nac),
                'SEXO': sexo if i != 17 else '',
                'PWD': ('AC%04d' % (1000 + i * 37)) if i < 5 else 'P%s' % pid,
                'COMPAC': (CRLF.join(['Paciente anticoagulado con Sintrom', '*Nota interna: avisar al m\u00e9dico',
                                      'Al\u00e9rgico a la penicilina']) if i % 9 == 3 else None),
                'QUIEN': 'TEC1', 'EXTRA0': 'ES', 'EXTRA1': '6%08d' % rnd.randint(0, 99999999),
                'EXTRA2': None, 'EXTRA3': cp, 'EXTRA4': dni,
                'EXTRAS': CRLF.join(['0=Espa\u00f1a', '3=' + ciudad]),
                'ALTA': dt(self.hoy - datetime.timedelta(days=400 + i), 9, i % 60), '_edad': edad_dias})
        # a removed version of a patient's record (name corrected later)
        viejo = dict(pacs[7])
        viejo.update({'APE1': viejo['APE1'].upper(), 'NOMBRE': viejo['NOMBRE'].upper(),
                      'ALTA': dt(self.hoy - datetime.timedelta(days=900), 9),
                      'BAJA': dt(self.hoy - datetime.timedelta(days=400 + 7), 9)})
        out.inserts('PACIENTE', [{k: v for k, v in p.items() if not k.startswith('_')} for p in pacs + [viejo]])
        self.pacs = pacs
        return pacs

    # -- analyses and results ------------------------------------------------
    def nuevo_sid(self, centro, fecha):
        base = next(a for c, _, a, _ in CENTROS if c == centro)
        k = (centro, fecha)
        while True:
            self.sid_dia[k] = self.sid_dia.get(k, 0) + 1
            sid = base + self.sid_dia[k] - 1
            if (sid, fecha) not in self.usados:
                self.usados.add((sid, fecha))
                return sid

    def componentes(self, items):
        """Test codes (in catalogue order) that a request list expands to."""
        codes = []
        for it in items:
            if it in self.perfiles:
                codes.extend(self.perfiles[it][3])
            else:
                codes.append(it)
        seen = []
        for c in codes:
            if c not in seen:
                seen.append(c)
        return seen

    def valor(self, code, pac, anormal):
        p = self.pruebas[code]
        normal, dec = p[7], p[5]
        rnd = self.rnd
        if isinstance(normal, list):
            if anormal:
                return {'UROC': 'POSITIVO', 'COPRO': 'NEGATIVO', 'EXFAR': 'POSITIVO',
                        'SEDIM': 'ALTERADO', 'ORILEU': '+++', 'ORIHEM': 'INDICIOS',
                        'ORIPRO': '30 mg/dL'}.get(code, 'POSITIVO')
            return normal[0]
        lo, hi = normal
        v = rnd.uniform(lo, hi)
        if anormal:
            v = hi * rnd.uniform(1.15, 1.8) if rnd.random() < 0.7 else lo * rnd.uniform(0.5, 0.85)
        if code == 'PSA' and pac['SEXO'] == 'M':
            v = None
        if v is None:
            return None
        return ('%.' + str(dec) + 'f') % v

    def analisis(self, out, pacs, dias=180):
        rnd = self.rnd
        adatos, avalor, bvalor, adval, mct, docs = [], [], [], [], [], []
        # planned analyses: (days ago, patient index, forced state)
        plan = []
        for i, p in enumerate(pacs):
            k = 2 + (i % 6)
            for j in range(k):
                plan.append((rnd.randint(0, dias), i, None))
        # make sure each state and special case shows up among the recent ones
        especiales = ['pendiente', 'parcial', 'completo', 'completo', 'impreso', 'sinresultados',
                      'bloqueado', 'letras', 'letras', 'micro', 'micro2', 'documento', 'version', 'urgente']
        for k, e in enumerate(especiales):
            plan.append((k % 4, (k * 7) % len(pacs), e))
        plan.append((0, 1, 'pendiente'))
        plan.append((3, 0, 'mismosid'))
        plan.sort(key=lambda t: -t[0])
        letras_ciclo = list(VALIDADAS + IMPRESAS + PENDIENTES)
        lc = 0
        for dias_atras, pi, forzado in plan:
            pac = pacs[pi]
            d = self.hoy - datetime.timedelta(days=dias_atras)
            fecha = fecha_int(d)
            med = MEDICOS[(pi * 3 + dias_atras) % len(MEDICOS)] if forzado != 'mismosid' else MEDICOS[0]
            centro = med[2]
            prev = next((a for a in adatos if a['PID'] == pac['PID']), None) if forzado == 'mismosid' else None
            if prev and (prev['SID'], fecha) not in self.usados:
                # a follow-up: the same analysis number and patient on a later date
                med = next(x for x in MEDICOS if x[0] == prev['DEMO1'])
                centro = med[2]
                sid = prev['SID']
                self.usados.add((sid, fecha))
            else:
                sid = self.nuevo_sid(centro, fecha)
            edad_dias_analisis = pac['_edad'] - dias_atras
            if edad_dias_analisis < 14 * 365:
                peticion = ['HEMOGRAMA', 'BIOBAS'] if forzado is None else None
                servicio = 'PED'
            else:
                peticion = None
                servicio = {'HOSP': rnd.choice(['MIN', 'URG', 'CEX', 'END']), 'C01': 'AP', 'C02': 'CEX',
                            'PRIV': rnd.choice(['CEX', 'GIN'])}[centro]
            if forzado in ('micro', 'micro2'):
                peticion = ['UROC', 'ORINA1']
            elif forzado == 'letras':
                peticion = ['HEMOGRAMA', 'BIOBAS', 'PLIP']
            elif peticion is None:
                peticion = rnd.choice(PETICIONES)
                if 'PSA' in peticion and pac['SEXO'] == 'M':
                    peticion = ['PRL', 'FSH', 'TSH']
            codes = self.componentes(peticion)
            # state of the analysis
            if forzado in ('pendiente', 'parcial', 'completo', 'impreso', 'letras', 'sinresultados'):
                estado = forzado
            elif dias_atras > 12:
                estado = 'impreso' if rnd.random() < 0.93 else 'completo'
            elif dias_atras > 3:
                estado = rnd.choice(['impreso', 'impreso', 'completo', 'parcial'])
            else:
                estado = rnd.choice(['pendiente', 'parcial', 'parcial', 'completo', 'impreso'])
            urg = 'U' if forzado == 'urgente' or (servicio == 'URG') else 'N'
            diag = rnd.choice(DIAGNOSTICOS)
            ent = rnd.choice(ENTIDADES) if centro != 'HOSP' else ENTIDADES[0]
            firmante = rnd.choice(VALIDADORES[:3])[0] if rnd.random() < 0.5 else '*'
            idioma = 'EN' if pi == 4 else ''
            h0 = 8 + (sid % 3)
            alta = dt(d, h0, sid % 60, (sid * 7) % 60)
            demos_txt = CRLF.join([
                '0=' + next(x[1] for x in CENTROS if x[0] == centro),
                '1=' + med[1],
                '2=' + dict(SERVICIOS)[servicio],
                '3=' + ('Urgente' if urg == 'U' else 'Normal'),
                '7=' + diag[1],
                '8=' + ent[1],
                'F8=%d' % (40000000 + sid * 13 + fecha % 1000),
                'IDIOMA=' + idioma,
                'AUXFECHA=%d' % fecha,
                'NF=', 'SF='])
            ad = {'SID': sid, 'FECHA': fecha, 'PID': pac['PID'],
                  'DEMO0': centro, 'DEMO1': med[0], 'DEMO2': servicio, 'DEMO3': urg,
                  'DEMO4': 'P%08d' % (fecha % 1000000 * 10 + sid % 10 + len(adatos)),
                  'DEMO5': firmante, 'DEMO6': ('%d%s' % (100 + sid % 300, 'AB'[sid % 2])) if centro == 'HOSP' else '',
                  'DEMO7': diag[0], 'DEMO8': ent[0], 'DEMO9': '%d' % (700000 + len(adatos)),
                  'DEMOS': demos_txt,
                  'COMANA': ('Muestra hemolizada: repetir potasio' + CRLF + '*interno: tubo 2') if pi % 13 == 5 else None,
                  'PRUEBAS': '\\'.join('+' + x for x in peticion) + '\\',
                  'BLOQUEADO': '1' if forzado == 'bloqueado' else '0',
                  'NFAC': None, 'FFACTURA': None, 'ITEMS': None, 'QUIEN': rnd.choice(TECNICOS), 'ALTA': alta}
            if forzado == 'version':
                # the analysis was re-registered: the first version was removed the same day
                v0 = dict(ad)
                v0.update({'DEMO1': MEDICOS[1][0], 'ALTA': dt(d, 7, 30), 'BAJA': dt(d, 8, 0)})
                adatos.append(v0)
                ad['ALTA'] = dt(d, 8, 0)
            adatos.append(ad)
            if forzado == 'sinresultados':
                ad['GLOBAL'] = 'A'
                continue
            # results
            n = len(codes)
            resultados = []
            for k, code in enumerate(codes):
                if estado == 'pendiente':
                    st = rnd.choice(PENDIENTES)
                elif estado == 'parcial':
                    st = rnd.choice(PENDIENTES) if k % 3 == 0 else rnd.choice('VVVGW')
                elif estado == 'completo':
                    st = rnd.choice('V' * 20 + 'GWJvw')
                elif estado == 'letras':
                    st = letras_ciclo[lc % len(letras_ciclo)]
                    lc += 1
                else:
                    st = IMPRESO_DE[rnd.choice('V' * 40 + 'GGWWJvw')]
                resultados.append((code, st))
            letras = ''.join(s for _, s in resultados)
            if all(s in IMPRESAS for s in letras):
                ad['GLOBAL'] = 'H'
            elif all(s in VALIDADAS + IMPRESAS for s in letras) and dias_atras >= 1 and sid % 2 == 0:
                ad['GLOBAL'] = 'W'
            else:
                ad['GLOBAL'] = 'A'
            for k, (code, st) in enumerate(resultados):
                self.letras_usadas.add(st)
                p = self.pruebas[code]
                anormal = rnd.random() < 0.12
                muestra = 'ORINA' if code == 'UROC' else ('HECES' if code == 'COPRO' else
                                                           ('EXUDADO' if code == 'EXFAR' else ''))
                valor = None
                if st not in 'PD' or rnd.random() < 0.2:
                    valor = self.valor(code, pac, anormal or (forzado in ('micro', 'micro2') and code == 'UROC'))
                if valor is None and st in VALIDADAS + IMPRESAS:
                    valor = '-' if code == 'PSA' else self.valor(code, pac, False) or '-'
                com, binario, tipobin = None, None, None
                if code == 'UROC' and valor == 'POSITIVO':
                    binario, tipobin = (ANTIBIOGRAMA2, 'M') if forzado == 'micro2' else (ANTIBIOGRAMA, 'M')
                    com = 'Se a\u00edsla ' + ('flora mixta' if forzado == 'micro2' else 'Escherichia coli') + \
                          ' en recuento significativo.'
                elif code == 'SEDIM' and valor is not None:
                    binario, tipobin = PLANILLA, 'P'
                elif code == 'INR' and pac.get('COMPAC') and valor:
                    com = ('Tratamiento: Sintrom 4 mg. Diagn\u00f3stico: fibrilaci\u00f3n auricular. '
                           'Rango terap\u00e9utico: 2.0 - 3.0.')
                elif code == 'K' and pi % 13 == 5:
                    com = 'Muestra hemolizada'
                elif anormal and valor and st not in PENDIENTES and rnd.random() < 0.3:
                    com = 'Se recomienda repetir en 3 meses.'
                hora = h0 + 2 + (k % 4)
                avalor.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': code, 'MUESTRA': muestra,
                               'ORDEN': self.orden[code], 'STATUS': st, 'VALOR': valor, 'COMENTARIO': com,
                               'BINARIO': binario, 'TIPOBIN': tipobin,
                               'QVAL': -1 if (code == 'GLU' and pi % 10 == 9) else 1, 'MOD': None,
                               'ALTA': dt(d, hora, (sid + k) % 60)})
                if st in VALIDADAS + IMPRESAS:
                    val = (VALIDADORES[0][0] if p[2][0] == '01' else
                           VALIDADORES[1][0] if p[2][0] in ('02', '04') else VALIDADORES[2][0])
                    fh_val = dt(d, min(hora + 3, 23), (sid * 3 + k) % 60)
                    printed = st in IMPRESAS
                    inf_d = d + datetime.timedelta(days=1)
                    bvalor.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': code, 'MUESTRA': muestra,
                                   'QMOD': rnd.choice(TECNICOS), 'FHMOD': dt(d, hora, (sid + k) % 60),
                                   'QVAL': val, 'FHVAL': fh_val,
                                   'QINF': '%.9d' % (1 + sid % 5) if printed else None,
                                   'FHINF': dt(min(inf_d, self.hoy), 9, (sid + k) % 60) if printed else None})
                elif valor is not None:
                    bvalor.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': code, 'MUESTRA': muestra,
                                   'QMOD': rnd.choice(TECNICOS), 'FHMOD': dt(d, hora, (sid + k) % 60)})
            mct.append({'SID': sid, 'FECHA': fecha, 'TUBO': 'SST' if any(self.pruebas[c][3] == 'SUERO'
                                                                          for c in codes) else 'EDTA',
                        'CUANDO': dt(d, h0, 5), 'RECIBIDO': dt(d, h0 + 1, 10)})
            if 'ORINA1' in peticion or 'UROC' in peticion:
                mct.append({'SID': sid, 'FECHA': fecha, 'TUBO': 'ORI', 'CUANDO': dt(d, h0, 6),
                            'RECIBIDO': dt(d, h0 + 1, 12)})
            if forzado == 'completo' and not adval:
                adval.append({'SID': sid, 'FECHA': fecha, 'QUIEN': 'DRNUNEZ',
                              'COMENTARIO': 'Revisado: sin incidencias.', 'ALTA': dt(d, 18, 0)})
            if forzado == 'documento':
                docs.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': codes[0],
                             'DATOS': 'B64' + base64.b64encode(pdf_minimo(
                                 'Documento adjunto al an\u00e1lisis %d' % sid)).decode('ascii'),
                             'ALTA': dt(d, 19, 0)})
                docs.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': '-', 'DATOS': None, 'ALTA': dt(d, 19, 0)})
        self.casos_informe(adatos, avalor, bvalor, docs)
        self.seguimiento(adatos, avalor, bvalor)
        out.inserts('ADATOS', adatos)
        out.inserts('AVALOR', avalor)
        out.inserts('BVALOR', bvalor)
        out.inserts('ADATOSVAL', adval)
        out.inserts('MCT', mct)
        out.inserts('DOCUMENTOS', docs)
        out.inserts('ENVIOSWEB', envios_centro(adatos, avalor, 'C01', self.hoy))
        self.adatos = adatos
        return adatos, avalor

    def casos_informe(self, adatos, avalor, bvalor, docs):
        """Report cases of the demo, chosen among the analyses already made (no
        random draw, so the rest of the data stays as it was): for Dra. Pena the
        archived external report (KALDREN) of her latest complete analysis and
        two documents attached to the next one; for Dr. Ibanez, an analysis
        released to the web with one test still pending, shown as incomplete;
        the reference laboratory's tests marked as made there."""
        con_docs = {(d['SID'], d['FECHA']) for d in docs}
        estados = {}
        for v in avalor:
            estados.setdefault((v['SID'], v['FECHA']), []).append(v)

        def vivos(medico):
            return sorted((a for a in adatos if a.get('BAJA', LIVE) == LIVE and a['DEMO1'] == medico
                           and a['BLOQUEADO'] == '0' and (a['SID'], a['FECHA']) not in con_docs
                           and estados.get((a['SID'], a['FECHA']))), key=lambda a: (-a['FECHA'], a['SID']))
        completos = [a for a in vivos('M01') if a['GLOBAL'] in ('H', 'W')
                     and len(estados[(a['SID'], a['FECHA'])]) >= 3]
        archivado, adjuntos = completos[0], completos[1]
        alta = dt(self.hoy, 20, 0)
        docs.append({'SID': archivado['SID'], 'FECHA': archivado['FECHA'], 'PRUEBA': 'KALDREN', 'ALTA': alta,
                     'DATOS': 'B64' + base64.b64encode(pdf_minimo([
                         'Laboratorio de Referencia Andaluz - Informe archivado',
                         'An\u00e1lisis %d del %d' % (archivado['SID'], archivado['FECHA']),
                         'Este informe sustituye al del portal: se entrega tal como se archiv\u00f3.'])).decode('ascii')})
        res = sorted(estados[(adjuntos['SID'], adjuntos['FECHA'])], key=lambda v: v['ORDEN'])
        # stored third-test first, so that delivery has to put them in report order
        for v, titulo, curva in ((res[2], 'Gr\u00e1fica del equipo', CURVA_EQUIPO),
                                 (res[0], 'Informe del analizador', CURVA_HISTOGRAMA)):
            prueba = v['PRUEBA'] + ('@' + v['MUESTRA'] if v['MUESTRA'] else '')
            docs.append({'SID': adjuntos['SID'], 'FECHA': adjuntos['FECHA'], 'PRUEBA': prueba, 'ALTA': alta,
                         'DATOS': 'B64' + base64.b64encode(pdf_minimo([
                             '%s - %s' % (titulo, prueba),
                             'An\u00e1lisis %d del %d' % (adjuntos['SID'], adjuntos['FECHA']),
                             'Equipo: analizador de la secci\u00f3n, registro original adjunto al informe.',
                             'Resultado %s: %s' % (v['PRUEBA'], v['VALOR'] or '-')], curva)).decode('ascii')})
        # the reference laboratory's tests carry it as their modifier
        externas = {p[0] for p in PRUEBAS if p[0] in ('VITD', 'RUBEG')}
        for b in bvalor:
            if b['PRUEBA'] in externas:
                b['QMOD'] = 'LABREF'
        # the last test of his latest released analysis is still being processed
        parcial = next(a for a in vivos('M02') if a['GLOBAL'] == 'W')
        ultimo = max(estados[(parcial['SID'], parcial['FECHA'])], key=lambda v: v['ORDEN'])
        ultimo.update({'STATUS': 'P', 'VALOR': None, 'COMENTARIO': None})
        bvalor[:] = [b for b in bvalor if (b['SID'], b['FECHA'], b['PRUEBA']) !=
                     (parcial['SID'], parcial['FECHA'], ultimo['PRUEBA'])]
        self.casos = {'archivado': archivado, 'adjuntos': adjuntos, 'incompleto': parcial}

    # Monthly check-ups of two patients over more than a year, older than the
    # rest of the analyses, so that the evolution page pages through them and
    # the charts show trends: a glucose and HbA1c that creep up into diabetes
    # while a statin brings the cholesterol down (Dra. Pena's patient), and a
    # kidney function that slowly worsens (Dr. Ibanez's). No random draw: the
    # rest of the demo stays as it was.
    SEGUIMIENTOS = [
        (2, 'M01', {'GLU': (96, 168, 0), 'HBA1C': (5.4, 7.9, 1), 'COL': (262, 178, 0), 'LDL': (178, 96, 0),
                    'TG': (190, 120, 0)}),
        (3, 'M02', {'CREA': (1.02, 1.86, 2), 'UREA': (38, 74, 0), 'K': (4.3, 5.4, 1), 'GLU': (88, 97, 0)}),
    ]
    VISITAS_SEGUIMIENTO = 14

    def seguimiento(self, adatos, avalor, bvalor):
        for pi, medico, pruebas in self.SEGUIMIENTOS:
            pac = self.pacs[pi]
            med = next(x for x in MEDICOS if x[0] == medico)
            n = self.VISITAS_SEGUIMIENTO
            for v in range(n):
                d = self.hoy - datetime.timedelta(days=200 + 30 * (n - 1 - v))
                fecha = fecha_int(d)
                sid = self.nuevo_sid(med[2], fecha)
                codes = sorted(pruebas, key=lambda c: self.orden[c])
                adatos.append({'SID': sid, 'FECHA': fecha, 'PID': pac['PID'], 'DEMO0': med[2], 'DEMO1': medico,
                               'DEMO2': 'CEX', 'DEMO3': 'N', 'DEMO4': 'S%08d' % (fecha % 1000000 * 10 + v),
                               'DEMO5': '*', 'DEMO6': '', 'DEMO7': 'Z00.0', 'DEMO8': 'SAS',
                               'DEMO9': '%d' % (800000 + len(adatos)),
                               'DEMOS': CRLF.join(['0=' + next(x[1] for x in CENTROS if x[0] == med[2]),
                                                   '1=' + med[1], '2=Consultas Externas', '3=Normal',
                                                   '7=Revisi\u00f3n general', 'AUXFECHA=%d' % fecha]),
                               'COMANA': None, 'PRUEBAS': '\\'.join('+' + c for c in codes) + '\\',
                               'BLOQUEADO': '0', 'NFAC': None, 'FFACTURA': None, 'ITEMS': None,
                               'QUIEN': TECNICOS[v % len(TECNICOS)], 'ALTA': dt(d, 8, 30), 'GLOBAL': 'H'})
                for k, code in enumerate(codes):
                    ini, fin, dec = pruebas[code]
                    # a steady trend with a small alternating wobble
                    x = ini + (fin - ini) * v / (n - 1) + (ini + fin) * 0.02 * (1 if v % 3 == 1 else -1 if v % 3 == 2 else 0)
                    avalor.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': code, 'MUESTRA': '',
                                   'ORDEN': self.orden[code], 'STATUS': 'I', 'VALOR': ('%.' + str(dec) + 'f') % x,
                                   'COMENTARIO': None, 'BINARIO': None, 'TIPOBIN': None, 'QVAL': 1, 'MOD': None,
                                   'ALTA': dt(d, 10, k)})
                    bvalor.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': code, 'MUESTRA': '',
                                   'QMOD': TECNICOS[0], 'FHMOD': dt(d, 10, k), 'QVAL': VALIDADORES[1][0],
                                   'FHVAL': dt(d, 13, k), 'QINF': '%.9d' % 1, 'FHINF': dt(d, 18, k)})

    # -- identity-number access, mailbox, request forms -----------------------
    def accesos(self, out, pacs):
        hoy = self.hoy
        dni_pacs = [p for p in pacs if not p['PID'].isdigit()]
        visto = next(a for a in self.adatos if a['PID'] == dni_pacs[0]['PID'])
        # The identity-number login also accepts a password stored in clear (rows
        # older than keys), so the placeholder must be unguessable, not a fixed word.
        bloqueada = lambda: '!' + secrets.token_hex(16)
        out.inserts('WEBDNIACCESO', [
            {'DNI': dni_pacs[0]['PID'], 'PWD': bloqueada(), 'EMAIL': 'jose.munoz@example.org', 'INTENTOS': 0,
             'CONFIRMANTE': None, 'ALTA': dt(hoy - datetime.timedelta(days=30), 17, 20), 'PUBLICIDAD': 'X'},
            {'DNI': dni_pacs[1]['PID'], 'PWD': bloqueada(), 'EMAIL': 'mbibanez@example.org', 'INTENTOS': None,
             'CONFIRMANTE': '%s:GHA5C3D2' % (fecha_int(hoy) * 1000000 + 93000),
             'ALTA': dt(hoy, 9, 30), 'PUBLICIDAD': None}])
        out.inserts('WEBDNIACCESOB', [
            {'DNI': '44556677K', 'PWD': None, 'EMAIL': None, 'INTENTOS': None, 'CONFIRMANTE': None,
             'ALTA': dt(hoy - datetime.timedelta(days=10), 12), 'NUMERO': 'EXT9911', 'HOST': ''}])
        out.inserts('WEBDNILOG', [
            {'DNI': dni_pacs[0]['PID'], 'ALTA': dt(hoy - datetime.timedelta(days=29), 18, 2), 'TIPO': 'Entrada'},
            {'DNI': dni_pacs[0]['PID'], 'ALTA': dt(hoy - datetime.timedelta(days=29), 18, 3),
             'TIPO': 'Visualiza informe', 'SID': visto['SID'], 'FECHA': visto['FECHA']}])
        buzon = []
        for k in range(6):
            p = pacs[10 + k]
            d = hoy - datetime.timedelta(days=k * 2)
            buzon.append({'LOCALIZADOR': 'W%d' % (5001 + k), 'LOC': '*%d' % (5001 + k), 'FECHA': fecha_int(d),
                          'PID': p['PID'], 'APE1': p['APE1'], 'APE2': p['APE2'], 'NOMBRE': p['NOMBRE'],
                          'SELECTOR': p['SELECTOR'],
                          'PRUEBAS': '\\'.join('+' + x for x in PETICIONES[k]) + '\\',
                          'DEMO0': 'PRIV' if k < 4 else 'C01', 'DEMO1': 'M01' if k < 4 else 'M06', 'DEMO3': 'N',
                          'DEMOS': '1=' + (MEDICOS[0][1] if k < 4 else MEDICOS[5][1]), 'GLOBAL': 'A',
                          'ALTA': dt(d, 10, k)})
        out.inserts('BUZON', buzon)
        out.inserts('SCANDEF', formularios())
        out.inserts('PDFCINSERT', [{'ID': '1001', 'PDF': 'B64' + base64.b64encode(
            pdf_minimo('Solicitud 1001')).decode('ascii'), 'ALTA': dt(hoy, 8)}])

    # -- benchmark volume ------------------------------------------------------
    def volumen(self, out, n, m):
        numericas = [p[0] for p in PRUEBAS if not isinstance(p[7], list)]
        if m > len(numericas):
            raise SystemExit('gendemo: como mucho %d resultados por an\u00e1lisis' % len(numericas))
        rnd = random.Random(7)
        npac = max(100, n // 20)
        pcols = ['PID', 'XPID', 'APE1', 'APE2', 'NOMBRE', 'SELECTOR', 'FNAC', 'SEXO', 'PWD', 'QUIEN',
                 'EXTRA4', 'ALTA', 'BAJA']
        pacs = []
        for i in range(npac):
            sexo = 'HM'[i % 2]
            nombre = rnd.choice(NOMBRES_M if sexo == 'M' else NOMBRES_H)
            a1, a2 = rnd.choice(APELLIDOS), rnd.choice(APELLIDOS)
            pid = str(5000000 + i)
            pacs.append((pid, None, a1, a2, nombre, selector_nombre('%s %s %s' % (a1, a2, nombre)),
                         19300101 + rnd.randint(0, 80) * 10000 + rnd.randint(0, 11) * 100 + rnd.randint(0, 27),
                         sexo, 'P' + pid, 'VOL', None, dt(self.hoy - datetime.timedelta(days=800)), LIVE))
        out.copia('PACIENTE', pcols, pacs)
        acols = ['SID', 'FECHA', 'PID', 'DEMO0', 'DEMO1', 'DEMO2', 'DEMO3', 'DEMO4', 'DEMOS', 'PRUEBAS',
                 'GLOBAL', 'BLOQUEADO', 'QUIEN', 'ALTA', 'BAJA']
        rcols = ['SID', 'FECHA', 'PRUEBA', 'MUESTRA', 'ORDEN', 'STATUS', 'VALOR', 'QVAL', 'ALTA', 'BAJA']
        dias = 730
        propias = min(5000, n // 2)
        analisis = []
        por_dia = {}
        for i in range(n):
            d = self.hoy - datetime.timedelta(days=rnd.randint(0, dias))
            fecha = fecha_int(d)
            por_dia[fecha] = por_dia.get(fecha, 0) + 1
            sid = 100000 + por_dia[fecha]
            med = MEDICOS[0] if i < propias else MEDICOS[1 + i % (len(MEDICOS) - 1)]
            analisis.append((sid, fecha, pacs[rnd.randrange(npac)][0], med[2], med[0], d))
        # In key order, so that the primary-key indexes grow at their end.
        analisis.sort(key=lambda a: (a[0], a[1]))
        pruebas_txt = '\\'.join('+' + c for c in numericas[:m]) + '\\'

        def filas_a():
            for sid, fecha, pid, centro, med, d in analisis:
                yield (sid, fecha, pid, centro, med, 'CEX', 'N', 'V%d' % (sid * 100000000 + fecha % 100000000),
                       '1=Volumen', pruebas_txt, 'H' if fecha < fecha_int(self.hoy) - 7 else 'A', '0', 'VOL',
                       dt(d, 9, sid % 60), LIVE)

        def filas_r():
            hoy7 = fecha_int(self.hoy) - 7
            for sid, fecha, pid, centro, med, d in analisis:
                alta = dt(d, 11, sid % 60)
                for k in range(m):
                    code = numericas[k]
                    lo, hi = self.pruebas[code][7]
                    st = 'I' if fecha < hoy7 else ('V' if k % 4 else 'P')
                    yield (sid, fecha, code, '', self.orden[code], st, '%.2f' % rnd.uniform(lo, hi * 1.1), 1,
                           alta, LIVE)
        out.copia('ADATOS', acols, filas_a())
        out.copia('AVALOR', rcols, filas_r())


def formularios():
    """The request forms, laid out like the scanned paper forms (SCANDEF).

    One element a line, fields separated by "|": letter, name, x1, x2, y1, y2,
    then the fields of each letter (C caption or input field, T data field, M
    test box or radio option, B request-number panel). Colours are BBGGRR."""
    def linea(*campos):
        return '|'.join(str(c) for c in campos)

    def rotulo(nombre, x1, x2, y1, y2, texto, tam=13, color='', alinea=1):
        # C: field 8 font size, 9..18 text lines, 19 alignment, 22 colour.
        return linea('C', nombre, x1, x2, y1, y2, '', tam, texto, '', '', '', '', '', '', '', '', '', alinea,
                     '', '', color)

    def dato(nombre, x1, x2, y1, y2, etiqueta, ancho=0, codigos='', lugar=0):
        # T: field 7 label place, 8 label, 9 font size, 10 width, 11 code list.
        return linea('T', nombre, x1, x2, y1, y2, lugar, etiqueta, 13, ancho, codigos)

    def casillas(x, y, pruebas):
        # M: field 8 caption, 9 font size, 10 ticked and fixed, 11 radio group.
        return [linea('M', codigo, x, x + 280, y + 40 * k, y + 40 * k + 30, '', texto, 13, fija)
                for k, (codigo, texto, fija) in enumerate(pruebas)]

    seccion = '$F5E6D6'   # light blue, written BBGGRR
    paciente = '$EEEEEE'
    rutina = [
        rotulo('TITULO', 20, 600, 20, 100, 'Laboratorio VaruvAro', 20, '', 1),
        rotulo('SUBTITULO', 20, 600, 100, 130, 'Solicitud de an\u00e1lisis cl\u00ednicos', 12, '', 1),
        linea('B', 'RUTINA', 640, 940, 20, 100),
        rotulo('PACIENTE', 20, 940, 150, 190, 'DATOS DEL PACIENTE', 13, paciente),
        dato('PID', 20, 300, 205, 275, 'N\u00ba Historia', 10),
        dato('APE1', 320, 620, 205, 275, 'Primer apellido', 12),
        dato('APE2', 640, 940, 205, 275, 'Segundo apellido', 12),
        dato('NOMBRE', 20, 300, 285, 355, 'Nombre', 10),
        dato('FNAC', 320, 500, 285, 355, 'Fecha de nacimiento'),
        dato('HOMBRE', 640, 780, 305, 355, 'Hombre', lugar=2),
        dato('MUJER', 790, 940, 305, 355, 'Mujer', lugar=2),
        rotulo('SOLICITANTE', 20, 940, 375, 415, 'DATOS DE LA SOLICITUD', 13, paciente),
        dato('DEMO1', 20, 460, 430, 500, 'M\u00e9dico solicitante', 0, ','.join(m[0] for m in MEDICOS)),
        dato('DEMO0', 480, 940, 430, 500, 'Centro', 0, '*'),
        dato('DEMO8', 20, 460, 510, 580, 'Entidad', 0, '*'),
        dato('DEMO7', 480, 940, 510, 580, 'Diagn\u00f3stico', 0, '*'),
        rotulo('PRIORIDAD', 20, 200, 600, 640, 'Prioridad', 13),
        linea('M', 'N', 220, 400, 605, 640, '', 'Normal', 13, '', 4),
        linea('M', 'U', 420, 600, 605, 640, '', 'Urgente', 13, '', 4),
        rotulo('HEMATO', 20, 300, 665, 705, 'HEMATOLOG\u00cdA', 13, seccion),
        rotulo('BIOQ', 330, 610, 665, 705, 'BIOQU\u00cdMICA', 13, seccion),
        rotulo('ORINA', 640, 920, 665, 705, 'ORINA Y MICROBIOLOG\u00cdA', 13, seccion),
    ]
    rutina += casillas(20, 720, [('HEMOGRAMA', 'Hemograma completo', 1), ('VSG', 'VSG', ''),
                                 ('COAG', 'Estudio de coagulaci\u00f3n', ''), ('FERR', 'Ferritina', '')])
    rutina += casillas(330, 720, [('GLU', 'Glucosa', ''), ('BIOBAS', 'Bioqu\u00edmica b\u00e1sica', ''),
                                  ('PLIP', 'Perfil lip\u00eddico', ''), ('PHEP', 'Perfil hep\u00e1tico', ''),
                                  ('PCR', 'Prote\u00edna C reactiva', ''), ('HBA1C', 'Hemoglobina glicosilada', '')])
    rutina += casillas(640, 720, [('ORINA1', 'Sistem\u00e1tico de orina', ''), ('UROC', 'Urocultivo', ''),
                                  ('COPRO', 'Coprocultivo', ''), ('EXFAR', 'Exudado far\u00edngeo', '')])
    rutina += [rotulo('HORMONAS', 20, 300, 885, 925, 'HORMONAS Y VITAMINAS', 13, seccion),
               rotulo('SEROLOGIA', 640, 920, 885, 925, 'SEROLOG\u00cdA', 13, seccion)]
    rutina += casillas(20, 940, [('PTIR', 'Perfil tiroideo', ''), ('PSA', 'PSA', ''),
                                 ('VITD', 'Vitamina D', ''), ('B12', 'Vitamina B12', '')])
    rutina += casillas(640, 940, [('VIH', 'Anticuerpos anti-VIH', ''), ('HBSAG', 'HBsAg', ''),
                                  ('VHC', 'Anticuerpos anti-VHC', ''), ('RUBEG', 'Rub\u00e9ola IgG', '')])
    rutina += [
        rotulo('ADICIONAL1', 20, 600, 1110, 1150, 'Otras pruebas', 13),
        rotulo('ADICIONAL2', 20, 940, 1160, 1240, '', 12),
        rotulo('OBSERVACIONES', 20, 940, 1260, 1300, 'Observaciones cl\u00ednicas', 13, paciente),
        linea('C', 'OBSERVA', 20, 940, 1305, 1405, '', 13, '', '', '', '', '', '', '', '', '', '', 1, '', 2),
    ]
    volante = [
        linea('B', 'VOLANTE', 640, 940, 20, 100),
        rotulo('TITULO', 20, 600, 20, 100, 'Volante de derivaci\u00f3n', 20, '', 1),
        dato('PID', 20, 300, 150, 220, 'N\u00ba Historia', 10),
        dato('DEMO2', 320, 760, 150, 220, 'Servicio', 0, '*'),
        linea('M', 'UROC', 20, 300, 250, 280, '', 'Urocultivo', 13),
        linea('M', 'ORINA1', 20, 300, 290, 320, '', 'Sistem\u00e1tico de orina', 13),
    ]
    orina = [linea('B', 'ORINA', 640, 940, 20, 100),
             rotulo('TITULO', 20, 600, 20, 100, 'Petici\u00f3n de orina', 20, '', 1),
             linea('M', 'ORINA1', 20, 300, 150, 180, '', 'Sistem\u00e1tico de orina', 13, 1),
             linea('M', 'UROC', 20, 300, 190, 220, '', 'Urocultivo', 13)]
    return [{'CODIGO': 'RUTINA', 'DESCRIPCION': 'Petici\u00f3n de rutina', 'DEFINICION': CRLF.join(rutina)},
            {'CODIGO': 'VOLANTE', 'DESCRIPCION': 'Volante de derivaci\u00f3n', 'DEFINICION': CRLF.join(volante)},
            {'CODIGO': 'ORINA', 'DESCRIPCION': 'Petici\u00f3n de orina', 'DEFINICION': CRLF.join(orina)}]


def pdf_minimo(lineas, curva=None):
    """A one-page PDF with a title line and a few lines of text, for the
    stored-document rows; with `curva` (values from 0 to 1) also a framed
    curve, as the printouts of laboratory instruments show."""
    if isinstance(lineas, str):
        lineas = [lineas]

    def texto(t):
        return t.encode('cp1252').replace(b'\\', b'\\\\').replace(b'(', b'\\(').replace(b')', b'\\)')
    ops = [b'BT /F2 14 Tf 72 770 Td (' + texto(lineas[0]) + b') Tj ET']
    y = 748
    for linea in lineas[1:]:
        ops.append(b'BT /F1 11 Tf 72 %d Td (' % y + texto(linea) + b') Tj ET')
        y -= 16
    if curva:
        x0, y0, ancho, alto = 72, y - 250, 451, 220
        ops.append(b'0.85 G 0.4 w')
        for n in range(1, 5):
            ops.append(b'%d %d m %d %d l S' % (x0, y0 + alto * n // 5, x0 + ancho, y0 + alto * n // 5))
        ops.append(b'0.3 G 0.8 w %d %d %d %d re S' % (x0, y0, ancho, alto))
        paso = ancho / (len(curva) - 1)
        puntos = [(x0 + i * paso, y0 + 6 + v * (alto - 12)) for i, v in enumerate(curva)]
        ops.append(b'0.12 0.35 0.55 RG 1.6 w %.1f %.1f m ' % puntos[0] +
                   b' '.join(b'%.1f %.1f l' % p for p in puntos[1:]) + b' S')
        ops.append(b'BT /F1 8 Tf %d %d Td (fL / canal) Tj ET' % (x0 + ancho - 50, y0 - 12))
    stream = b'\n'.join(ops)
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>',
            b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 6 0 R >> >> '
            b'/Contents 5 0 R >>',
            b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
            b'<< /Length %d >>\nstream\n' % len(stream) + stream + b'\nendstream',
            b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>']
    pdf = b'%PDF-1.4\n'
    offs = []
    for i, o in enumerate(objs, start=1):
        offs.append(len(pdf))
        pdf += b'%d 0 obj\n' % i + o + b'\nendobj\n'
    xref = len(pdf)
    pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1)
    for o in offs:
        pdf += b'%010d 00000 n \n' % o
    pdf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, xref)
    return pdf


def escribe_logins(carpeta, demo):
    """LOGINS.txt for people, claves.txt (CODE PASSWORD lines) for the site creation."""
    with open(os.path.join(carpeta, 'claves.txt'), 'w', encoding='ascii', newline='\n') as f:
        f.write('# Claves web de la demo: una linea CODIGO CLAVE por usuario o grupo.\n'
                '# Al crear el sitio: varuvaro-admin clave CODIGO CLAVE (la base trae SINCLAVE).\n')
        for code, pwd in list(CLAVES_USUARIOS.items()) + list(CLAVES_GRUPOS.items()):
            f.write('%s %s\n' % (code, pwd))
    dni = [p for p in demo.pacs if not p['PID'].isdigit()]
    with open(os.path.join(carpeta, 'claves-dni.txt'), 'w', encoding='ascii', newline='\n') as f:
        f.write('# Clave de la demo para el acceso por DNI: una linea DNI CLAVE.\n'
                '# Al crear el sitio: WEBDNIACCESO.PWD = ClaveUsuario(DNI, CLAVE en mayusculas)\n'
                '# (la base trae una clave aleatoria que nadie conoce).\n')
        f.write('%s %s\n' % (dni[0]['PID'], CLAVE_DNI))
    pac = [p for p in demo.pacs if p['PID'].isdigit()][:3]
    dni = [p for p in demo.pacs if not p['PID'].isdigit()]
    uno = next(a for a in demo.adatos if a['PID'] == pac[0]['PID'] and a.get('BAJA') is None)
    lin = ['Accesos de la demo de VaruvAro',
           '==============================',
           '',
           'Las claves web se guardan como clave derivada (CLAVE de WEBUSR y WEBGRUPOS).',
           'La base de demo sale con el marcador SINCLAVE, que no coincide con ninguna clave:',
           'PASO PENDIENTE al crear el sitio -> varuvaro-admin clave CODIGO CLAVE',
           'para cada linea de claves.txt.',
           '',
           'Usuarios web (Usuario / Clave / Grupo / que ve):',
           '  ADMIN      demo-admin     LAB        administrador: todo, usuarios y grupos',
           '  DRAPENA    pena2024       CONSULTA1  Dra. Pena: sus analisis (DEMO1=M01), peticiones',
           '  DRIBANEZ   ibanez2024     CONSULTA2  Dr. Ibanez: DEMO1=M02, solo analisis completos',
           '  DRLOPEZ    lopez2024      HOSP       Hospital (DEMO0=HOSP), monitor, peticiones, filtros',
           '  DRASANZ    sanz2024       HOSP       como DRLOPEZ; lleva 2 intentos fallidos',
           '  C01USR     centro2024     C01        Centro de Extraccion Norte (DEMO0=C01), envios por lotes',
           '  C02USR     clinica2024    C02        Clinica San Rafael; grupo SOLOIMPRESOS',
           '  DRMARTIN   martin2024     HOSP       desactivado (INTENTOS 1000): acceso rechazado',
           '',
           'Entrada como grupo (codigo del grupo y su clave):',
           '  C01        centro-norte   centro de extraccion (envios por lotes a centros)',
           '  HOSP       hospital2024',
           '  (LAB, CONSULTA1, CONSULTA2, C02 y LDAP quedan sin clave: no admiten entrada de grupo)',
           '',
           'Pacientes por numero de historia (ACCION=PACIENTE, PID y PWD):']
    for p in pac:
        lin.append('  PID %-10s PWD %s' % (p['PID'], p['PWD']))
    lin += ['',
            'Paciente por un analisis (ACCION=UNO, USR=historia, PWD=numero de analisis):',
            '  USR %s PWD %d' % (uno['PID'], uno['SID']),
            '',
            'Pacientes por DNI (ACCESOWEB, USR=DNI, PWD):',
            '  %s  %s   registrado y confirmado (install/mksite pone su clave de claves-dni.txt)' % (dni[0]['PID'], CLAVE_DNI),
            '  Los correos de confirmacion van al SMTP de WEBMAIL.txt (127.0.0.1:2525, tests/smtp_sink.py)',
            '  %s  (registro pendiente de confirmar)' % dni[1]['PID'],
            '  Registro nuevo (REGISTROWEB): DNI %s con el codigo de acceso %s' % (dni[2]['PID'], dni[2]['PWD']),
            '  Paciente de centro externo: DNI 44556677K, codigo EXT9911',
            '',
            'Informes en PDF (boton de informe de la lista; firmados con cgi-bin/firma/demo.pfx):',
            '  DRAPENA   su analisis completo mas reciente: informe archivado (laboratorio de referencia)',
            '  DRAPENA   el siguiente: informe con dos documentos adjuntos al final',
            '  DRIBANEZ  su analisis mas reciente: pagina de analisis incompleto',
            '  Los demas: membrete, datos del paciente, resultados, firma digital; por enlace',
            '  o acceso de paciente (UNO), ademas la hoja de fondo del laboratorio.',
            '']
    with open(os.path.join(carpeta, 'LOGINS.txt'), 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(lin))


# ------------------------------------------- report pictures and histories

import math  # noqa: E402
import struct  # noqa: E402


def gif(ancho, alto, pixel, paleta):
    """A GIF of four colours (paleta: four (r, g, b)) drawn by pixel(x, y) ->
    colour index. Its LZW data clears the table every two pixels, so that
    every code stays three bits wide: simple, and any decoder reads it."""
    out = bytearray(b'GIF89a' + struct.pack('<HH', ancho, alto) + b'\x81\x00\x00')
    for r, g, b in paleta:
        out += bytes((r, g, b))
    out += b',' + struct.pack('<HHHH', 0, 0, ancho, alto) + b'\x00\x02'
    codigos = []
    for i in range(ancho * alto):
        if i % 2 == 0:
            codigos.append(4)
        codigos.append(pixel(i % ancho, i // ancho))
    codigos.append(5)
    datos, acc, bits = bytearray(), 0, 0
    for c in codigos:
        acc |= c << bits
        bits += 3
        while bits >= 8:
            datos.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        datos.append(acc & 0xFF)
    for i in range(0, len(datos), 255):
        trozo = datos[i:i + 255]
        out += bytes((len(trozo),)) + trozo
    return bytes(out + b'\x00;')


BLANCO, NEGRO, AZUL, ROJO = (255, 255, 255), (0, 0, 0), (20, 60, 150), (190, 30, 30)


def gif_logo():
    """The laboratory's logo: a blue banner with a white drop."""
    def px(x, y):
        if (x - 30) ** 2 + (y - 32) ** 2 <= 18 ** 2 or (abs(x - 30) <= 18 - (32 - y) * 18 // 30 and 2 <= y < 32):
            return 1
        if 60 <= x <= 190 and y in range(24, 28) or (60 <= x <= 150 and y in range(36, 40)):
            return 1
        return 2
    return gif(200, 60, px, [BLANCO, BLANCO, AZUL, ROJO])


def gif_firma():
    """A validator's signature: a scribbled line, clear of the picture's edges."""
    def px(x, y):
        return 2 if abs(y - (24 + int(10 * math.sin(x / 9.0)) - x // 15)) <= 1 else 0
    return gif(120, 40, px, [BLANCO, BLANCO, AZUL, NEGRO])


def gif_pastilla(cuartos):
    """A tablet seen from above, with `cuartos` quarters of it coloured."""
    def px(x, y):
        dx, dy = x - 20, y - 20
        if dx * dx + dy * dy > 18 * 18:
            return 0
        if dx * dx + dy * dy > 16 * 16:
            return 2
        cuarto = (0 if dx >= 0 and dy < 0 else 1 if dx >= 0 else 2 if dy >= 0 else 3)
        return 3 if cuarto < cuartos else 1
    return gif(40, 40, px, [BLANCO, BLANCO, NEGRO, ROJO])


def gif_electroforesis():
    """A serum protein electrophoresis trace, wider than the report text."""
    picos = [(90, 150, 28), (250, 30, 18), (360, 45, 20), (480, 55, 22), (640, 70, 30)]

    def altura(x):
        return sum(a * math.exp(-((x - c) / float(w)) ** 2) for c, a, w in picos)

    def px(x, y):
        h = 190 - int(altura(x))
        if y == 195 or x == 5:
            return 2
        return 3 if abs(y - h) <= 1 else (1 if y > h else 0)
    return gif(800, 200, px, [BLANCO, (225, 232, 245), NEGRO, AZUL])


def _hex_sql(out, datos):
    if out.db == 'postgresql':
        return "decode('%s','hex')" % datos.hex()
    return "X'%s'" % datos.hex().upper()


def _pon_blob(out, tabla, columna, codigo, datos):
    if out.con:
        out.con.execute('UPDATE %s SET %s=? WHERE CODIGO=?' % (tabla, columna), (datos, codigo))
    else:
        out.w("UPDATE %s SET %s=%s WHERE CODIGO='%s';\n" % (tabla, columna, _hex_sql(out, datos), codigo))


def _sql(out, sentencia):
    if out.con:
        out.con.execute(sentencia)
    else:
        out.w(sentencia + ';\n')


def imagenes_informe(out, hoy):
    """What the reports show besides result lines: the logo and the
    validators' signatures, a patient on anticoagulants (PID 'ACO-1') whose
    latest analysis (77003) carries a protein electrophoresis picture, the
    history of two earlier analyses, a dosing calendar and a free-form
    document, and the tubes it came in."""
    out.inserts('ANAGRAMAS', [
        {'CODIGO': 'LOGO', 'TIPO': 'GIF', 'DESCRIPCION': 'Laboratorio VaruvAro', 'ANCHO': 200, 'ALTO': 60,
         'ESCALA': 100},
        {'CODIGO': 'T1000', 'TIPO': 'GIF', 'DESCRIPCION': '1 comprimido', 'ANCHO': 40, 'ALTO': 40, 'ESCALA': 100},
        {'CODIGO': 'T0750', 'TIPO': 'GIF', 'DESCRIPCION': '3/4 de comprimido', 'ANCHO': 40, 'ALTO': 40,
         'ESCALA': 100},
        {'CODIGO': 'T0500', 'TIPO': 'GIF', 'DESCRIPCION': '1/2 comprimido', 'ANCHO': 40, 'ALTO': 40, 'ESCALA': 100},
        {'CODIGO': 'T0250', 'TIPO': 'GIF', 'DESCRIPCION': '1/4 de comprimido', 'ANCHO': 40, 'ALTO': 40,
         'ESCALA': 100}])
    _pon_blob(out, 'ANAGRAMAS', 'ANAGRAMA', 'LOGO', gif_logo())
    for codigo, cuartos in (('T1000', 4), ('T0750', 3), ('T0500', 2), ('T0250', 1)):
        _pon_blob(out, 'ANAGRAMAS', 'ANAGRAMA', codigo, gif_pastilla(cuartos))
    for codigo, _, _, _ in VALIDADORES:
        _pon_blob(out, 'USUARIOS', 'FIRMA', codigo, gif_firma())

    # The letterhead carries the logo, the footer the validators' signatures;
    # general biochemistry prints its history, coagulation the dosing plan.
    vivo = "BAJA='%s'" % LIVE
    _sql(out, "UPDATE SECCION SET CABECERA='[$LOGO:60]'||CABECERA WHERE SECCION1='' AND SECCION2='' AND " + vivo)
    # A line of space keeps the signatures off the note or comment that ends the report.
    _sql(out, "UPDATE SECCION SET PIE=PIE||'<BR><CENTER>[FIRMA_RUBRICA]</CENTER>' WHERE SECCION1='' AND SECCION2='' "
              "AND " + vivo)
    _sql(out, "UPDATE SECCION SET PARAMS='HISTORIAL=GLU,HBA1C,CREA' WHERE SECCION1='02' AND SECCION2='01' AND "
         + vivo)
    # The plan is kept in a test of its own that prints no line (IMPRESO 0,
    # no print template), so its dated lines reach only the calendar.
    _sql(out, "UPDATE SECCION SET PARAMS='CALENDARIO=DOSIS\r\n"
              "TITULO-CALENDARIO=<B>Pauta de anticoagulaci&oacute;n (comprimidos al d&iacute;a)</B><BR><BR>' "
              "WHERE SECCION1='01' AND SECCION2='02' AND " + vivo)

    out.inserts('PRUEBAS', [{'CODIGO': 'PROTEL', 'DESCRIPCION': 'Proteinograma (electroforesis)',
                             'TITULO': 'Proteinograma', 'CLASE': '1', 'MUESTRA': 'SUERO', 'SECCION1': '02',
                             'SECCION2': '01', 'SECCION3': '', 'SELECCIONABLE': 'S',
                             'SOUNDEX': clave_fonetica('Proteinograma'), 'IMPRESO': '1', 'GRUPO': 201,
                             'ORDEN': 900, 'RESPUESTA': 1, 'ALTA': dt(datetime.date(2020, 1, 2), 9)},
                            {'CODIGO': 'DOSIS', 'DESCRIPCION': 'Pauta de anticoagulante oral',
                             'TITULO': 'Pauta de anticoagulante', 'CLASE': '1', 'MUESTRA': 'PLASMA',
                             'SECCION1': '01', 'SECCION2': '02', 'SECCION3': '', 'SELECCIONABLE': 'N',
                             'SOUNDEX': clave_fonetica('Pauta'), 'IMPRESO': '0', 'GRUPO': 102,
                             'ORDEN': 901, 'RESPUESTA': 1, 'ALTA': dt(datetime.date(2020, 1, 2), 9)}])
    out.inserts('PACIENTE', [{'PID': 'ACO-1', 'XPID': 'NHC009001', 'APE1': 'Dom\u00ednguez', 'APE2': 'Ruiz',
                              'NOMBRE': 'Rafael', 'SELECTOR': selector_nombre('Dom\u00ednguez Ruiz Rafael'),
                              'FNAC': 19480612, 'SEXO': 'H', 'PWD': 'ACO2024', 'QUIEN': 'TEC1',
                              'COMPAC': 'Paciente anticoagulado con Sintrom',
                              'ALTA': dt(hoy - datetime.timedelta(days=400), 9)}])
    valores = [  # days before today, glucose, HbA1c, creatinine, INR
        (200, '132', '7.4', '1.02', '3.4'), (100, '118', '6.9', '1.10', '2.1'), (3, '104', '6.4', '1.05', '2.6')]
    adatos, avalor, bvalor, mct = [], [], [], []
    for n, (dias, glu, hba1c, crea, inr) in enumerate(valores, start=1):
        d = hoy - datetime.timedelta(days=dias)
        sid, fecha = 77000 + n, fecha_int(d)
        adatos.append({'SID': sid, 'FECHA': fecha, 'PID': 'ACO-1', 'DEMO0': 'C01', 'DEMO1': 'M01', 'DEMO2': 'CEX',
                       'DEMO3': 'N', 'PRUEBAS': '+GLU\\+HBA1C\\+CREA\\+INR\\+PROTEL\\', 'GLOBAL': 'A',
                       'QUIEN': 'TEC1', 'ALTA': dt(d, 8, 30)})
        ultimo = n == len(valores)
        resultados = [('GLU', glu, None, None), ('HBA1C', hba1c, None, None), ('CREA', crea, None, None)]
        if ultimo:
            # The dosing plan of the next two weeks, one line per day.
            plan = ['ANTICOAGULANTE=SIN4', 'DIAGNOSTICO=Fibrilaci\u00f3n auricular', 'RANGO-INR=2.0 - 3.0']
            dosis = ['1', '0.75', '1', '0.5', '1.25', '1', '0.75']
            for k in range(14):
                plan.append('%s=%s' % ((d + datetime.timedelta(days=k + 1)).strftime('%d/%m/%Y'), dosis[k % 7]))
            control = (d + datetime.timedelta(days=15)).strftime('%d/%m/%Y')
            resultados.append(('PROTEL', 'Ver gr\u00e1fico', None, "X'%s'" % gif_electroforesis().hex().upper()))
            resultados.append(('INR', inr, 'Tratamiento: Sintrom 4 mg. Diagn\u00f3stico: fibrilaci\u00f3n auricular. '
                               'Rango terap\u00e9utico: 2.0 - 3.0. Pr\u00f3ximo control: ' + control + '.', None))
            resultados.append(('DOSIS', '-', CRLF.join(plan), None))
        else:
            resultados.append(('INR', inr, None, None))
        for k, (code, valor, com, binario) in enumerate(resultados):
            avalor.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': code, 'MUESTRA': '', 'ORDEN': k + 1,
                           'STATUS': 'V' if ultimo else 'I', 'VALOR': valor, 'COMENTARIO': com,
                           'BINARIO': binario, 'TIPOBIN': 'G' if binario else None, 'QVAL': 1,
                           'ALTA': dt(d, 10, k)})
            bvalor.append({'SID': sid, 'FECHA': fecha, 'PRUEBA': code, 'MUESTRA': '', 'QMOD': 'TEC1',
                           'FHMOD': dt(d, 10, k), 'QVAL': VALIDADORES[0][0], 'FHVAL': dt(d, 13, k)})
        mct.append({'SID': sid, 'FECHA': fecha, 'TUBO': 'SST', 'CUANDO': dt(d, 8, 35), 'RECIBIDO': dt(d, 9, 10)})
        mct.append({'SID': sid, 'FECHA': fecha, 'TUBO': 'CIT', 'CUANDO': dt(d, 8, 36), 'RECIBIDO': dt(d, 9, 10)})
    out.inserts('ADATOS', adatos)
    out.inserts('AVALOR', avalor)
    out.inserts('BVALOR', bvalor)
    out.inserts('MCT', mct)
    # A free-form document: a header box, a rule and a short styled text.
    sep = '\r\n'
    out.inserts('GENVALOR', [{
        'SID': 77003, 'FECHA': adatos[-1]['FECHA'], 'PRUEBA': 'PROTEL', 'MUESTRA': 'Suero', 'ESTADO': 1,
        'CABEZA': sep.join(['TIT=*|80,20,1000,40|#<B>Informe de proteinograma</B>',
                            'LIN=r|80,62,1040,2|#']),
        'PIE': 'FIR=*|80,0,1000,30|#<I>Dra. Luc\u00eda Vega Ortu\u00f1o</I>',
        'VALOR': sep.join(['TXT=*|80,10,1000,200|#Patr\u00f3n electrofor\u00e9tico dentro de la normalidad. '
                           'No se observan bandas monoclonales.',
                           'FRA=*|80,40,1000,160|#<doc>' + ''.join(
                               '<p><t w=220>%s</t><t w=90>%s</t><t w=800>%s</t></p>' % f for f in (
                                   ('<b>Fracci\u00f3n</b>', '<b>%</b>', '<b>Referencia</b>'),
                                   ('Alb\u00famina', '60.1', '55.8 - 66.1'), ('Alfa-1', '4.2', '2.9 - 4.9'),
                                   ('Alfa-2', '9.8', '7.1 - 11.8'), ('Beta', '11.6', '8.4 - 13.1'),
                                   ('Gamma', '14.3', '11.1 - 18.8'))) + '</doc>']),
        'PAGINAS': ''}])


def main():
    ap = argparse.ArgumentParser(description='Datos de demostraci\u00f3n de VaruvAro (SQL en Windows-1252)')
    ap.add_argument('--db', choices=['sqlite', 'postgresql'], required=True)
    ap.add_argument('--hoy', help='fecha de hoy yyyymmdd (por defecto, la del sistema)')
    ap.add_argument('--semilla', type=int, default=20240315)
    ap.add_argument('--volumen', nargs=2, type=int, metavar=('N', 'M'),
                    help='N an\u00e1lisis m\u00e1s con M resultados cada uno')
    ap.add_argument('--logins', metavar='DIR', help='escribe LOGINS.txt y claves.txt en DIR')
    ap.add_argument('--base', metavar='FICHERO',
                    help='SQLite: inserta directamente en ese fichero (con el esquema ya creado)')
    ap.add_argument('--salida', help='fichero de salida (por defecto, la salida est\u00e1ndar)')
    a = ap.parse_args()
    hoy = datetime.date.today()
    if a.hoy:
        hoy = datetime.datetime.strptime(a.hoy, '%Y%m%d').date()
    if a.base:
        if a.db != 'sqlite':
            raise SystemExit('gendemo: --base solo con --db sqlite')
        import sqlite3
        f = None
        out = Salida(a.db, con=sqlite3.connect(a.base, isolation_level=None))
    else:
        f = open(a.salida, 'wb') if a.salida else sys.stdout.buffer
        out = Salida(a.db, f)
    demo = Demo(hoy, a.semilla)
    out.start()
    demo.catalogo(out)
    demo.configuracion(out)
    demo.web(out)
    pacs = demo.pacientes(out)
    demo.analisis(out, pacs)
    demo.accesos(out, pacs)
    imagenes_informe(out, hoy)
    faltan = set(VALIDADAS + IMPRESAS + PENDIENTES) - demo.letras_usadas
    if faltan:
        raise SystemExit('gendemo: faltan letras de estado: ' + ''.join(sorted(faltan)))
    if a.volumen:
        demo.volumen(out, a.volumen[0], a.volumen[1])
    if a.logins:
        escribe_logins(a.logins, demo)
    out.end()
    if f:
        f.flush()


if __name__ == '__main__':
    main()
