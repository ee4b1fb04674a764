// The periodic test pages in chromium: the form shows the schedule fields of
// each kind, a test of each kind is added through it, and the list, fed by
// "ptests", shows each next run and follows changes made elsewhere.
'use strict';
const { run } = require('./lib/browser');

const monitors = JSON.parse(process.env.KORVELL_MONITOR_NAMES);
const timeLeft = /^\d+ (Day|Hour|Min|Sec)s?(, \d+ (Hour|Min|Sec)s?)?$/;

const kinds = [
  { name: 'Every minute', value: '1', units: '1', monitors: ['0'] },
  { name: 'Every 6 hours', value: '6', units: '2', monitors: ['0', '1'] },
  { name: 'Daily', value: '1', units: '3', day: '06:15', monitors: ['1'] },
  { name: 'Weekly', value: '1', units: '4', day: '21:45', weekday: '3', monitors: ['2'], always: true },
];

async function visibleFields(page) {
  return { day: await page.isVisible('#ptest_tday'), weekday: await page.isVisible('#ptest_wdays') };
}

async function statusCells(page) {
  return page.$$eval('#ptests_table tr[tid]', (rows) => rows.map((r) => ({
    tid: r.getAttribute('tid'), name: r.cells[0].textContent, status: r.cells[1].textContent,
    command: r.cells[2].querySelector('a').textContent })));
}

run('periodic tests', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');
  await page.goto(s.url(`/setup_monitors?sid=${s.sid}`));
  await Promise.all([page.waitForURL(/periodic_tests\?sid=/), page.click("input[value='Periodic Tests']")]);
  s.check((await page.content()).includes('No periodic tests configured.'), 'the empty list lacks its box');

  // The form's fields follow the kind of schedule.
  await Promise.all([page.waitForURL(/add_ptest\?sid=/), page.click("input[value='Add']")]);
  let shown = await visibleFields(page);
  s.check(!shown.day && !shown.weekday, 'hourly form shows day fields: ' + JSON.stringify(shown));
  await page.selectOption('#ptest_tunits', '3');
  shown = await visibleFields(page);
  s.check(shown.day && !shown.weekday, 'daily form fields: ' + JSON.stringify(shown));
  await page.selectOption('#ptest_tunits', '4');
  shown = await visibleFields(page);
  s.check(shown.day && shown.weekday, 'weekly form fields: ' + JSON.stringify(shown));
  const labels = await page.$$eval('ul.ptest_monitors li', (items) => items.map((i) => i.textContent));
  for (const name of monitors) s.check(labels.includes(name), `the form lacks the monitor ${name}: ${labels}`);
  s.check((await page.$$("img[src='x']")).length === 0, 'a monitor name became an element');

  // A refused form says why and adds nothing.
  await page.fill("input[name='ptest_name']", 'Refused');
  await page.fill("input[name='ptest_tvalue']", '0');
  await page.check("input[name='ptest_monitors'][value='0']");
  await Promise.all([page.waitForNavigation(), page.click("input[type=submit][value='Save']")]);
  s.check((await page.textContent('div.error_message')).includes('Periodic test time value is missing.'),
    'the refused form gives no reason');

  for (const k of kinds) {
    await page.goto(s.url(`/add_ptest?sid=${s.sid}`));
    await page.fill("input[name='ptest_name']", k.name);
    await page.check("input[name='tenable']");
    await page.fill("input[name='ptest_tvalue']", k.value);
    await page.selectOption('#ptest_tunits', k.units);
    if (k.day) await page.fill('#ptest_tday', k.day);
    if (k.weekday) await page.selectOption('#ptest_wdays', k.weekday);
    for (const id of k.monitors) await page.check(`input[name='ptest_monitors'][value='${id}']`);
    if (k.always) await page.check("input[name='always_execute_actions']");
    await Promise.all([page.waitForURL(/periodic_tests\?sid=/), page.click("input[type=submit][value='Save']")]);
  }
  await page.waitForSelector('#ptests_table');
  await s.shot('periodic_tests');
  let rows = await statusCells(page);
  s.check(rows.map((r) => r.name).join('|') === kinds.map((k) => k.name).join('|'), 'rows: ' + JSON.stringify(rows));
  for (const r of rows) {
    s.check(timeLeft.test(r.status), `no next run for ${r.name}: ${r.status}`);
    s.check(r.command === 'Disable', `${r.name} is not enabled`);
  }
  s.check(rows[3].status.includes('Day') || rows[3].status.includes('Hour'), 'weekly next run: ' + rows[3].status);
  const feed = await s.feed('ptests');
  s.check(!feed.bad && feed.root === 'ptests', 'ptests does not parse');
  s.check(feed.items.map((i) => i.attrs.id).join() === rows.map((r) => r.tid).join(), 'feed ids differ from rows');

  // The page follows the feed without reloading: the minute test counts down,
  // and a test disabled elsewhere shows as disabled.
  await page.evaluate(() => { window.korvellMark = 1; });
  const first = rows[0].status;
  await page.waitForFunction(
    (before) => document.querySelector("#ptests_table tr[tid='0']").cells[1].textContent !== before,
    first, { timeout: 15000 });
  const disabled = await page.evaluate(async (sid) => (await fetch(`disable_ptest?sid=${sid}&tid=2`)).status, s.sid);
  s.check(disabled === 200, 'disable_ptest answered ' + disabled);
  await page.waitForFunction(() => {
    const row = document.querySelector("#ptests_table tr[tid='2']");
    return row.cells[1].textContent === 'Disabled' && row.cells[2].querySelector('a').textContent === 'Enable';
  }, null, { timeout: 15000 });
  s.check(await page.evaluate(() => window.korvellMark === 1), 'the list reloaded instead of following the feed');

  // The setup form shows the stored weekly schedule.
  await page.click("#ptests_table tr[tid='3'] a.nf");
  await page.waitForSelector('#ptest_wdays');
  s.check(await page.inputValue('#ptest_tunits') === '4', 'stored units');
  s.check(await page.inputValue('#ptest_tday') === '21:45', 'stored time of day');
  s.check(await page.inputValue('#ptest_wdays') === '3', 'stored weekday');
  s.check(await page.isChecked("input[name='always_execute_actions']"), 'stored option');
  s.check(await page.isChecked("input[name='ptest_monitors'][value='2']"), 'stored monitor');
  await Promise.all([page.waitForURL(/periodic_tests\?sid=/), page.click("input[value='Cancel']")]);

  await Promise.all([page.waitForURL(/delete_ptests\?sid=/), page.click("input[value='Delete All']")]);
  await Promise.all([page.waitForURL(/periodic_tests\?sid=/), page.click("input[value='Yes']")]);
  s.check((await page.content()).includes('No periodic tests configured.'), 'tests left after Delete All');
});
