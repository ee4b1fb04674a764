// The category page: the lists follow the chosen classification module.
// Level 1 holds the module's groups, each further level the subgroups or
// classes of the category chosen above it; the answers come from
// "plugin_get_categories" as "categories" XML documents.
'use strict';

function categorySession() {
  var match = /[?&]sid=([^&]*)/.exec(document.forms.category_form.getAttribute('action'));
  return match ? match[1] : '';
}

function categoryList(level) {
  return document.getElementById('category_' + level);
}

function categoryClear(from) {
  for (var level = from; level <= 3; level++) {
    var list = categoryList(level);
    while (list.options.length) list.remove(0);
  }
}

function categoryLoad(level, parentId) {
  var pid = document.getElementById('plugin').value;
  var url = 'plugin_get_categories?sid=' + categorySession() + '&pid=' + encodeURIComponent(pid) + '&level=' + level;
  if (parentId) url += '&cid=' + encodeURIComponent(parentId);
  var request = new XMLHttpRequest();
  request.onload = function () {
    var doc = request.responseXML;
    if (request.status !== 200 || !doc || !doc.documentElement) return;
    // An answer for a module or a category no longer chosen comes too late.
    if (document.getElementById('plugin').value !== pid) return;
    if (level > 1 && categoryList(level - 1).value !== parentId) return;
    categoryClear(level);
    var list = categoryList(level);
    list.add(new Option('', ''));
    var items = doc.documentElement.getElementsByTagName('category');
    for (var i = 0; i < items.length; i++) list.add(new Option(items[i].textContent, items[i].getAttribute('id')));
  };
  request.open('GET', url);
  request.send();
}

function categoryPluginChanged() {
  categoryClear(1);
  if (document.getElementById('plugin').value !== '') categoryLoad(1, '');
}

// The category of list n - 1 changed: list n shows what lies below it.
function categoryChanged(n) {
  if (n > 3) return;
  categoryClear(n);
  var above = categoryList(n - 1).value;
  if (above) categoryLoad(n, above);
}
