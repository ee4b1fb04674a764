// Keeps the task list current: polls "jobs_status", updates each job row and
// the Stop All button; reloads the page when jobs were added or removed.
function scheduleJobsUpdate() {
  window.setTimeout(updateJobs, 2000);
}

function updateJobs() {
  var req = new XMLHttpRequest();
  req.onreadystatechange = function () {
    if (req.readyState !== 4) return;
    if (req.status === 200 && req.responseXML) applyJobs(req.responseXML.documentElement);
    scheduleJobsUpdate();
  };
  req.open("GET", "jobs_status?t=" + Date.now(), true);
  req.send(null);
}

function applyJobs(root) {
  var caption = document.getElementById("jobs_status");
  var stime = document.getElementById("stime");
  if (stime) stime.textContent = root.getAttribute("stime");
  if (!caption) return;
  if (caption.getAttribute("jstatus") !== root.getAttribute("jstatus")) {
    window.location.reload();
    return;
  }
  var table = document.getElementById("jobs_table");
  var jobs = root.getElementsByTagName("job");
  var active = false;
  for (var i = 0; i < jobs.length; i++) {
    var job = jobs[i];
    if (job.getAttribute("active") === "1") active = true;
    if (!table) continue;
    var row = table.querySelector("tr[jid='" + job.getAttribute("id") + "']");
    if (!row) continue;
    var cells = row.getElementsByTagName("td");
    var img = cells[0].getElementsByTagName("img")[0];
    if (img && img.getAttribute("src") !== job.getAttribute("icon")) img.setAttribute("src", job.getAttribute("icon"));
    cells[4].textContent = job.textContent;
    cells[5].textContent = job.getAttribute("changes");
    cells[6].textContent = job.getAttribute("errors");
  }
  var stop = document.getElementById("stop_all");
  if (stop) stop.disabled = !active;
}
