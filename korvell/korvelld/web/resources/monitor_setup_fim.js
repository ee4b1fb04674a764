// The list of extensions is shown only for the "files with the listed extensions" mode.
function monitorFileTypesChanged() {
  var select = document.getElementById('mftypes');
  var row = document.getElementById('extensions_row');
  if (!select || !row) return;
  row.style.display = select.value == '2' ? '' : 'none';
}
