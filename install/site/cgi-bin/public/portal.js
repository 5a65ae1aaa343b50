// Behaviour shared by the portal's pages.

// The portal's pages are sent not to be kept, but a browser may still put a
// page back from its back-forward memory: it is asked for again instead, so
// Back after "Salir" shows no page of the closed session.
window.addEventListener("pageshow", function (e) {
  if (e.persisted) location.reload();
});

// Opens a page of the session in another window by posting its fields: the
// session identifier stays out of addresses, which histories, logs and
// Referer headers keep.
function abreConSesion(campos, ventana, opciones) {
  window.open("", ventana, opciones);
  return enviaConSesion(campos, ventana);
}
// The same in this window (the lists' paging links).
function enviaConSesion(campos, ventana) {
  var f = document.createElement("form");
  f.method = "post"; f.action = "varuvaro"; f.target = ventana || "_self";
  for (var n in campos) {
    var e = document.createElement("input");
    e.type = "hidden"; e.name = n; e.value = campos[n];
    f.appendChild(e);
  }
  document.body.appendChild(f);
  f.submit();
  f.remove();
  return false;
}

// A user with list filters may always see all of their analyses: the choice
// "Todos" is offered when the user's own filters lack one, and it is the one
// chosen unless the search named another filter.
document.addEventListener("DOMContentLoaded", function () {
  var s = document.querySelector('select[name="FILTRO"]');
  if (!s) return;
  var elegido = s.querySelector("option[selected]");
  var todos = null;
  for (var i = 0; i < s.options.length; i++)
    if (s.options[i].value === "" || s.options[i].value === "*") todos = s.options[i];
  if (!todos) {
    todos = new Option("Todos", "*");
    s.insertBefore(todos, s.firstChild);
  }
  if (!elegido) s.value = todos.value;
});

// Pictures and texts that act on a click (the catalogue's tree, the tests of
// a list row) are reached and used from the keyboard too.
document.addEventListener("DOMContentLoaded", function () {
  var nativos = {A: 1, BUTTON: 1, INPUT: 1, SELECT: 1, TEXTAREA: 1};
  document.querySelectorAll("[onclick]").forEach(function (e) {
    if (nativos[e.tagName]) return;
    e.tabIndex = 0;
    if (!e.hasAttribute("role")) e.setAttribute("role", "button");
    e.addEventListener("keydown", function (ev) {
      if (ev.key === "Enter" || ev.key === " ") { ev.preventDefault(); e.click(); }
    });
  });
});

// A list that found nothing says so in words, besides its zero total.
document.addEventListener("DOMContentLoaded", function () {
  document.querySelectorAll("table[data-vacio]").forEach(function (t) {
    var filas = t.querySelectorAll("tr:not(.cablistado):not(.info)");
    if (filas.length > 0) return;
    var p = document.createElement("p");
    p.className = "vacio";
    p.setAttribute("role", "status");
    p.textContent = t.getAttribute("data-vacio");
    t.parentNode.insertBefore(p, t.nextSibling);
  });
});

// A test's name in a catalogue list opens the test's page, as its small
// picture does: the name becomes a link that clicks the picture, so both run
// the page's own prueba(). The picture and the check box that picks the test
// for a request are named after the test.
document.addEventListener("DOMContentLoaded", function () {
  document.querySelectorAll('table.listado input[type="image"][onclick^="return prueba("]').forEach(function (icono) {
    var fila = icono.closest("tr");
    var celda = fila && fila.cells[3];
    if (!celda || !celda.textContent.trim()) return;
    var nombre = celda.textContent.trim();
    if (!icono.alt) icono.alt = "Ficha de " + nombre;
    var casilla = fila.querySelector('input[type="checkbox"]');
    if (casilla && !casilla.labels.length && !casilla.hasAttribute("aria-label"))
      casilla.setAttribute("aria-label", "Elegir " + nombre);
    var enlace = document.createElement("a");
    enlace.href = "#";
    enlace.className = "prueba";
    while (celda.firstChild) enlace.appendChild(celda.firstChild);
    celda.appendChild(enlace);
    enlace.addEventListener("click", function (ev) { ev.preventDefault(); icono.click(); });
  });
});

// A menu entry's text and the words beside the menu and exit pictures act as
// the picture does: a click on them clicks the entry's own button.
document.addEventListener("click", function (e) {
  var t = e.target;
  if (!t.closest || t.tagName === "INPUT" || t.tagName === "BUTTON") return;
  var celda = t.closest("td.letramenu, .boton-menu, .boton-salir");
  if (!celda) return;
  var boton = (celda.tagName === "TD" ? celda.parentNode : celda).querySelector('input[type="image"], button');
  if (boton) boton.click();
});
