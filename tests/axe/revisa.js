// Accessibility review of the demo portal in headless Chromium: each demo
// login walks its menu and the pages behind it; axe-core runs inside every
// page and its critical and serious findings, duplicate ids and status dots
// without text and session ids in addresses are reported, and so are
// catalogue names that are no links and a filter choice offering "Todos"
// twice. It also walks the request form
// (empty, refused, sent), the evolution page with its charts and the graphs
// PDF behind its button, the Back button after "Salir", a purged report link,
// the incomplete-analysis and start-of-sends pages, and some pages at a phone
// width. Screenshots of the list, monitor, catalogue, evolution and request
// form at desktop and phone widths are left in the output folder.
//
// Usage: node --experimental-websocket revisa.js BASE_URL CHROMIUM_PORT OUT_DIR
// (BASE_URL like http://127.0.0.1:8080; Chromium already listening with
// --remote-debugging-port=CHROMIUM_PORT). Exit status 1 when anything is found.
"use strict";
const fs = require("fs");
const path = require("path");

const [base, puertoChromium, salida] = process.argv.slice(2);
const axe = fs.readFileSync(path.join(__dirname, "node_modules/axe-core/axe.min.js"), "utf8");

const ENTRADAS = [
  ["ADMIN", "demo-admin"], ["DRAPENA", "pena2024"], ["DRLOPEZ", "lopez2024"],
  ["C01USR", "centro2024"], ["C02USR", "clinica2024"], ["HOSP", "hospital2024"],
];
// Pages that every login also opens, beyond its menu rows.
const EXTRA = ["LISTA&DIAS=99", "LISTANOMBRE&NOMBRE=A", "CATALOGO&CODIGO=GLU", "INFORMEC&FECHA=1",
               "CATALOGOL&SECTOR=02--", "CATALOGOL&NOMBRESECCION=bioquimica", "CATALOGOL&BUSCADOR=GLU",
               "MASPRUEBAS&SECTOR=01--", "CATALOGO&CODIGO=PLIP",
               // The request form: new, sent with only a record number (refused,
               // with the reasons beside the fields), and sent whole (the sheet).
               "PETICION&MODO=C", "PETICIONV&MODO=C&PID=777001",
               "PETICIONV&MODO=C&PID=777001&APE1=Garcia&NOMBRE=Lucia&SEXO=M&FNAC=03%2F05%2F1971&PRU-GLU=GLU"];
// Pages only some logins open: [login, page].
const PROPIAS = [["ADMIN", "GRUPOINI&TIPO=BTNACC&CODIGO=C01&FECHA=01%2F12%2F2026"]];
// Pages looked at again at a phone width by one login.
const MOVIL = ["LISTA&DIAS=99", "PETICION&MODO=C", "PETICIONV&MODO=C&PID=777001", "MENU"];
// Screenshots at desktop and phone widths: [login, page, file name].
const CAPTURAS = [
  ["DRLOPEZ", "LISTA&DIAS=99", "lista"], ["DRLOPEZ", "MONITOR", "monitor"],
  ["DRLOPEZ", "CATALOGOL", "catalogo"], ["DRLOPEZ", "CATALOGOL&SECTOR=02--", "catalogo-seccion"],
  ["DRLOPEZ", "CATALOGOL&NOMBRESECCION=bioquimica", "catalogo-busqueda"],
  ["C01USR", "LISTA&DEMOS=AP&desde=20", "lista-paginas"],
  ["DRAPENA", "PETICION&MODO=C", "solicitud"], ["DRAPENA", "PETICIONV&MODO=C&PID=777001", "solicitud-rechazada"],
];

let cdp;
let graficosVistos = 0;
let siguiente = 1;
const pendientes = new Map();
const eventos = [];

function manda(method, params = {}, sessionId) {
  const id = siguiente++;
  cdp.send(JSON.stringify({ id, method, params, sessionId }));
  return new Promise((ok, mal) => pendientes.set(id, { ok, mal }));
}

async function conecta() {
  const r = await fetch(`http://127.0.0.1:${puertoChromium}/json/version`);
  const { webSocketDebuggerUrl } = await r.json();
  cdp = new WebSocket(webSocketDebuggerUrl);
  cdp.onmessage = (m) => {
    const d = JSON.parse(m.data);
    if (d.id && pendientes.has(d.id)) {
      const p = pendientes.get(d.id);
      pendientes.delete(d.id);
      if (d.error) p.mal(new Error(JSON.stringify(d.error)));
      else p.ok(d.result);
    } else if (d.method) {
      eventos.push(d);
    }
  };
  await new Promise((ok) => (cdp.onopen = ok));
}

async function nuevaPestana(ancho) {
  const { targetId } = await manda("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await manda("Target.attachToTarget", { targetId, flatten: true });
  await manda("Page.enable", {}, sessionId);
  await manda("Emulation.setDeviceMetricsOverride",
              { width: ancho, height: 900, deviceScaleFactor: 1, mobile: ancho < 600 }, sessionId);
  return sessionId;
}

async function evalua(sesion, expresion) {
  const r = await manda("Runtime.evaluate", { expression: expresion, awaitPromise: true, returnByValue: true }, sesion);
  if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails).slice(0, 400));
  return r.result.value;
}

async function abre(sesion, url) {
  await cargaTras(sesion, () => manda("Page.navigate", { url }, sesion), url);
}

// Runs `accion` (a navigation, a script that sends a form, history.back())
// and waits until the tab has loaded the page it leads to.
async function cargaTras(sesion, accion, que) {
  const antes = eventos.length;
  await accion();
  for (let i = 0; i < 300; i++) {
    if (eventos.slice(antes).some((e) => e.method === "Page.loadEventFired" && e.sessionId === sesion)) return;
    await new Promise((ok) => setTimeout(ok, 50));
  }
  throw new Error("la página no terminó de cargar: " + que);
}

// axe's serious and critical findings, plus the checks axe leaves to us.
async function revisaPagina(sesion, nombre, hallazgos) {
  await evalua(sesion, axe + ";true");
  const r = await evalua(sesion, `axe.run(document, {resultTypes: ["violations"]}).then(r => r.violations
      .filter(v => v.impact === "critical" || v.impact === "serious")
      .map(v => v.id + ": " + v.nodes.slice(0, 3).map(n => n.html.slice(0, 160)).join(" | ")))`);
  for (const v of r) hallazgos.push(nombre + " -> " + v);
  const propias = await evalua(sesion, `(() => {
      const out = [], vistos = {};
      // The rows of the catalogue's section tree share the id of their
      // parent section by design (the tree opens a section by that id).
      for (const e of document.querySelectorAll("[id]")) {
        if (e.closest("table.seccion")) continue;
        if (vistos[e.id]) out.push("id repetido: " + e.id);
        vistos[e.id] = true;
      }
      // The session travels in posted forms, never in an address.
      // ("SESIONID=-" names no session: the login page's free catalogue.)
      for (const a of document.querySelectorAll('a[href*="SESIONID="], a[href*="SESSION="], [src*="SESIONID="]'))
        if (/(SESIONID|SESSION)=(?!-(&|$))/.test(a.getAttribute("href") || a.getAttribute("src")))
          out.push("sesión en una dirección: " + a.outerHTML.slice(0, 120));
      for (const img of document.querySelectorAll("img")) {
        if (/(verde|rojo|naranja|azul|cero|uno|dos|tres)\\.gif$/.test(img.src) && !img.hasAttribute("alt") && !img.title)
          out.push("punto de estado sin texto: " + img.outerHTML.slice(0, 120));
      }
      return out;
    })()`);
  for (const v of propias) hallazgos.push(nombre + " -> " + v);
}

// The whole page, not only the window: the paging line sits under the list.
async function captura(sesion, fichero) {
  const [ancho, alto] = await evalua(sesion, `[document.documentElement.scrollWidth, document.documentElement.scrollHeight]`);
  const { data } = await manda("Page.captureScreenshot", { format: "png", captureBeyondViewport: true,
    clip: { x: 0, y: 0, width: ancho, height: Math.min(alto, 6000), scale: 1 } }, sesion);
  fs.writeFileSync(path.join(salida, fichero), Buffer.from(data, "base64"));
}

// The evolution page's own checks: the portal's head and menu, a chart per
// test with its text, no session in any address, and a graphs PDF behind
// its button.
async function revisaEvolucion(sesion) {
  return evalua(sesion, `(async () => {
      const out = [];
      if (!document.querySelector("header.cabecera")) out.push("sin cabecera del portal");
      if (!document.querySelector(".boton-menu input, .boton-menu button")) out.push("sin vuelta al menú");
      const graficos = [...document.querySelectorAll("figure.grafico img")];
      const f = document.querySelector('form input[name="TIPO"][value="G"]');
      // Charts and the graphs button come together: both when a validated
      // number is shown, neither otherwise.
      if (!graficos.length !== !f) out.push("gráficos sin botón de PDF o botón sin gráficos");
      for (const g of graficos) {
        if (!g.complete || g.naturalWidth !== 640 || !g.alt) out.push("gráfico roto o sin texto: " + g.alt);
      }
      if (document.querySelector('a[href*="SESIONID="], a[href*="SESSION="]')) out.push("sesión en un enlace");
      if (!f) return out;
      window.graficosVistos = graficos.length;
      const r = await fetch("varuvaro", {method: "POST", body: new URLSearchParams(new FormData(f.form))});
      const m = (await r.text()).match(/url=(pdf\\/[^"]+\\.pdf)/);
      if (!m) { out.push("el botón de gráficos no da un PDF"); return out; }
      const pdf = await (await fetch(m[1])).arrayBuffer();
      if (new TextDecoder().decode(pdf.slice(0, 5)) !== "%PDF-") out.push("el PDF de gráficos no es un PDF");
      return out;
    })()`);
}

// After "Salir" the portal says so, and the browser's Back shows no page of
// the session: every page of it was sent not to be kept.
async function atrasTrasSalir(cgi) {
  const out = [];
  const p = await nuevaPestana(1280);
  await abre(p, `${cgi}?ACCION=ACCESO&USR=DRLOPEZ&PWD=lopez2024`);
  const sesion = await evalua(p, `(document.querySelector('input[name="SESIONID"]') || {}).value || ""`);
  await abre(p, `${cgi}?ACCION=LISTA&DIAS=99&SESIONID=${encodeURIComponent(sesion)}`);
  if (!(await evalua(p, `!!document.querySelector("table.listado tr.impar")`))) out.push("la lista no se abrió");
  await cargaTras(p, () => evalua(p, `salir(); true`), "Salir");
  if (!(await evalua(p, `document.body.innerText.includes("Ha salido del portal")`))) out.push("Salir no lo dice");
  await revisaPagina(p, "tras Salir", out);
  // Back may load the page again or put it back from the browser's memory
  // (which the portal's pages answer by asking again): wait for either.
  await evalua(p, `history.back(); true`);
  let texto = "";
  for (let i = 0; i < 100 && !texto.includes("Ha salido del portal"); i++) {
    await new Promise((ok) => setTimeout(ok, 100));
    try { texto = await evalua(p, `document.readyState === "complete" ? document.body.innerText : ""`); } catch (e) {}
  }
  if (await evalua(p, `!!document.querySelector("table.listado tr.impar")`)) out.push("Atrás muestra la lista");
  if (!texto.includes("Ha salido del portal")) out.push("Atrás no dice que se salió: " + texto.slice(0, 200));
  return out;
}

async function main() {
  await conecta();
  const hallazgos = [];
  const vistas = [];
  const cgi = base + "/cgi-bin/varuvaro";
  const escritorio = await nuevaPestana(1280);

  for (const pagina of [cgi, base + "/cgi-bin/public/pacientes.html"]) {
    await abre(escritorio, pagina);
    await revisaPagina(escritorio, pagina, hallazgos);
    vistas.push(pagina);
  }
  await abre(escritorio, cgi + "?ACCION=PACIENTE&PID=100006&PWD=P100006");
  await revisaPagina(escritorio, "paciente 100006", hallazgos);

  for (const [usr, pwd] of ENTRADAS) {
    await abre(escritorio, `${cgi}?ACCION=ACCESO&USR=${usr}&PWD=${encodeURIComponent(pwd)}`);
    const info = await evalua(escritorio, `(() => {
        const s = document.querySelector('input[name="SESIONID"]');
        const filas = [...document.querySelectorAll('[onclick^="return check("]')]
          .map(e => e.getAttribute("onclick").match(/check\\((\\d+)\\)/)[1]);
        return {sesion: s ? s.value : "", acciones: filas.map(n => ACCIONES[n])};
      })()`);
    if (!info.sesion) { hallazgos.push(usr + " -> no entra"); continue; }
    await revisaPagina(escritorio, usr + " MENU", hallazgos);
    for (const accion of [...info.acciones, ...EXTRA]) {
      await abre(escritorio, `${cgi}?ACCION=${accion}&SESIONID=${encodeURIComponent(info.sesion)}`);
      await revisaPagina(escritorio, usr + " " + accion, hallazgos);
      vistas.push(usr + " " + accion);
    }
    // A search that finds nothing says so.
    await abre(escritorio, `${cgi}?ACCION=LISTA&PID=999999999&SESIONID=${encodeURIComponent(info.sesion)}`);
    const vacio = await evalua(escritorio, `(document.querySelector("p.vacio") || {}).textContent || ""`);
    if (!vacio.startsWith("No se encontraron")) hallazgos.push(usr + " LISTA vacia -> sin aviso de lista vacia");
    // A test's name in a catalogue list is a link to its page.
    await abre(escritorio, `${cgi}?ACCION=CATALOGOL&SECTOR=02--&SESIONID=${encodeURIComponent(info.sesion)}`);
    const enlaces = await evalua(escritorio, `document.querySelectorAll("table.listado td > a.prueba[href]").length`);
    if (!enlaces) hallazgos.push(usr + " CATALOGOL -> nombres de prueba sin enlace");
    // The filter choice offers "Todos" once, whether the user's filters
    // bring it or the page adds it.
    await abre(escritorio, `${cgi}?ACCION=LISTA&DIAS=99&SESIONID=${encodeURIComponent(info.sesion)}`);
    const todos = await evalua(escritorio, `[...document.querySelectorAll('select[name="FILTRO"] option')]
        .filter(o => o.text === "Todos").length`);
    if (todos > 1) hallazgos.push(usr + " LISTA -> filtro Todos repetido");
    // The evolution of the first analysis of the list: the portal's page, a
    // chart per test, the graphs PDF behind its button, no session in links.
    const evolucion = await evalua(escritorio, `(() => {
        const b = document.querySelector('[onclick*="\\'E\\')"]');
        const m = b && b.getAttribute("onclick").match(/HazParametros\\((\\d+),(\\d+),'E'\\)/);
        return m ? "EVOLUCION&TIPO=E&XSID=" + m[1] + "&XFECHA=" + m[2] : "";
      })()`);
    if (evolucion) {
      await abre(escritorio, `${cgi}?ACCION=${evolucion}&SESIONID=${encodeURIComponent(info.sesion)}`);
      await revisaPagina(escritorio, usr + " " + evolucion, hallazgos);
      vistas.push(usr + " " + evolucion);
      for (const h of await revisaEvolucion(escritorio)) hallazgos.push(usr + " EVOLUCION -> " + h);
      graficosVistos += await evalua(escritorio, `window.graficosVistos || 0`);
      if (usr === "DRLOPEZ") {
        for (const ancho of [1280, 390]) {
          const p = await nuevaPestana(ancho);
          await abre(p, `${cgi}?ACCION=${evolucion}&SESIONID=${encodeURIComponent(info.sesion)}`);
          await revisaPagina(p, usr + " EVOLUCION " + ancho, hallazgos);
          await captura(p, "evolucion-" + ancho + ".png");
        }
      }
    }
    for (const [, accion] of PROPIAS.filter(([u]) => u === usr)) {
      await abre(escritorio, `${cgi}?ACCION=${accion}&SESIONID=${encodeURIComponent(info.sesion)}`);
      await revisaPagina(escritorio, usr + " " + accion, hallazgos);
      vistas.push(usr + " " + accion);
    }
    // A profile's page opens its components' pages.
    await abre(escritorio, `${cgi}?ACCION=CATALOGO&CODIGO=PLIP&SESIONID=${encodeURIComponent(info.sesion)}`);
    if (!(await evalua(escritorio, `typeof verprueba === "function"`))) hallazgos.push(usr + " CATALOGO -> sin verprueba");
    // The newest analysis of a doctor whose last one is not complete yet.
    if (usr === "DRIBANEZ") {
      await abre(escritorio, `${cgi}?ACCION=LISTA&DIAS=99&SESIONID=${encodeURIComponent(info.sesion)}`);
      const informe = await evalua(escritorio, `(() => {
          const b = document.querySelector('[onclick*=",\\'\\')"]');
          const m = b && b.getAttribute("onclick").match(/HazParametros\\((\\d+),(\\d+),''\\)/);
          return m ? "INFORME&XSID=" + m[1] + "&XFECHA=" + m[2] : "";
        })()`);
      if (informe) {
        await abre(escritorio, `${cgi}?ACCION=${informe}&SESIONID=${encodeURIComponent(info.sesion)}`);
        await revisaPagina(escritorio, usr + " " + informe, hallazgos);
        vistas.push(usr + " " + informe);
      }
    }
    if (usr === "DRLOPEZ") {
      const movil = await nuevaPestana(390);
      for (const accion of MOVIL) {
        await abre(movil, `${cgi}?ACCION=${accion}&SESIONID=${encodeURIComponent(info.sesion)}`);
        await revisaPagina(movil, usr + " " + accion + " 390", hallazgos);
        vistas.push(usr + " " + accion + " 390");
      }
      // A menu entry's text leads where its picture does.
      await cargaTras(movil, () => evalua(movil, `document.querySelector("td.letramenu").click()`), "texto del menú");
      if (await evalua(movil, `!!document.querySelector("td.letramenu")`))
        hallazgos.push(usr + " MENU -> el texto de una entrada no lleva a ninguna parte");
    }
    const capturas = CAPTURAS.filter(([u]) => u === usr);
    for (const ancho of capturas.length ? [1280, 390] : []) {
      const p = await nuevaPestana(ancho);
      for (const [, accion, fichero] of capturas) {
        await abre(p, `${cgi}?ACCION=${accion}&SESIONID=${encodeURIComponent(info.sesion)}`);
        await captura(p, fichero + "-" + ancho + ".png");
      }
    }
  }
  // A patient on a phone, and a report link whose file was purged.
  const telefono = await nuevaPestana(390);
  await abre(telefono, cgi + "?ACCION=PACIENTE&PID=100006&PWD=P100006");
  await revisaPagina(telefono, "paciente 100006 390", hallazgos);
  if (!(await evalua(telefono, `[...document.querySelectorAll('input[alt^="Informe"]')].every(b => {
        const r = b.getBoundingClientRect(); return r.right <= window.innerWidth && r.width > 0; })`)))
    hallazgos.push("paciente 100006 390 -> botones de informe fuera de la pantalla");
  await captura(telefono, "paciente-390.png");
  await abre(escritorio, base + "/cgi-bin/pdf/borrado-0.pdf");
  await revisaPagina(escritorio, "informe borrado", hallazgos);
  if (!(await evalua(escritorio, `document.body.innerText.includes("ya no está disponible")`)))
    hallazgos.push("informe borrado -> sin la página del portal");
  vistas.push("informe borrado");
  for (const h of await atrasTrasSalir(cgi)) hallazgos.push("Salir -> " + h);
  if (!graficosVistos) hallazgos.push("EVOLUCION -> ninguna evolución con gráficos");

  fs.writeFileSync(path.join(salida, "axe.txt"), vistas.join("\n") + "\n\n" + hallazgos.join("\n") + "\n");
  console.log(`${vistas.length} páginas revisadas, ${hallazgos.length} hallazgos`);
  for (const h of hallazgos) console.log(h);
  cdp.close();
  process.exit(hallazgos.length ? 1 : 0);
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(2);
});
