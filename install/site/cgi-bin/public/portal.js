// Behaviour shared by the portal's pages.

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
