"""The laboratory database of VaruvAro: every table, its columns and indexes.

One description serves both databases: gen_schema.py writes sqlite.sql and
postgresql.sql from it, and the demo generator takes the column order of its
rows from it.  Types:
  int      whole number                      INTEGER / INTEGER
  num      real number                       REAL / DOUBLE PRECISION
  c(n)     short text (codes, names)         VARCHAR(n) / VARCHAR(n)
  text     long text (settings, comments)    TEXT / TEXT
  dt       date-time                         VARCHAR(19) / TIMESTAMP(0)
  blob     binary content (pictures)         BLOB / BYTEA

Date-times are stored on SQLite as the text 'yyyy-mm-dd hh:nn:ss', which
sorts and compares like the date-time itself, and on PostgreSQL as
TIMESTAMP(0); both read back through ODBC as that same text.  A live row has
BAJA = '3000-01-01 00:00:00' (the kernel's T3000 literal); a removed version
keeps the time it was removed.  Integer dates (FECHA, FNAC, CADUCIDAD) are
yyyymmdd integers.
"""

LIVE = '3000-01-01 00:00:00'

# Column flags: 'nn' NOT NULL; default given as a Python value or the
# marker NOW (creation time) / LIVEDT (the live BAJA value).
NOW = object()
LIVEDT = object()


def C(name, typ, nn=False, default=None):
    return (name, typ, nn, default)


def baja():
    return C('BAJA', 'dt', True, LIVEDT)


def alta():
    return C('ALTA', 'dt', False, NOW)


def demos():
    return [C('DEMO%d' % i, 'c(40)', False, '') for i in range(10)]


# (name, columns, primary key, [(index name, columns[, only on db])], purpose)
# An index column written 'NAME NOCASE' is indexed with SQLite's NOCASE
# collation: SQLite's LIKE 'prefix%' (case-insensitive) can only use such an
# index; PostgreSQL's C collation serves LIKE with the plain index.
TABLES = [
    # ---- laboratory data: patients, analyses, results -------------------
    ('PACIENTE', [
        C('PID', 'c(20)', True), C('XPID', 'c(20)'),
        C('APE1', 'c(40)', False, ''), C('APE2', 'c(40)', False, ''),
        C('NOMBRE', 'c(40)', False, ''), C('SELECTOR', 'c(50)', False, ''),
        C('FNAC', 'int'), C('SEXO', 'c(1)', False, ''), C('PWD', 'c(128)'),
        C('COMPAC', 'text'), C('QUIEN', 'c(25)'),
        C('EXTRA0', 'c(40)'), C('EXTRA1', 'c(40)'), C('EXTRA2', 'c(40)'),
        C('EXTRA3', 'c(40)'), C('EXTRA4', 'c(40)'), C('EXTRAS', 'text'),
        alta(), baja()],
     ['PID', 'BAJA'],
     [('PACIENTE_SELECTOR', ['SELECTOR']), ('PACIENTE_SELECTOR_LIKE', ['SELECTOR NOCASE'], 'sqlite'),
      ('PACIENTE_EXTRA4', ['EXTRA4'])],
     'patients (one live row per record number; removed versions keep their BAJA)'),
    ('ADATOS', [
        C('SID', 'int', True), C('FECHA', 'int', True), C('PID', 'c(20)', True)]
     + demos() + [
        C('DEMOS', 'text'), C('COMANA', 'text'), C('PRUEBAS', 'text'),
        C('GLOBAL', 'c(1)', False, 'A'), C('BLOQUEADO', 'c(1)', False, '0'),
        C('NFAC', 'c(20)'), C('FFACTURA', 'int'), C('ITEMS', 'text'),
        C('QUIEN', 'c(25)'), alta(), baja()],
     ['SID', 'FECHA', 'BAJA'],
     # The centre, doctor and service columns (DEMO0, DEMO1, DEMO2) carry
     # the usual access conditions of web users: lists by date read them
     # with FECHA, the latest-analyses list with ALTA (the registration
     # time), and a patient's list checks them in ADATOS_PID, so that a
     # patient's analyses of other doctors cost an index entry only. The
     # service list counts its rows from the date indexes alone (service,
     # live mark and patient in the index).
     [('ADATOS_PID', ['PID', 'FECHA', 'DEMO0', 'DEMO1']), ('ADATOS_FECHA', ['FECHA', 'SID']),
      ('ADATOS_ALTA', ['ALTA']), ('ADATOS_CENTRO', ['DEMO0', 'FECHA', 'DEMO2', 'BAJA', 'PID']),
      ('ADATOS_MEDICO', ['DEMO1', 'FECHA', 'DEMO2', 'BAJA', 'PID']),
      ('ADATOS_SERVICIO', ['DEMO2', 'FECHA', 'BAJA', 'PID']),
      ('ADATOS_CENTRO_ALTA', ['DEMO0', 'ALTA']), ('ADATOS_MEDICO_ALTA', ['DEMO1', 'ALTA']),
      ('ADATOS_SERVICIO_ALTA', ['DEMO2', 'ALTA']), ('ADATOS_PETICION', ['DEMO4'])],
     'analyses (requests): number SID and date FECHA, patient, demographic fields, global state'),
    ('ADATOSVAL', [
        C('SID', 'int', True), C('FECHA', 'int', True), C('QUIEN', 'c(25)'),
        C('COMENTARIO', 'text'), alta(), baja()],
     ['SID', 'FECHA', 'BAJA'], [],
     'second validation of an analysis (double-validation scheme)'),
    ('AVALOR', [
        C('SID', 'int', True), C('FECHA', 'int', True),
        C('PRUEBA', 'c(10)', True), C('MUESTRA', 'c(10)', True, ''),
        C('ORDEN', 'int', False, 0), C('STATUS', 'c(1)', False, 'P'),
        C('VALOR', 'c(255)'), C('COMENTARIO', 'text'), C('BINARIO', 'text'),
        C('TIPOBIN', 'c(1)'), C('QVAL', 'int', False, 1), C('MOD', 'c(1)'),
        alta(), baja()],
     ['SID', 'FECHA', 'PRUEBA', 'MUESTRA', 'BAJA'],
     # AVALOR_ESTADO answers the status counts of every listed analysis
     # from the index alone (no table row read per result).
     [('AVALOR_PRUEBA', ['PRUEBA', 'FECHA']),
      ('AVALOR_ESTADO', ['SID', 'FECHA', 'BAJA', 'STATUS'])],
     'results: one row per test and sample of an analysis, with its status letter'),
    ('BVALOR', [
        C('SID', 'int', True), C('FECHA', 'int', True),
        C('PRUEBA', 'c(10)', True), C('MUESTRA', 'c(10)', True, ''),
        C('QMOD', 'c(25)'), C('FHMOD', 'dt'), C('QVAL', 'c(25)'), C('FHVAL', 'dt'),
        C('QINF', 'c(80)'), C('FHINF', 'dt'), baja()],
     ['SID', 'FECHA', 'PRUEBA', 'MUESTRA', 'BAJA'], [],
     'result audit: who modified, validated and reported each result, and when'),
    ('DOCUMENTOS', [
        C('SID', 'int', True), C('FECHA', 'int', True), C('PRUEBA', 'c(20)', True),
        C('DATOS', 'text'), alta(), baja()],
     [], [('DOCUMENTOS_ANALISIS', ['SID', 'FECHA', 'PRUEBA'])],
     'PDF documents stored with an analysis (DATOS: "B64" + Base64 text)'),
    ('MCT', [
        C('SID', 'int', True), C('FECHA', 'int', True), C('TUBO', 'c(10)', True),
        C('CUANDO', 'dt'), C('RECIBIDO', 'dt')],
     [], [('MCT_ANALISIS', ['SID', 'FECHA'])],
     'sample tubes received for an analysis'),
    ('GENVALOR', [
        C('SID', 'int', True), C('FECHA', 'int', True), C('PRUEBA', 'c(10)', True),
        C('MUESTRA', 'c(40)'), C('ESTADO', 'int', False, 0), C('CABEZA', 'text'),
        C('PIE', 'text'), C('VALOR', 'text'), C('PAGINAS', 'text'), baja()],
     [], [('GENVALOR_ANALISIS', ['SID', 'FECHA'])],
     'free-form documents of an analysis (document models)'),
    ('GENMODELO', [
        C('IDMOD', 'int', True), C('DESCRIPCION', 'c(60)'),
        C('CABEZA', 'text'), C('PIE', 'text')],
     ['IDMOD'], [], 'layout texts of the free-form documents'),
    ('BUZON', [
        C('LOCALIZADOR', 'c(20)', True), C('LOC', 'c(20)'), C('FECHA', 'int', True),
        C('PID', 'c(20)'), C('APE1', 'c(40)'), C('APE2', 'c(40)'), C('NOMBRE', 'c(40)'),
        C('SELECTOR', 'c(50)'), C('PRUEBAS', 'text')] + demos() + [
        C('DEMOS', 'text'), C('GLOBAL', 'c(1)', False, 'A'), alta(), baja()],
     ['LOCALIZADOR'],
     [('BUZON_PID', ['PID']), ('BUZON_FECHA', ['FECHA']), ('BUZON_SELECTOR', ['SELECTOR']),
      ('BUZON_SELECTOR_LIKE', ['SELECTOR NOCASE'], 'sqlite')],
     'mailbox of test requests placed from outside'),
    # ---- catalogue -------------------------------------------------------
    ('SECCION', [
        C('SECCION1', 'c(10)', True, ''), C('SECCION2', 'c(10)', True, ''),
        C('SECCION3', 'c(10)', True, ''), C('DESCRIPCION', 'c(80)'),
        C('GRUPO', 'int', False, 0), C('CABECERA', 'text'), C('PIE', 'text'),
        C('IMPRESION', 'text'), C('PARAMS', 'text'), alta(), baja()],
     ['SECCION1', 'SECCION2', 'SECCION3', 'BAJA'], [],
     'catalogue sections (three levels; the root has all three codes empty)'),
    ('ISECCION', [
        C('SECCION1', 'c(10)', True, ''), C('SECCION2', 'c(10)', True, ''),
        C('SECCION3', 'c(10)', True, ''), C('IDIOMA', 'c(10)', True),
        C('CABECERA', 'text'), C('PIE', 'text'), baja()],
     ['SECCION1', 'SECCION2', 'SECCION3', 'IDIOMA', 'BAJA'], [],
     'section header and footer per report language'),
    ('PRUEBAS', [
        C('CODIGO', 'c(10)', True), C('DESCRIPCION', 'c(80)'), C('TITULO', 'c(160)'),
        C('OPCIONAL', 'c(20)'), C('CLASE', 'c(1)', False, '1'), C('MUESTRA', 'c(10)'),
        C('SECCION1', 'c(10)', False, ''), C('SECCION2', 'c(10)', False, ''),
        C('SECCION3', 'c(10)', False, ''), C('SELECCIONABLE', 'c(1)', False, 'S'),
        C('SOUNDEX', 'c(20)'), C('UNIDADES', 'c(20)'), C('UI', 'c(20)'),
        C('FACTORUI', 'num'), C('DECIMALESUI', 'int'), C('ITEMS', 'text'),
        C('ASOCIADA', 'c(10)'), C('IMPRESION', 'text'), C('IMPRESO', 'c(1)', False, '1'),
        C('GRUPO', 'int', False, 0), C('ORDEN', 'int', False, 0),
        C('RESPUESTA', 'int', False, 1), C('LABEXTERNO', 'c(10)'), alta(), baja()],
     ['CODIGO', 'BAJA'],
     [('PRUEBAS_SECCION', ['SECCION1', 'SECCION2', 'SECCION3'])],
     'test catalogue: tests, profiles and sample types, with units and reference ranges (ITEMS)'),
    ('IPRUEBAS', [
        C('CODIGO', 'c(10)', True), C('IDIOMA', 'c(10)', True), C('TITULO', 'c(160)'),
        C('UNIDADES', 'c(20)'), C('FACTOR', 'num'), C('DECIMALES', 'int'),
        C('TEXTO', 'text'), C('IMPRESO', 'c(1)'), baja()],
     ['CODIGO', 'IDIOMA', 'BAJA'], [], 'test titles and units per report language'),
    ('CATALOGO', [
        C('CODIGO', 'c(10)', True), C('ESTADO', 'c(1)', False, 'N'), C('DATOS', 'text')],
     ['CODIGO'], [], 'tests published in the open catalogue, with extra page fields'),
    ('IDIOMAS', [
        C('IDIOMA', 'c(10)', True), C('DESCRIPCION', 'c(40)'), C('TEXTOS', 'text')],
     ['IDIOMA'], [], 'report languages and their translated texts'),
    ('BACTERIA', [
        C('CODIGO', 'c(10)', True), C('CLASE', 'c(1)', True), C('DESCRIPCION', 'c(80)'),
        C('FAMILIA', 'c(40)'), baja()],
     ['CODIGO', 'CLASE', 'BAJA'], [], 'microbiology: germs (CLASE G) and antibiotics'),
    ('XBACTERIA', [
        C('DESCRIPTOR', 'c(80)', True), C('COMENTA', 'text')],
     ['DESCRIPTOR'], [], 'comment printed under a germ'),
    ('TUBOS', [
        C('CODIGO', 'c(10)', True), C('DESCRIPCION', 'c(60)'), C('PARAMETROS', 'text')],
     ['CODIGO'], [], 'sample tube types'),
    ('SCANDEF', [
        C('CODIGO', 'c(20)', True), C('DESCRIPCION', 'c(80)'), C('DEFINICION', 'text')],
     ['CODIGO'], [], 'test request forms: the scanned paper form described element by element'),
    ('CODIGOS', [
        C('BLOQUE', 'c(10)', True), C('CODIGO', 'c(40)', True), C('DESCRIPCION', 'c(80)')],
     ['BLOQUE', 'CODIGO'], [], 'code lists of the patient and analysis data fields (BLOQUE = field name)'),
    ('ANAGRAMAS', [
        C('CODIGO', 'c(20)', True), C('TIPO', 'c(4)', True, 'GIF'), C('DESCRIPCION', 'c(80)'),
        C('ANAGRAMA', 'blob'), C('ANCHO', 'int'), C('ALTO', 'int'), C('ESCALA', 'int')],
     ['CODIGO', 'TIPO'], [], 'laboratory pictures used by report templates'),
    ('USUARIOS', [
        C('CODIGO', 'c(10)', True), C('NOMBRE', 'c(80)'), C('INICIALES', 'c(10)'),
        C('FIRMA', 'blob'), C('JERARQUIA', 'int', False, 0)],
     ['CODIGO'], [], "laboratory staff (validators and signers of reports)"),
    ('CLIENTES', [
        C('CODIGO', 'c(40)', True), C('DESCRIPCION', 'c(80)'), C('DISCO', 'c(255)')],
     ['CODIGO'], [], 'laboratory clients (centres, insurers) and their delivery folder'),
    ('CENTROS', [
        C('CENTRO', 'c(10)', True), C('DESDE', 'int', True), C('HASTA', 'int', True)],
     ['CENTRO', 'DESDE'], [], 'analysis-number ranges assigned to each centre'),
    # ---- report models ---------------------------------------------------
    ('CABECERAS', [
        C('CODIGO', 'c(20)', True), C('CABECERA', 'text'), C('PIE', 'text'),
        C('PARAMETROS', 'text')],
     ['CODIGO'], [], 'report models: header and footer templates and model settings'),
    ('DESTINOS', [
        C('CODIGO', 'c(20)', True), C('MODELO', 'c(20)'), C('PARAMETROS', 'text'),
        C('ORDEN', 'int', False, 0)],
     ['CODIGO'], [], 'report destinations: which model applies to an analysis (CONDICION)'),
    ('XPROCESOS', [
        C('PROCESO', 'c(20)', True), C('PROGRAMA1', 'text')],
     ['PROCESO'], [], 'translation scripts run by process name (WEB before each web report)'),
    # ---- settings --------------------------------------------------------
    ('CONSTS', [
        C('BLOQUE', 'c(20)', True), C('ITEMS', 'c(80)', True), C('DESCRIPCION', 'c(80)'),
        C('VALORT', 'c(40)'), C('VALORN', 'int'), C('LIBRE', 'text')],
     ['BLOQUE', 'ITEMS'], [], 'system constants and settings texts (BLOQUE/ITEMS)'),
    ('LOCAL', [
        C('BLOQUE', 'c(20)', True), C('ITEMS', 'c(40)', True), C('LIBRE', 'text')],
     ['BLOQUE', 'ITEMS'], [], 'installation texts: general row, background sheets, page texts'),
    # ---- web access ------------------------------------------------------
    ('WEBGRUPOS', [
        C('CODIGO', 'c(10)', True), C('DESCRIPCION', 'c(80)'), C('CLAVE', 'c(128)'),
        C('INTENTOS', 'int', False, 0), C('PARAMETROS', 'text'), C('COMENTARIO', 'text')],
     ['CODIGO'], [], 'web user groups: rights and access condition in PARAMETROS'),
    ('WEBUSR', [
        C('CODIGO', 'c(25)', True), C('ORDEN', 'int', True), C('CLAVE', 'c(128)'),
        C('GRUPO', 'c(10)'), C('DESCRIPCION', 'c(80)'), C('QUIEN', 'c(25)'), alta(),
        C('INTENTOS', 'int', False, 0), C('CADUCIDAD', 'int', False, 30000101),
        C('TERMINAL', 'c(60)', False, ''), C('LOGIN', 'dt', False, LIVEDT),
        C('COMENTARIO', 'text')],
     ['CODIGO'], [('WEBUSR_ORDEN', ['ORDEN']), ('WEBUSR_GRUPO', ['GRUPO'])],
     'web users (doctors, clinics, the administrator ADMIN)'),
    ('WEBDNIACCESO', [
        C('DNI', 'c(20)', True), C('PWD', 'c(128)'), C('EMAIL', 'c(80)'), C('INTENTOS', 'int'),
        C('CONFIRMANTE', 'c(64)'), alta(), C('PUBLICIDAD', 'c(1)')],
     ['DNI'], [], 'identity-number registrations of patients of this laboratory'),
    ('WEBDNIACCESOB', [
        C('DNI', 'c(20)', True), C('PWD', 'c(128)'), C('EMAIL', 'c(80)'), C('INTENTOS', 'int'),
        C('CONFIRMANTE', 'c(64)'), alta(), C('PUBLICIDAD', 'c(1)'),
        C('NUMERO', 'c(40)'), C('HOST', 'c(40)')],
     ['DNI'], [], 'identity-number registrations of pre-registered patients of outside centres'),
    ('WEBDNILOG', [
        C('DNI', 'c(20)', True), C('ALTA', 'dt', True), C('TIPO', 'c(40)'),
        C('SID', 'int'), C('FECHA', 'int')],
     [], [('WEBDNILOG_DNI', ['DNI', 'ALTA'])], 'event log of the identity-number access'),
    ('ENVIOSWEB', [
        C('CENTRO', 'c(10)', True), C('FECHA', 'int', True), C('SID', 'int', True),
        C('COMPLETO', 'int', False, 0), C('ENVIADO', 'int', False, 0),
        C('QUIEN', 'c(80)', False, ''), C('CUANDO', 'dt', False, LIVEDT)],
     ['CENTRO', 'SID', 'FECHA'], [('ENVIOSWEB_FECHA', ['CENTRO', 'FECHA'])],
     'batch report sends: per centre and analysis, complete and sent marks'),
    ('PDFCINSERT', [
        C('ID', 'c(40)', True), C('PDF', 'text'), alta()],
     ['ID'], [], 'signed request PDFs fetched by link (PDF: bytes or "B64" + Base64)'),
    # ---- audit -----------------------------------------------------------
    ('PACINTENTOS', [
        C('PID', 'c(40)', True), C('INTENTOS', 'int', False, 0), C('ULTIMO', 'dt')],
     ['PID'], [], 'failed patient logins (record number and key, or one analysis) per record number'),
    ('LOPD1', [
        C('CUANDO', 'dt', True), C('QUIEN', 'c(80)'), C('TERMINAL', 'c(60)'), C('STATUS', 'int')],
     [], [('LOPD1_CUANDO', ['CUANDO'])], 'audit: every login attempt (3 failed, 4 accepted)'),
    ('LOPD2', [
        C('CUANDO', 'dt', True), C('QUIEN', 'c(80)'), C('FECHA', 'int'), C('SID', 'int'),
        C('MODULO', 'c(4)')],
     [], [('LOPD2_ANALISIS', ['SID', 'FECHA']), ('LOPD2_CUANDO', ['CUANDO'])],
     'audit: every report consulted or sent'),
    ('LOPD3', [
        C('CUANDO', 'dt', True), C('QUIEN', 'c(80)'), C('PID', 'c(40)'), C('TERMINAL', 'c(60)'),
        C('STATUS', 'int')],
     [], [('LOPD3_CUANDO', ['CUANDO']), ('LOPD3_PID', ['PID'])],
     'audit: every look-up of a patient by record number in the request form (1 found, 0 not)'),
    ('ACCESOS', [
        C('CODIGO', 'c(20)', True), C('DESCRIPCION', 'c(80)')],
     ['CODIGO'], [], 'small table read by the per-request connection check'),
]


def table(name):
    for t in TABLES:
        if t[0] == name:
            return t
    raise KeyError(name)


def columns(name):
    return [c[0] for c in table(name)[1]]
