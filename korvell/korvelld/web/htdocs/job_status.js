// Follows one job on the job page: polls "jst" and shows its caption and
// task text; when the job completes the page is loaded once more.
function scheduleJobStatusUpdate() {
  window.setTimeout(updateJobStatus, 1000);
}

function updateJobStatus() {
  var box = document.getElementById("job_status");
  if (!box) return;
  var jid = box.getAttribute("jid");
  var req = new XMLHttpRequest();
  req.onreadystatechange = function () {
    if (req.readyState !== 4) return;
    if (req.status !== 200 || !req.responseXML) {
      scheduleJobStatusUpdate();
      return;
    }
    var job = req.responseXML.documentElement;
    var caption = box.getElementsByClassName("job_caption")[0];
    var tasks = box.getElementsByClassName("job_tasks_status")[0];
    var stime = document.getElementById("stime");
    if (stime) stime.textContent = job.getAttribute("stime");
    if (tasks) tasks.textContent = job.textContent;
    var done = job.getAttribute("ctasks") === job.getAttribute("ttasks");
    var wasDone = box.getAttribute("data-done") === "1";
    if (done && !wasDone) {
      box.setAttribute("data-done", "1");
      window.location.reload();
      return;
    }
    if (caption && !done) caption.textContent = job.getAttribute("status");
    if (!done) scheduleJobStatusUpdate();
  };
  req.open("GET", "jst?jid=" + encodeURIComponent(jid) + "&t=" + Date.now(), true);
  req.send(null);
}
