// The printed report as a laboratory reads it, through `varuvaro-admin
// informe` and the CGI program on a demo site: the analysis number's barcode
// scans, a free-form document ends the report without a blank page after
// it, sample headers appear whatever the sample code or value, and dates in
// the evolution report's narrow columns stay whole.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Answer;
using vv::test::Quote;
using vv::test::Shell;
using vv::test::Site;

namespace {

const char kVivo[] = "'3000-01-01 00:00:00'";

class InformeImpreso : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sitio = new Site(); }
  static void TearDownTestSuite() {
    delete sitio;
    sitio = nullptr;
  }

  static std::string Sql(const std::string& sql) {
    std::string out = Shell("sqlite3 -separator '|' " + Quote(sitio->Dir() + "/data/lab.db") + " " + Quote(sql));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  static std::string Admin(const std::string& args, int* rc) {
    return Shell(sitio->CgiBin() + "varuvaro-admin --site " + sitio->CgiBin() + " " + args + " 2>&1", rc);
  }
  static int Paginas(const std::string& pdf) {
    std::smatch m;
    std::string info = Shell("pdfinfo " + Quote(pdf));
    return std::regex_search(info, m, std::regex("Pages:\\s+([0-9]+)")) ? std::stoi(m[1].str()) : 0;
  }
  static std::string Texto(const std::string& pdf, int desde = 0, int hasta = 0) {
    std::string rango = desde ? " -f " + std::to_string(desde) + " -l " + std::to_string(hasta ? hasta : desde) : "";
    return Shell("pdftotext -enc Latin1 -layout" + rango + " " + Quote(pdf) + " - 2>/dev/null");
  }

  static Site* sitio;
};

Site* InformeImpreso::sitio = nullptr;

// The demo's analysis 77003 carries a free-form document. Its report gets
// the analysis number as a barcode in the letterhead, one result whose sample
// code is a tube beyond the ninth, and a model header naming the document's
// sample, which holds the element separator and markup.
TEST_F(InformeImpreso, CodigoDeBarrasDocumentoYMuestras) {
  std::string fecha = Sql("SELECT FECHA FROM ADATOS WHERE SID=77003 AND BAJA=" + std::string(kVivo));
  ASSERT_FALSE(fecha.empty());
  Sql("UPDATE SECCION SET CABECERA='<P>[CBID sid]</P><P>Unidad: <FONT FACE=\"Symbol\">m</FONT>g/dL</P>' || "
      "COALESCE(CABECERA,'') WHERE SECCION1='' AND SECCION2='' "
      "AND SECCION3='' AND BAJA=" + std::string(kVivo) + ";"
      "UPDATE AVALOR SET MUESTRA='ORINA:12' WHERE SID=77003 AND PRUEBA='GLU';"
      "UPDATE GENMODELO SET CABEZA='MUE=*|80,0,1000,30|#<B>Muestra: [Muestra]</B>' WHERE IDMOD=0;"
      "UPDATE GENVALOR SET MUESTRA='Suero ' || CAST(X'FE' AS TEXT) || ' A|B#C <i>' WHERE SID=77003");
  std::string html = sitio->Dir() + "/77003.html", pdf = sitio->Dir() + "/77003.pdf";
  int rc = -1;
  std::string out = Admin("informe 77003 " + fecha + " --html " + html + " --pdf " + pdf, &rc);
  ASSERT_EQ(rc, 0) << out;

  // The barcode is a file named by the number, and it scans at print resolution.
  std::string doc = vv::ReadWholeFile(html).value_or("");
  EXPECT_NE(doc.find("/TMP/77003.bmp\""), std::string::npos) << doc.substr(0, 2000);
  Shell("pdftoppm -r 300 -f 1 -l 1 -png " + Quote(pdf) + " " + Quote(sitio->Dir() + "/pagina"));
  EXPECT_EQ(Shell("zbarimg --raw -q " + Quote(sitio->Dir() + "/pagina-1.png")), "77003\n");

  // The document is the last page: nothing but the letterhead comes after it.
  int n = Paginas(pdf);
  ASSERT_GE(n, 2);
  std::string ultima = Texto(pdf, n);
  EXPECT_NE(ultima.find("Informe de proteinograma"), std::string::npos) << ultima;
  EXPECT_NE(ultima.find("Muestra: Suero \xFE A|B#C <i>"), std::string::npos) << ultima;
  EXPECT_EQ(Texto(pdf, 1, n - 1).find("Informe de proteinograma"), std::string::npos);

  // Every font is embedded (pdffonts: name, type, encoding, emb, sub, uni,
  // object, generation), the micro sign included, and the file is sound.
  std::istringstream fuentes(Shell("pdffonts " + Quote(pdf)));
  size_t filas = 0;
  bool cuerpo = false;
  for (std::string fila; std::getline(fuentes, fila);) {
    if (!cuerpo) {
      cuerpo = fila.rfind("---", 0) == 0;
      continue;
    }
    std::istringstream campos(fila);
    std::vector<std::string> c{std::istream_iterator<std::string>(campos), std::istream_iterator<std::string>()};
    ++filas;
    ASSERT_GE(c.size(), 8u) << fila;
    EXPECT_EQ(c[c.size() - 5], "yes") << fila;
    EXPECT_NE(fila.find("Liberation"), std::string::npos) << fila;
  }
  EXPECT_GE(filas, 2u);
  EXPECT_NE(Texto(pdf, 1).find("Unidad: \xB5g/dL"), std::string::npos) << Texto(pdf, 1);
  EXPECT_EQ(Shell("qpdf --check " + Quote(pdf) + " >/dev/null 2>&1; echo $?"), "0\n");

  // The result of tube ORINA:12 opens with the urine sample's heading.
  std::string orina = Sql("SELECT DESCRIPCION FROM PRUEBAS WHERE CODIGO='ORINA' AND BAJA=" + std::string(kVivo));
  ASSERT_FALSE(orina.empty());
  EXPECT_NE(doc.find(">" + orina + "</H5>"), std::string::npos) << doc;
}

// The evolution report puts each earlier date in a narrow column: a date
// wider than the column's share moves whole, it is never cut at its last digit.
TEST_F(InformeImpreso, FechasDelInformeDeEvolucionEnteras) {
  std::string a = Sql(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.BAJA=") + kVivo +
                      " AND EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.STATUS IN "
                      "('V','I','H','G') AND V.VALOR GLOB '[0-9]*' AND V.BAJA=" + kVivo + ")"
                      " ORDER BY (SELECT COUNT(*) FROM ADATOS B WHERE B.PID=A.PID AND B.FECHA<A.FECHA AND B.BAJA=" +
                      kVivo + ") DESC, A.FECHA DESC, A.SID LIMIT 1");
  ASSERT_NE(a.find('|'), std::string::npos) << a;
  std::string sid = a.substr(0, a.find('|')), fecha = a.substr(a.find('|') + 1);
  std::string sesion = sitio->Sesion("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin");
  Answer r = sitio->Get("ACCION=INFORME&XSID=" + sid + "&XFECHA=" + fecha + "&TIPO=E&SESIONID=" + sesion);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.body, m, std::regex("url=(pdf/[0-9A-Za-z_-]+\\.pdf)"))) << r.body.substr(0, 800);
  std::string texto = Texto(sitio->CgiBin() + m[1].str());
  // Dates print as 10/Ene/2024: a three-digit year is a cut one.
  std::regex entera("[0-9]{1,2}/[A-Z][a-z]{2}/[0-9]{4}"), cortada("[0-9]{1,2}/[A-Z][a-z]{2}/[0-9]{1,3}(\\s|$)");
  EXPECT_TRUE(std::regex_search(texto, entera)) << texto;
  EXPECT_FALSE(std::regex_search(texto, cortada)) << texto;
}

// The site embeds its own reduced copies of the faces (cgi-bin/fuentes: the
// letters a report can draw, no hinting): the same page as with the
// system's whole fonts, whose programs it falls back to when they are gone,
// at a fraction of the bytes.
TEST_F(InformeImpreso, FuentesReducidasMismaPagina) {
  std::string fecha = Sql("SELECT FECHA FROM ADATOS WHERE SID=77003 AND BAJA=" + std::string(kVivo));
  ASSERT_FALSE(fecha.empty());
  const std::string propias = sitio->CgiBin() + "fuentes", apartadas = sitio->Dir() + "/fuentes-apartadas";
  ASSERT_TRUE(std::filesystem::is_directory(propias));
  struct Caso {
    const char* nombre;
    bool reducidas;
  };
  std::map<bool, std::string> pdfs;
  for (Caso caso : {Caso{"reducidas", true}, Caso{"sistema", false}}) {
    SCOPED_TRACE(caso.nombre);
    if (!caso.reducidas) std::filesystem::rename(propias, apartadas);
    std::string pdf = sitio->Dir() + "/fuentes-" + caso.nombre + ".pdf";
    int rc = -1;
    std::string out = Admin("informe 77003 " + fecha + " --pdf " + pdf, &rc);
    if (!caso.reducidas) std::filesystem::rename(apartadas, propias);
    ASSERT_EQ(rc, 0) << out;
    pdfs[caso.reducidas] = pdf;
    // Every font embedded; the uncompressed size of each font program
    // (Length1) tells the reduced faces from the whole ones.
    std::string filas = Shell("pdffonts " + Quote(pdf) + " | tail -n +3");
    EXPECT_FALSE(filas.empty());
    EXPECT_EQ(Shell("pdffonts " + Quote(pdf) + " | tail -n +3 | awk '$(NF-4)!=\"yes\"'"), "") << filas;
    std::string qdf = pdf + ".qdf";
    Shell("qpdf --qdf --object-streams=disable " + Quote(pdf) + " " + Quote(qdf));
    std::string plano = vv::ReadWholeFile(qdf).value_or("");
    std::regex largo("/Length1 ([0-9]+)");
    int programas = 0;
    for (std::sregex_iterator i(plano.begin(), plano.end(), largo), fin; i != fin; ++i, ++programas) {
      int bytes = std::stoi((*i)[1].str());
      if (caso.reducidas)
        EXPECT_LT(bytes, 20000);
      else
        EXPECT_GT(bytes, 40000);
    }
    EXPECT_GE(programas, 2);
    EXPECT_EQ(Shell("qpdf --check " + Quote(pdf) + " >/dev/null 2>&1; echo $?"), "0\n");
  }
  // The same text and the same pixels on every page.
  ASSERT_EQ(pdfs.size(), 2u);
  EXPECT_EQ(Texto(pdfs[true]), Texto(pdfs[false]));
  for (auto& [reducidas, pdf] : pdfs) Shell("pdftoppm -r 72 -png " + Quote(pdf) + " " + Quote(pdf));
  int n = Paginas(pdfs[true]);
  ASSERT_GE(n, 2);
  for (int p = 1; p <= n; ++p) {
    std::string png = "-" + std::to_string(p) + ".png";
    EXPECT_EQ(Shell("cmp -s " + Quote(pdfs[true] + png) + " " + Quote(pdfs[false] + png) + "; echo $?"), "0\n")
        << "página " << p;
  }
}

// The demo laboratory signs its reports as PAdES baseline signatures; an
// installation that sets [FIRMA] FORMATO=PKCS7 gets the older form.
TEST_F(InformeImpreso, FirmaPadesYLaFormaAntigua) {
  std::string a = Sql(std::string("SELECT SID||'&XFECHA='||FECHA FROM ADATOS WHERE BAJA=") + kVivo +
                      " AND SID<>77003 ORDER BY FECHA DESC, SID LIMIT 1");
  std::string sesion = sitio->Sesion("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin");
  std::string pdf;
  auto firma = [&] {
    Answer r = sitio->Get("ACCION=INFORME&XSID=" + a + "&SESIONID=" + sesion);
    std::smatch m;
    if (!std::regex_search(r.body, m, std::regex("url=(pdf/[0-9A-Za-z_-]+\\.pdf)"))) return "sin informe: " + r.body;
    pdf = sitio->CgiBin() + m[1].str();
    return Shell("pdfsig " + Quote(pdf) + " 2>&1");
  };
  std::string pades = firma();
  EXPECT_NE(pades.find("Signature Type: ETSI.CAdES.detached"), std::string::npos) << pades;
  EXPECT_NE(pades.find("Signature is Valid."), std::string::npos) << pades;
  // The signed report is also a PDF/A-2b file: its XMP packet names part 2,
  // level B, the title and the laboratory; an sRGB output intent and an ID.
  std::string xmp = Shell("python3 - " + Quote(pdf) + R"PY( <<'EOF'
import re, sys
import xml.etree.ElementTree as ET
d = open(sys.argv[1], 'rb').read()
m = re.search(rb'<x:xmpmeta.*?</x:xmpmeta>', d, re.S)
raiz = ET.fromstring(m.group(0).decode('utf-8'))
ns = '{http://www.aiim.org/pdfa/ns/id/}'
rdf = '{http://www.w3.org/1999/02/22-rdf-syntax-ns#}'
for e in raiz.iter(rdf + 'Description'):
    if e.get(ns + 'part'):
        print('part', e.get(ns + 'part'), 'conformance', e.get(ns + 'conformance'))
for e in raiz.iter('{http://purl.org/dc/elements/1.1/}title'):
    print('title', ''.join(e.itertext()))
for e in raiz.iter('{http://purl.org/dc/elements/1.1/}creator'):
    print('creator', ''.join(e.itertext()))
print('intent', b'/GTS_PDFA1' in d and b'/DestOutputProfile' in d, 'id', b'/ID [' in d)
EOF)PY");
  EXPECT_NE(xmp.find("part 2 conformance B\n"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("title Informe de laboratorio\n"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("creator Laboratorio"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("intent True id True"), std::string::npos) << xmp;
  EXPECT_EQ(Shell("qpdf --check " + Quote(pdf) + " >/dev/null 2>&1; echo $?"), "0\n");
  std::string ini = sitio->CgiBin() + "varuvaro.ini";
  std::string antes = vv::ReadWholeFile(ini).value_or("");
  ASSERT_TRUE(vv::WriteWholeFile(ini, antes + "\r\n[FIRMA]\r\nFORMATO=PKCS7\r\n"));
  std::string pkcs7 = firma();
  ASSERT_TRUE(vv::WriteWholeFile(ini, antes));
  EXPECT_NE(pkcs7.find("Signature Type: adbe.pkcs7.detached"), std::string::npos) << pkcs7;
  EXPECT_NE(pkcs7.find("Signature is Valid."), std::string::npos) << pkcs7;
}

}  // namespace

// The validators' signatures close the report below its last note (here the
// footnote of a test made by the external laboratory): a clear gap between
// the picture and every word above it on its page.
TEST_F(InformeImpreso, LasFirmasQuedanDebajoDeLaUltimaNota) {
  std::string fila = Sql(
      "SELECT A.SID, A.FECHA FROM ADATOS A JOIN AVALOR V ON V.SID=A.SID AND V.FECHA=A.FECHA "
      "WHERE V.PRUEBA='RUBEG' AND V.STATUS IN ('V','I') AND A.DEMO0 NOT IN ('C01','C02') AND A.BAJA=" +
      std::string(kVivo) + " ORDER BY A.FECHA DESC LIMIT 1");
  size_t barra = fila.find('|');
  ASSERT_NE(barra, std::string::npos) << fila;
  std::string pdf = sitio->Dir() + "/firmas.pdf", qdf = sitio->Dir() + "/firmas-qdf.pdf";
  int rc = -1;
  std::string out = Admin("informe " + fila.substr(0, barra) + " " + fila.substr(barra + 1) + " --pdf " + pdf, &rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_NE(Texto(pdf).find("laboratorio externo"), std::string::npos);

  // Each picture's placement (qpdf's readable form: "w 0 0 h x y cm" per
  // page); a signature is drawn three times as wide as high.
  Shell("qpdf --qdf --object-streams=disable " + Quote(pdf) + " " + Quote(qdf));
  std::string contenido = vv::ReadWholeFile(qdf).value_or("");
  std::regex re("Contents for page ([0-9]+)|([0-9.]+) 0 0 ([0-9.]+) ([0-9.]+) ([0-9.]+) cm");
  int pagina = 0, firmas = 0;
  const double alto = 841.89;  // A4, in points, as pdftotext measures from the top
  for (auto it = std::sregex_iterator(contenido.begin(), contenido.end(), re); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      pagina = std::stoi(m[1]);
      continue;
    }
    double w = std::stod(m[2]), h = std::stod(m[3]), x = std::stod(m[4]), y = std::stod(m[5]);
    if (h <= 0 || std::abs(w / h - 3.0) > 0.02) continue;
    ++firmas;
    double arriba = alto - (y + h), abajo = alto - y;
    std::string cajas = Shell("pdftotext -bbox -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) + " " +
                              Quote(pdf) + " - 2>/dev/null");
    std::regex palabra("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<");
    for (auto p = std::sregex_iterator(cajas.begin(), cajas.end(), palabra); p != std::sregex_iterator(); ++p) {
      double x0 = std::stod((*p)[1]), y0 = std::stod((*p)[2]), x1 = std::stod((*p)[3]), y1 = std::stod((*p)[4]);
      if (x1 < x || x0 > x + w || y0 >= abajo) continue;
      EXPECT_LE(y1 + 2, arriba) << (*p)[5] << " at " << y1 << ", signature at " << arriba;
    }
  }
  EXPECT_GE(firmas, 1) << contenido.size();
}
