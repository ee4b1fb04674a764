// The action form: the value's label follows the selected type; the SQL
// database export takes no value.
var actionValueDescriptions = [
  'Destination E-Mail Address', 'Destination E-Mail Address',
  'System Event Log Error', 'System Event Log Warning', 'System Event Log Message',
  'Report File or Directory', 'Report File or Directory', 'Report File or Directory',
  'Report File or Directory', 'Report File or Directory',
  'SQL Database'
];
var actionTypeSql = 10;

function actionTypeChanged() {
  var select = document.getElementById('action_type');
  var label = document.getElementById('action_value_description');
  var value = document.getElementById('action_value');
  if (!select || !label || !value) return;
  var type = parseInt(select.value, 10);
  var text = actionValueDescriptions[type];
  if (text !== undefined) label.textContent = text + ':';
  value.disabled = type == actionTypeSql;
}
