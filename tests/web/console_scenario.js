// The web console in chromium: log in, see the status, learn and verify a
// monitor from the pages, follow the job page, work with the reports, read
// the feeds; monitor names with markup stay text.
'use strict';
const fs = require('fs');
const path = require('path');
const { run } = require('./lib/browser');

const tree = process.env.KORVELL_TREE;
const names = JSON.parse(process.env.KORVELL_MONITOR_NAMES);

run('console', async (s) => {
  const page = s.page;
  await page.goto(s.url('/'));
  s.check((await page.title()).startsWith('Korvell Server @'), 'root page title');
  await s.login('quill', 'quill');
  await page.waitForSelector('#monitors_table');
  await s.shot('status');

  // Every monitor name is shown as the text it is, and nothing of it ran.
  const shown = await page.$$eval('#monitors_table tr[mid] td:nth-child(2)', (cells) => cells.map((c) => c.textContent));
  for (const name of names) s.check(shown.includes(name), `status lacks the name ${name}: ${shown}`);
  s.check((await page.$$("img[src='x']")).length === 0, 'a monitor name became an element');
  const monitors = await s.feed('monitors');
  s.check(!monitors.bad && monitors.root === 'monitors', 'monitors does not parse');
  const feedNames = monitors.items.map((i) => i.attrs.name);
  for (const name of names) s.check(feedNames.includes(name), `monitors feed lacks ${name}`);

  const learn = await s.followJob('Update', process.env.KORVELL_TREE_ID);
  s.check(learn.caption.includes('Update Completed'), 'learn caption: ' + learn.caption);
  fs.writeFileSync(path.join(tree, 'a.txt'), 'changed by the browser test');
  fs.writeFileSync(path.join(tree, 'new.txt'), 'new');
  const verify = await s.followJob('Verify', process.env.KORVELL_TREE_ID);
  await s.shot('job');
  s.check(verify.caption.includes('Verification Completed'), 'verify caption: ' + verify.caption);
  s.check(/Changes? Detected/.test(verify.tasks), 'verify result: ' + verify.tasks);

  // The status page follows the feed: the monitor now links to its report.
  await page.click("input[value='Close']");
  await page.waitForSelector(`a.nf[href*='mid=${process.env.KORVELL_TREE_ID}']`);
  await page.click("input[value='Tasks']");
  await page.waitForSelector('#jobs_table');
  await s.shot('jobs');

  // Reports: list, view, every export format, delete.
  await page.goto(s.url(`/view_reports?sid=${s.sid}`));
  await s.shot('reports');
  const firstId = page.locator('table.reports tr').first().locator('a.nf');
  const rid = String(Number(await firstId.textContent()));
  await firstId.click();
  await page.waitForSelector('text=Detected Changes:');
  await s.shot('report');
  for (const [code, magic] of [['6', '%PDF'], ['5', '<'], ['0', '<'], ['1', ''], ['2', '']]) {
    await page.goto(s.url(`/view_reports?sid=${s.sid}`));
    await page.click(`a[href='save_report?sid=${s.sid}&rid=${rid}']`);
    await page.selectOption("select[name='report_format']", code);
    await Promise.all([page.waitForNavigation(), page.click("input[value='Export']")]);
    const link = page.locator("table.dialog a[href^='reports/']");
    const href = await link.getAttribute('href');
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const file = fs.readFileSync(await download.path());
    s.check(file.length > 20, `export ${code} is empty`);
    s.check(file.subarray(0, magic.length).toString('latin1') === magic, `export ${code} starts wrong: ${href}`);
  }
  await page.goto(s.url(`/view_reports?sid=${s.sid}`));
  await page.click(`a[href='delete_report?sid=${s.sid}&rid=${rid}']`);
  await Promise.all([page.waitForURL(/view_reports/), page.click("input[value='Yes']")]);
  const left = await page.$$(`a[href='view_report?sid=${s.sid}&rid=${rid}']`);
  s.check(left.length === 0, 'the deleted report is still listed');

  // Logout ends the session.
  await page.goto(s.url(`/status?sid=${s.sid}`));
  await Promise.all([page.waitForURL(s.url('/')), page.click('text=Logout')]);
  await page.goto(s.url(`/status?sid=${s.sid}`));
  s.check((await page.content()).includes('Session ID is invalid.'), 'the session survived Logout');
});
