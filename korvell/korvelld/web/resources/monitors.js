// Keeps the status table current: polls the "monitors" feed and updates
// each row; reloads the page when monitors were added or removed.
var monitorsTimer = null;

function scheduleMonitorsUpdate() {
  monitorsTimer = window.setTimeout(updateMonitors, 2000);
}

function korvellGet(url, done) {
  var req = new XMLHttpRequest();
  req.onreadystatechange = function () {
    if (req.readyState !== 4) return;
    if (req.status === 200 && req.responseXML) done(req.responseXML);
    else done(null);
  };
  req.open("GET", url, true);
  req.send(null);
}

function setText(node, text) {
  if (node && node.textContent !== text) node.textContent = text;
}

function updateMonitors() {
  korvellGet("monitors?t=" + Date.now(), function (doc) {
    if (doc) applyMonitors(doc);
    scheduleMonitorsUpdate();
  });
}

function applyMonitors(doc) {
  var root = doc.documentElement;
  var caption = document.getElementById("monitors_status");
  var stime = document.getElementById("stime");
  setText(stime, root.getAttribute("stime"));
  if (!caption) return;
  if (caption.getAttribute("mstatus") !== root.getAttribute("mstatus")) {
    window.location.reload();
    return;
  }
  var table = document.getElementById("monitors_table");
  if (!table) return;
  var items = root.getElementsByTagName("monitor");
  for (var i = 0; i < items.length; i++) {
    var item = items[i];
    var row = table.querySelector("tr[mid='" + item.getAttribute("id") + "']");
    if (!row) continue;
    var cells = row.getElementsByTagName("td");
    var img = cells[0].getElementsByTagName("img")[0];
    if (img && img.getAttribute("src") !== item.getAttribute("icon")) img.setAttribute("src", item.getAttribute("icon"));
    setText(cells[2], item.textContent);
    setText(cells[3], item.getAttribute("changes"));
    setText(cells[4], item.getAttribute("errors"));
    updateNameLink(cells[1], item, caption.getAttribute("sid"));
  }
}

// With a session, a monitor whose task found changes or errors links to its report.
function updateNameLink(cell, item, sid) {
  if (!sid || sid === "NA") return;
  var wantLink = item.getAttribute("tid") !== "4294967295" &&
      (item.getAttribute("changes") !== "0" || item.getAttribute("errors") !== "0");
  var link = cell.getElementsByTagName("a")[0];
  if (wantLink && !link) {
    link = document.createElement("a");
    link.className = "nf";
    link.setAttribute("href", "monitor?sid=" + encodeURIComponent(sid) + "&mid=" + item.getAttribute("id"));
    link.textContent = cell.textContent;
    cell.textContent = "";
    cell.appendChild(link);
  } else if (!wantLink && link) {
    cell.textContent = link.textContent;
  }
}
