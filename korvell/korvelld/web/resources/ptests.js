// Keeps the periodic test list current: polls the "ptests" feed and updates
// the status of each row (by its tid) and its Enable/Disable link; reloads
// the page when tests were added or removed elsewhere.
function schedulePeriodicTestsUpdate() {
  window.setTimeout(updatePeriodicTests, 2000);
}

function updatePeriodicTests() {
  var req = new XMLHttpRequest();
  req.onreadystatechange = function () {
    if (req.readyState !== 4) return;
    if (req.status === 200 && req.responseXML) applyPeriodicTests(req.responseXML);
    schedulePeriodicTestsUpdate();
  };
  req.open("GET", "ptests?t=" + Date.now(), true);
  req.send(null);
}

function applyPeriodicTests(doc) {
  var root = doc.documentElement;
  var stime = document.getElementById("stime");
  if (stime && stime.textContent !== root.getAttribute("stime")) stime.textContent = root.getAttribute("stime");
  var table = document.getElementById("ptests_table");
  var rows = table ? table.querySelectorAll("tr[tid]") : [];
  var items = root.getElementsByTagName("ptest");
  if (items.length !== rows.length) {
    window.location.reload();
    return;
  }
  for (var i = 0; i < items.length; i++) {
    var row = table.querySelector("tr[tid='" + items[i].getAttribute("id") + "']");
    if (!row) {
      window.location.reload();
      return;
    }
    var cells = row.getElementsByTagName("td");
    var status = items[i].textContent;
    if (cells[1].textContent !== status) cells[1].textContent = status;
    // "NA": the next run could not be computed and the server disabled the test.
    updateEnableLink(cells[2], status !== "Disabled" && status !== "NA");
  }
}

// "Disable" for an enabled test, "Enable" for a disabled one.
function updateEnableLink(cell, enabled) {
  var link = cell.getElementsByTagName("a")[0];
  if (!link) return;
  var href = link.getAttribute("href");
  if (enabled && href.indexOf("enable_ptest?") === 0) {
    link.setAttribute("href", "dis" + href);
    link.textContent = "Disable";
  } else if (!enabled && href.indexOf("disable_ptest?") === 0) {
    link.setAttribute("href", href.substring(3));
    link.textContent = "Enable";
  }
}
