// Follows one job on the job page: polls "jst" and shows its caption and
// task text; when the job completes the page is loaded once more.
function scheduleJobStatusUpdate() {
  // A page that shows a finished job has nothing more to follow.
  var box = document.getElementById("job_status");
  if (!box || box.querySelector("img[src$='job_completed.png']")) return;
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
    if (job.getAttribute("ctasks") === job.getAttribute("ttasks")) {
      window.location.reload();
      return;
    }
    if (caption) caption.textContent = job.getAttribute("status");
    scheduleJobStatusUpdate();
  };
  req.open("GET", "jst?jid=" + encodeURIComponent(jid) + "&t=" + Date.now(), true);
  req.send(null);
}
