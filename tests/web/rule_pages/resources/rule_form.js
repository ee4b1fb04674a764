// The rule form of the test console: a new type reloads the form for that
// kind, a new operator shows the rows it needs, the Select buttons open the
// selection pages (a nested list opens its own rule table).
'use strict';

function ruleFormParam(name) {
  var match = new RegExp('[?&]' + name + '=([^&]*)').exec(document.getElementById('rule_form').getAttribute('action'));
  return match ? match[1] : '';
}

function ruleFormGo(path) {
  window.location = path + '?sid=' + ruleFormParam('sid') + '&cid=' + ruleFormParam('cid') + '&rid=' +
    ruleFormParam('rid');
}

function ruleTypeChanged() {
  document.getElementById('type_changed').value = '1';
  document.getElementById('rule_form').submit();
}

function ruleOperatorChanged() {
  var table = document.getElementById('rule_table');
  var type = Number(table.getAttribute('data-type'));
  var op = Number(document.getElementById('rule_operator').value);
  var time = type >= 8 && type <= 10;
  var period = op >= 14 && op <= 17;
  var range = op === 5 || op === 6;
  var ranged = type === 7 || time || (type >= 15 && type <= 17);
  function show(id, on) { document.getElementById(id).style.display = on ? 'table-row' : 'none'; }
  show('v1_row', !(time && period));
  show('v2_row', type === 12 || (ranged && range));
  show('units_row', type === 7 || (time && !period));
  document.getElementById('v1_row').cells[0].textContent = (range ? 'From' : table.getAttribute('data-label')) + ':';
}

function selectRuleValue() {
  var type = Number(document.getElementById('rule_table').getAttribute('data-type'));
  if (type === 11) ruleFormGo('rule_select_attributes');
  if (type === 14) ruleFormGo('rule_select_category');
  if (type === 0) {
    window.location = 'rules?sid=' + ruleFormParam('sid') + '&cid=' + ruleFormParam('cid') + '&pid=' +
      ruleFormParam('rid');
  }
}

function selectExifTag() {
  ruleFormGo('rule_select_exif_tag');
}
