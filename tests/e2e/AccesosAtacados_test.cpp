// Logins under attack, replayed through the real program in a demo site as an
// outside visitor would: waits that grow and end instead of locks for ever,
// per account and per client address; Argon2id keys and the rewrite of older
// ones; the machine-wide limit on key derivations (which also shows that
// unknown codes and identity numbers pay one, and accounts in a wait none);
// the new password that waits for its mail; mail limits; and one answer for
// unknown and wrong identity numbers. Every test uses client addresses of
// its own, so that the address counters of one do not reach another.
// SQLite always; PostgreSQL too when VV_TEST_PGSERVER holds the libpq
// connection of a server where databases may be created.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SitioDemo.h"
#include "platform/Files.h"
#include "tests/Sumidero.h"
#include "web/ClaveUsuario.h"

using vv::test::Answer;
using vv::test::Quote;
using vv::test::Shell;

namespace {

namespace fs = std::filesystem;

const char kNoValido[] = "Acceso no v\xE1lido";
const char kOcupado[] = "Servidor ocupado: int\xE9ntelo de nuevo";
const char kEnviado[] = "Hemos enviado a ";
const char kNoEnviado[] = "No se ha enviado el correo";
const char kClaveMal[] = "o la contrase\xF1" "a no son correctos";

// Quoted-printable as the mails carry their HTML body.
std::string DecodificaQP(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
      i += 2;
    } else if (s[i] == '=' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

class AccesosAtacados : public vv::test::SitioDemoTest {
 public:
  static void TearDownTestSuite() {
    sumidero_.reset();
    preparados_.clear();
    SitioDemoTest::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    SitioDemoTest::SetUp();
    if (IsSkipped() || preparados_.count(S().Dir())) return;
    if (!sumidero_) sumidero_ = std::make_unique<vv::test::Sumidero>();
    // Small limits, so that the cases stay short; one derivation at a time.
    std::string ini = S().CgiBin() + "varuvaro.ini";
    std::string t = vv::ReadWholeFile(ini).value_or("");
    t.insert(t.find('\n', t.find("[ACCESO]")) + 1,
             "INTENTOSIP=8\nCORREOSDNI=3\nCORREOSEMAIL=2\nDERIVACIONES=1\nESPERADERIVACION=300\n");
    ASSERT_TRUE(vv::WriteWholeFile(ini, t));
    for (const char* fichero : {"WEBMAIL.txt", "WEBMAILCLAVE.txt"}) {
      std::string ruta = S().CgiBin() + fichero;
      std::string m = vv::ReadWholeFile(ruta).value_or("");
      m = std::regex_replace(m, std::regex("PORT=[0-9]*"), "PORT=" + std::to_string(sumidero_->Puerto()));
      ASSERT_TRUE(vv::WriteWholeFile(ruta, m));
    }
    preparados_.insert(S().Dir());
  }

  Answer Pide(const std::string& query, const std::string& ip) const {
    return S().Get(query, {{"REMOTE_ADDR", ip}});
  }
  Answer Envia(const std::string& cuerpo, const std::string& ip) const {
    return S().Post(cuerpo, "", {{"REMOTE_ADDR", ip}});
  }
  bool Entra(const std::string& usr, const std::string& pwd, const std::string& ip) const {
    Answer a = Pide("ACCION=MENU&USR=" + usr + "&PWD=" + pwd, ip);
    return a.body.find(kNoValido) == std::string::npos && a.body.find(kOcupado) == std::string::npos;
  }
  std::string Contador(const std::string& usr) const {
    return Valor("SELECT INTENTOS FROM WEBUSR WHERE CODIGO='" + usr + "'");
  }

  // Moves every wait and every address failure of the site `segundos` into
  // the past, as if that time had gone by.
  void Envejece(long long segundos) const {
    std::string dir = S().Dir() + "/sesion/accesos/";
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string nombre = e.path().filename().string();
      if (!nombre.starts_with("C_") && !nombre.starts_with("A_")) continue;
      std::istringstream in(vv::ReadWholeFile(e.path().string()).value_or(""));
      std::vector<long long> v;
      for (long long n; in >> n;) v.push_back(n);
      if (v.empty()) continue;
      v.back() -= segundos;
      std::string t;
      for (long long n : v) t += std::to_string(n) + " ";
      ASSERT_TRUE(vv::WriteWholeFile(e.path().string(), t + "\n"));
    }
  }

  std::string Admin(const std::string& orden) const {
    return Shell(Quote(S().CgiBin() + "varuvaro-admin") + " --site " + Quote(S().CgiBin()) + " " + orden + " 2>&1");
  }

  static std::unique_ptr<vv::test::Sumidero> sumidero_;
  static std::set<std::string> preparados_;
};
std::unique_ptr<vv::test::Sumidero> AccesosAtacados::sumidero_;
std::set<std::string> AccesosAtacados::preparados_;

// A web user and a patient: past the limit the right key gets the answer of
// a wrong one, but only for a while; each further failure makes the next
// wait longer; the installer's tool ends a wait at once.
TEST_P(AccesosAtacados, EsperasQueCrecenYTerminan) {
  std::string clavePaciente = Valor("SELECT PWD FROM PACIENTE WHERE PID='100010'");
  ASSERT_FALSE(clavePaciente.empty());
  struct Caso {
    std::string cuenta, mala, buena, ip;
    std::string contador;
  } casos[] = {
      {"DRLOPEZ", "ACCION=MENU&USR=DRLOPEZ&PWD=mala", "ACCION=MENU&USR=DRLOPEZ&PWD=lopez2024", "10.30.1.",
       "SELECT INTENTOS FROM WEBUSR WHERE CODIGO='DRLOPEZ'"},
      {"100010", "ACCION=PACIENTE&PID=100010&PWD=mala", "ACCION=PACIENTE&PID=100010&PWD=" + clavePaciente,
       "10.30.2.", "SELECT INTENTOS FROM PACINTENTOS WHERE PID='100010'"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cuenta);
    // Each failure from an address of its own: the account's count alone decides.
    int n = 0;
    auto ip = [&] { return c.ip + std::to_string(++n); };
    std::string rechazo = Pide(c.mala, ip()).body;
    auto aceptada = [&] { return Pide(c.buena, ip()).body != rechazo; };
    for (int i = 0; i < 5; ++i) Pide(c.mala, ip());
    EXPECT_EQ(Valor(c.contador), "6");
    EXPECT_FALSE(aceptada());  // the first wait: one minute
    EXPECT_EQ(Valor(c.contador), "6");
    Envejece(70);
    Pide(c.mala, ip());  // one more failure: a wait of five minutes
    EXPECT_EQ(Valor(c.contador), "7");
    Envejece(70);
    EXPECT_FALSE(aceptada());
    Envejece(300);
    EXPECT_TRUE(aceptada());  // never for ever
    EXPECT_EQ(Valor(c.contador), "0");

    for (int i = 0; i < 6; ++i) Pide(c.mala, ip());
    EXPECT_FALSE(aceptada());
    EXPECT_NE(Admin("desbloquea " + c.cuenta).find("-> 0"), std::string::npos);
    EXPECT_TRUE(aceptada());
  }
}

// Wrong keys for many accounts from one address make that address wait,
// whatever account it tries next; other addresses and the accounts
// themselves are untouched.
TEST_P(AccesosAtacados, EsperaPorDireccion) {
  const std::string atacante = "10.31.0.1";
  for (int i = 0; i < 8; ++i) Pide("ACCION=MENU&USR=NADIE" + std::to_string(i) + "&PWD=mala", atacante);
  EXPECT_TRUE(Entra("C02USR", "clinica2024", atacante));  // the limit is not reached yet
  Pide("ACCION=PACIENTE&PID=100011&PWD=mala", atacante);  // patients count on the same address
  EXPECT_FALSE(Entra("C02USR", "clinica2024", atacante));
  EXPECT_EQ(Contador("C02USR"), "0");
  EXPECT_TRUE(Entra("C02USR", "clinica2024", "10.31.0.2"));
  Envejece(70);
  EXPECT_TRUE(Entra("C02USR", "clinica2024", atacante));

  // An IPv6 client counts by its /64 network: walking its addresses gains nothing.
  for (int i = 0; i < 9; ++i) Pide("ACCION=MENU&USR=NADIE&PWD=mala", "2001:db8:1:2::" + std::to_string(i + 1));
  EXPECT_FALSE(Entra("C02USR", "clinica2024", "2001:db8:1:2:ffff::9"));
  EXPECT_TRUE(Entra("C02USR", "clinica2024", "2001:db8:1:3::1"));
}

// Keys of the earlier forms (PBKDF2, the 8-character one) still open and are
// written again as Argon2id with the installation's costs at the good login.
TEST_P(AccesosAtacados, ClavesArgon2idYReescritura) {
  const std::string argon2 = "$argon2id$v=19$m=19456,t=2,p=1$";
  ASSERT_EQ(Valor("SELECT CLAVE FROM WEBUSR WHERE CODIGO='DRIBANEZ'").rfind("$pbkdf2-sha256$", 0), 0u);
  EXPECT_TRUE(Entra("DRIBANEZ", "ibanez2024", "10.32.0.1"));
  EXPECT_EQ(Valor("SELECT CLAVE FROM WEBUSR WHERE CODIGO='DRIBANEZ'").rfind(argon2, 0), 0u);
  EXPECT_TRUE(Entra("DRIBANEZ", "ibanez2024", "10.32.0.1"));

  std::string ini = vv::ReadWholeFile(S().CgiBin() + "varuvaro.ini").value_or("");
  std::string sal = ini.substr(ini.find("SAL=") + 4);
  sal = sal.substr(0, sal.find_first_of("\r\n"));
  Ejecuta("UPDATE WEBUSR SET CLAVE='" + vv::ClaveUsuario("DRAPENA", "pena2024", sal) + "' WHERE CODIGO='DRAPENA'");
  EXPECT_FALSE(Entra("DRAPENA", "pena2025", "10.32.0.2"));
  EXPECT_EQ(Valor("SELECT length(CLAVE) FROM WEBUSR WHERE CODIGO='DRAPENA'"), "8");
  EXPECT_TRUE(Entra("DRAPENA", "pena2024", "10.32.0.2"));
  EXPECT_EQ(Valor("SELECT CLAVE FROM WEBUSR WHERE CODIGO='DRAPENA'").rfind(argon2, 0), 0u);

  // The identity-number patient of the demo: a PBKDF2 key becomes Argon2id too.
  ASSERT_EQ(Valor("SELECT PWD FROM WEBDNIACCESO WHERE DNI='38922657X'").rfind("$pbkdf2-sha256$", 0), 0u);
  Envia("ACCION=ACCESOWEB&USR=38922657X&PWD=demo1234", "10.32.0.3");
  EXPECT_EQ(Valor("SELECT PWD FROM WEBDNIACCESO WHERE DNI='38922657X'").rfind(argon2, 0), 0u);
  EXPECT_NE(Envia("ACCION=ACCESOWEB&USR=38922657X&PWD=demo1234", "10.32.0.3").body.find("<table class=\"lista\">"),
            std::string::npos);
}

// With every derivation slot of the machine held, a login waits its bounded
// time and is refused as busy, without deriving or counting: known codes,
// unknown codes and unknown identity numbers alike, which shows that each
// pays a derivation. An account in a wait derives nothing: it gets the
// answer of a wrong key at once.
TEST_P(AccesosAtacados, DerivacionesLimitadas) {
  for (int i = 0; i < 6; ++i) Pide("ACCION=MENU&USR=C01USR&PWD=mala", "10.33.1." + std::to_string(i));
  std::string antes = Contador("DRASANZ");
  std::string dir = S().Dir() + "/sesion/accesos/";
  fs::create_directories(dir);
  int fd = open((dir + "derivacion.0").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  struct Caso {
    std::string peticion;
    bool ocupado;
  } casos[] = {
      {"ACCION=MENU&USR=DRASANZ&PWD=mala", true},
      {"ACCION=MENU&USR=DRASANZ&PWD=sanz2024", true},
      {"ACCION=MENU&USR=NOEXISTE&PWD=mala", true},
      {"ACCION=ACCESOWEB&USR=00000000T&PWD=mala", true},
      {"ACCION=ACCESOWEB&USR=38922657X&PWD=mala", true},
      {"ACCION=MENU&USR=C01USR&PWD=centro2024", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.peticion);
    Answer a = Pide(c.peticion, "10.33.0.1");
    EXPECT_EQ(a.body.find(kOcupado) != std::string::npos, c.ocupado) << a.body.substr(0, 300);
  }
  EXPECT_EQ(Contador("DRASANZ"), antes);
  close(fd);
  EXPECT_TRUE(Entra("DRASANZ", "sanz2024", "10.33.0.1"));
}

// A new password asked with the identity number and the address on record
// waits for its mail: until then the old one opens and the new one does not;
// wrong addresses count towards the number's wait, in which even the right
// address sends nothing.
TEST_P(AccesosAtacados, NuevaClaveEsperaAlCorreo) {
  const std::string dni = "38922657X";
  std::string email = Valor("SELECT EMAIL FROM WEBDNIACCESO WHERE DNI='" + dni + "'");
  ASSERT_FALSE(email.empty());
  Ejecuta("DELETE FROM PACINTENTOS WHERE PID='" + dni + "'");
  auto entra = [&](const std::string& pwd) {
    Answer a = Envia("ACCION=ACCESOWEB&USR=" + dni + "&PWD=" + pwd, "10.34.0.9");
    return a.body.find("<table class=\"lista\">") != std::string::npos;
  };
  auto nueva = [&](const std::string& pwd, const std::string& correo, const std::string& ip) {
    return Envia("ACCION=WEBNUEVACLAVE&USR=" + dni + "&PWD=" + pwd + "&EMAIL=" + correo, ip).body;
  };
  size_t n = sumidero_->Mensajes().size();
  std::string pedida = nueva("Nueva.34", email, "10.34.0.1");
  ASSERT_NE(pedida.find(kEnviado), std::string::npos) << pedida;
  auto msgs = sumidero_->Mensajes();
  ASSERT_EQ(msgs.size(), n + 1);
  std::string correo = DecodificaQP(msgs.back());
  EXPECT_NE(correo.find("sigue valiendo hasta que confirme"), std::string::npos) << correo;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(correo, m, std::regex("CONFIRMA=([0-9]{14}:[0-9A-F]{32})")));
  std::string conf = m[1].str();
  EXPECT_TRUE(entra("demo1234"));
  EXPECT_FALSE(entra("Nueva.34"));
  EXPECT_EQ(Valor("SELECT count(*) FROM WEBDNIACCESO WHERE DNI='" + dni + "' AND INTENTOS IS NOT NULL"), "1");

  for (int i = 0; i < 6; ++i) nueva("Otra.1", "otro" + std::to_string(i) + "@example.org", "10.34.1." + std::to_string(i));
  EXPECT_EQ(Valor("SELECT INTENTOS FROM PACINTENTOS WHERE PID='" + dni + "'"), "6");
  std::string enEspera = nueva("Otra.1", email, "10.34.2.1");
  EXPECT_EQ(enEspera.find(kEnviado), std::string::npos);
  EXPECT_EQ(sumidero_->Mensajes().size(), n + 1);

  Answer c = S().Get("ACCION=CONFIRMADNI&DNI=" + dni + "&CONFIRMA=" + conf);
  EXPECT_NE(c.body.find("est\xE1 activado"), std::string::npos) << c.body;
  Admin("desbloquea " + dni);
  EXPECT_TRUE(entra("nueva.34"));
  EXPECT_FALSE(entra("demo1234"));
}

// At most three confirmation mails an hour per identity number and two per
// mailbox here: the next is not sent, and the page says so.
TEST_P(AccesosAtacados, CorreosLimitados) {
  std::vector<std::pair<std::string, std::string>> libres;
  for (const std::string& f : Filas("SELECT PID, PWD FROM PACIENTE WHERE PWD LIKE 'AC%' AND PID NOT IN "
                                    "(SELECT DNI FROM WEBDNIACCESO) ORDER BY PID"))
    libres.emplace_back(f.substr(0, f.find('|')), f.substr(f.find('|') + 1));
  ASSERT_GE(libres.size(), 3u);
  auto registra = [&](const std::pair<std::string, std::string>& p, const std::string& correo) {
    return Envia("ACCION=REGISTROWEB&USR=" + p.first + "&PWD=Clave.35&EMAIL=" + correo + "&CODE=" + p.second,
                 "10.35.0.1")
        .body;
  };
  size_t n = sumidero_->Mensajes().size();
  // One number, new mailboxes each time.
  EXPECT_NE(registra(libres[0], "a1@example.org").find(kEnviado), std::string::npos);
  EXPECT_NE(registra(libres[0], "a2@example.org").find(kEnviado), std::string::npos);
  EXPECT_NE(registra(libres[0], "a3@example.org").find(kEnviado), std::string::npos);
  std::string cuarto = registra(libres[0], "a4@example.org");
  EXPECT_NE(cuarto.find(kNoEnviado), std::string::npos) << cuarto;
  // One mailbox, in any letter case, for numbers still below their own limit.
  EXPECT_NE(registra(libres[1], "b@example.org").find(kEnviado), std::string::npos);
  EXPECT_NE(registra(libres[2], "B@example.org").find(kEnviado), std::string::npos);
  EXPECT_NE(registra(libres[1], "b@example.org").find(kNoEnviado), std::string::npos);
  EXPECT_EQ(sumidero_->Mensajes().size(), n + 5);
  // The refused mail changed nothing: the row keeps the address of the last mail sent.
  EXPECT_EQ(Valor("SELECT EMAIL FROM WEBDNIACCESO WHERE DNI='" + libres[0].first + "'"), "a3@example.org");
}

// An unknown identity number gets the very page of a wrong access code, and
// of a wrong registered address.
TEST_P(AccesosAtacados, UnaRespuestaParaDniDesconocido) {
  auto f = Filas("SELECT PID FROM PACIENTE WHERE PWD LIKE 'AC%' ORDER BY PID DESC");
  ASSERT_FALSE(f.empty());
  const std::string dni = f[0], desconocido = "00000001R";
  auto igual = [&](const std::string& a, const std::string& b, const std::string& conocido) {
    EXPECT_EQ(std::regex_replace(a, std::regex(desconocido), conocido), b);
  };
  auto registro = [&](const std::string& d) {
    return Envia("ACCION=REGISTROWEB&USR=" + d + "&PWD=x&EMAIL=z@example.org&CODE=AC0", "10.36.0.1").body;
  };
  igual(registro(desconocido), registro(dni), dni);
  auto nueva = [&](const std::string& d) {
    return Envia("ACCION=WEBNUEVACLAVE&USR=" + d + "&PWD=x&EMAIL=z@example.org", "10.36.0.2").body;
  };
  igual(nueva(desconocido), nueva("38922657X"), "38922657X");
  EXPECT_EQ(registro(desconocido).find("figura"), std::string::npos);
  EXPECT_EQ(nueva(desconocido).find(kClaveMal), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bases, AccesosAtacados, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
