// The schedule fields of the periodic test form: the time of day for daily
// and weekly tests, the day of the week for weekly tests only.
function ptestTimeUnitsChanged() {
  var units = document.getElementById("ptest_tunits");
  var day = document.getElementById("ptest_tday");
  var weekday = document.getElementById("ptest_wdays");
  if (!units || !day || !weekday) return;
  var value = units.value;
  day.parentNode.style.display = value === "3" || value === "4" ? "" : "none";
  weekday.parentNode.style.display = value === "4" ? "" : "none";
}
