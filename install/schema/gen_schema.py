#!/usr/bin/python3
"""Writes sqlite.sql and postgresql.sql from the table description in tables.py.

Run it after changing tables.py; both outputs are kept in the repository so
that a site can be created without Python.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tables  # noqa: E402

HEADER = """-- VaruvAro laboratory database, {db} form.
-- Written by install/schema/gen_schema.py from tables.py: edit those, not this file.
-- Live rows carry BAJA = '{live}' (nucleus.ini: T3000='{live}',
-- formato=yyyy-mm-dd hh:nn:ss).
"""

PG_PREAMBLE = """-- The database must be created as
--   CREATE DATABASE lab ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
-- and clients must talk Windows-1252 (ODBC: ConnSettings=SET client_encoding TO 'WIN1252').
SET client_encoding TO 'WIN1252';
"""


def sql_type(typ, db):
    m = re.fullmatch(r'c\((\d+)\)', typ)
    if m:
        return 'VARCHAR(%s)' % m.group(1)
    return {
        ('int', 'sqlite'): 'INTEGER', ('int', 'pg'): 'INTEGER',
        ('num', 'sqlite'): 'REAL', ('num', 'pg'): 'DOUBLE PRECISION',
        ('text', 'sqlite'): 'TEXT', ('text', 'pg'): 'TEXT',
        ('dt', 'sqlite'): 'VARCHAR(19)', ('dt', 'pg'): 'TIMESTAMP(0)',
        ('blob', 'sqlite'): 'BLOB', ('blob', 'pg'): 'BYTEA',
    }[(typ, db)]


def sql_default(default, typ, db):
    if default is None:
        return ''
    if default is tables.NOW:
        return " DEFAULT (datetime('now','localtime'))" if db == 'sqlite' \
            else ' DEFAULT LOCALTIMESTAMP(0)'
    if default is tables.LIVEDT:
        return " DEFAULT '%s'" % tables.LIVE
    if isinstance(default, int):
        return ' DEFAULT %d' % default
    return " DEFAULT '%s'" % default.replace("'", "''")


def index_column(col, db):
    if col.endswith(' NOCASE'):
        return col[:-7] + (' COLLATE NOCASE' if db == 'sqlite' else '')
    return col


def ddl(db):
    out = [HEADER.format(db='SQLite' if db == 'sqlite' else 'PostgreSQL', live=tables.LIVE)]
    if db == 'pg':
        out.append(PG_PREAMBLE)
    for name, cols, pk, indexes, purpose in tables.TABLES:
        out.append('\n-- %s: %s\n' % (name, purpose))
        lines = []
        for cname, typ, nn, default in cols:
            lines.append('  %s %s%s%s' % (cname, sql_type(typ, db),
                                          ' NOT NULL' if nn else '',
                                          sql_default(default, typ, db)))
        if pk:
            lines.append('  PRIMARY KEY (%s)' % ', '.join(pk))
        out.append('CREATE TABLE %s (\n%s\n);\n' % (name, ',\n'.join(lines)))
        for iname, icols, *only in indexes:
            if only and only[0] != db:
                continue
            out.append('CREATE INDEX %s ON %s (%s);\n' % (iname, name, ', '.join(index_column(c, db)
                                                                                 for c in icols)))
    return ''.join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for db, fname in (('sqlite', 'sqlite.sql'), ('pg', 'postgresql.sql')):
        with open(os.path.join(here, fname), 'w', encoding='ascii', newline='\n') as f:
            f.write(ddl(db))


if __name__ == '__main__':
    main()
