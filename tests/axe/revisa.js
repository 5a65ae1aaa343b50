// Accessibility review of the demo portal in headless Chromium: each demo
// login walks its menu and the pages behind it; axe-core runs inside every
// page and its critical and serious findings, duplicate ids and status dots
// without text are reported, and so are catalogue names that are no links and
// a filter choice offering "Todos" twice. Screenshots of the list, monitor and
// catalogue at desktop and phone widths are left in the output folder.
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
               "MASPRUEBAS&SECTOR=01--"];
// Screenshots at desktop and phone widths: [login, page, file name].
const CAPTURAS = [
  ["DRLOPEZ", "LISTA&DIAS=99", "lista"], ["DRLOPEZ", "MONITOR", "monitor"],
  ["DRLOPEZ", "CATALOGOL", "catalogo"], ["DRLOPEZ", "CATALOGOL&SECTOR=02--", "catalogo-seccion"],
  ["DRLOPEZ", "CATALOGOL&NOMBRESECCION=bioquimica", "catalogo-busqueda"],
  ["C01USR", "LISTA&DEMOS=AP&desde=20", "lista-paginas"],
];

let cdp;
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
  const antes = eventos.length;
  await manda("Page.navigate", { url }, sesion);
  for (let i = 0; i < 300; i++) {
    if (eventos.slice(antes).some((e) => e.method === "Page.loadEventFired" && e.sessionId === sesion)) return;
    await new Promise((ok) => setTimeout(ok, 50));
  }
  throw new Error("la página no terminó de cargar: " + url);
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
    const capturas = CAPTURAS.filter(([u]) => u === usr);
    for (const ancho of capturas.length ? [1280, 390] : []) {
      const p = await nuevaPestana(ancho);
      for (const [, accion, fichero] of capturas) {
        await abre(p, `${cgi}?ACCION=${accion}&SESIONID=${encodeURIComponent(info.sesion)}`);
        await captura(p, fichero + "-" + ancho + ".png");
      }
    }
  }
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
