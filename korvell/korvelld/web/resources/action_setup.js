// The action form: the value's label follows the selected type; the SQL
// database export takes no value. Every type not listed saves a report file.
var actionValueDescriptions = {
  0: 'Destination E-Mail Address', 1: 'Destination E-Mail Address',
  2: 'System Event Log Error', 3: 'System Event Log Warning', 4: 'System Event Log Message',
  10: 'SQL Database'
};
var actionReportFileDescription = 'Report File or Directory';
var actionTypeSql = 10;

function actionTypeChanged() {
  var select = document.getElementById('action_type');
  var label = document.getElementById('action_value_description');
  var value = document.getElementById('action_value');
  if (!select || !label || !value) return;
  var type = parseInt(select.value, 10);
  var text = actionValueDescriptions[type];
  if (text === undefined && !isNaN(type)) text = actionReportFileDescription;
  if (text !== undefined) label.textContent = text + ':';
  value.disabled = type == actionTypeSql;
}
