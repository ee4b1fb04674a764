// The monitor pages in chromium: a monitor of each kind is added, set up,
// enabled, disabled and deleted through the forms (registry keys added and
// removed); a file monitor at full speed over all files is learned and
// verified from the pages and its report shows a change made in between; bad
// form input is refused whole; the message console lists the server's
// messages and saves them; hostile names stay text on every page.
'use strict';
const fs = require('fs');
const path = require('path');
const { run } = require('./lib/browser');

const www = process.env.KORVELL_WWW;
const kinds = {
  files: { type: '0', name: '<img src=x onerror=alert(1)>' },
  services: { type: '1', name: "a'b&c\"d" },
  protocols: { type: '4', name: 'P<img src=x onerror=alert(1)>' },
  registry: { type: '2', name: "R a'b&c\"d" },
  software: { type: '3', name: 'Software' },
};
const hostileExclude = "/tmp/x'><img src=x onerror=alert(4)>";
const hostileKey = 'SOFTWARE\\<img src=x onerror=alert(3)>';

// Nothing of a name, path or key became markup.
async function clean(s, where) {
  const page = s.page;
  s.check((await page.$$("img[src='x']")).length === 0, `${where}: a text became an element`);
  const scripts = await page.$$eval('script', (all) => all.filter((e) => /alert/.test(e.textContent)).length);
  s.check(scripts === 0, `${where}: a text became a script`);
}

async function listRows(page) {
  if (!(await page.$('table.tests'))) return [];
  return page.$$eval('table.tests tr', (rows) => rows.slice(1).map((r) => ({
    cls: r.className, name: r.cells[0].textContent, status: r.cells[1].textContent, tests: r.cells[2].textContent,
    mid: new URLSearchParams(r.cells[0].querySelector('a').getAttribute('href').split('?')[1]).get('mid'),
    commands: Array.from(r.cells[3].querySelectorAll('a')).map((a) => a.textContent) })));
}

async function openList(s) {
  await s.page.goto(s.url(`/setup_monitors?sid=${s.sid}`));
  await clean(s, 'monitor list');
  return listRows(s.page);
}

async function openForm(s, mid) {
  await s.page.goto(s.url(`/setup_monitor?sid=${s.sid}&mid=${mid}`));
  await clean(s, `setup form ${mid}`);
}

// Every named field of the form with its value (and ticks).
async function formState(page) {
  return page.$$eval('form input, form select', (els) => els.filter((e) => e.name).map((e) =>
    (e.type === 'checkbox' ? `${e.name}=${e.value}:${e.checked}` : `${e.name}=${e.value}`)));
}

async function ticked(page) {
  return page.$$eval("input[name='change_types']", (boxes) => boxes.filter((b) => b.checked).map((b) => b.value));
}

async function tick(page, values) {
  for (const box of await page.$$("input[name='change_types']"))
    await box.setChecked(values.includes(await box.getAttribute('value')));
}

async function labels(page) {
  return page.$$eval('ul.change_types li', (items) => items.map((i) => i.textContent));
}

async function save(s) {
  await Promise.all([s.page.waitForURL(/\/setup_monitors\?sid=/), s.page.click("input[type=submit][value='Save']")]);
}

function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

async function addMonitor(s, kind) {
  const page = s.page;
  await openList(s);
  await Promise.all([page.waitForURL(/add_monitor\?sid=/), page.click("input[value='Add']")]);
  await page.selectOption("select[name='monitor_type']", kind.type);
  await page.fill("input[name='monitor_name']", kind.name);
  await Promise.all([page.waitForNavigation(), page.click("input[type=submit][value='Add']")]);
}

run('monitor pages', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');

  // An empty list offers to add or to set up the defaults.
  let rows = await openList(s);
  s.check(rows.length === 0 && (await page.content()).includes('No system tests configured.'), 'empty list');
  const buttons = await page.$$eval('.toolbar input', (all) => all.map((b) => b.value));
  s.check(same(buttons, ['Add', 'Init Default Configuration', 'Close']), 'empty toolbar: ' + buttons);

  // One monitor of each kind through the add form; each opens its setup form.
  const typeOrder = await (async () => {
    await page.goto(s.url(`/add_monitor?sid=${s.sid}`));
    return page.$$eval("select[name='monitor_type'] option", (o) => o.map((x) => x.value));
  })();
  s.check(same(typeOrder, ['0', '1', '4', '2', '3']), 'type order: ' + typeOrder);
  for (const [key, kind] of Object.entries(kinds)) {
    await addMonitor(s, kind);
    s.check(/\/setup_monitor\?sid=[0-9a-f]+&mid=\d+$/.test(page.url()), `adding ${key} did not open its form`);
    kind.mid = new URL(page.url()).searchParams.get('mid');
    s.check((await page.textContent('.caption')) === `Setup Monitor - ${kind.name}`, `${key} caption`);
    const script = await page.evaluate(() => typeof monitorFileTypesChanged === 'function');
    s.check(script === (key === 'files'), `${key}: the file types script is ${script ? '' : 'not '}loaded`);
    await clean(s, `${key} form`);
  }

  // Refused adds say why and add nothing.
  for (const [name, error] of [['', 'Monitor name is empty'],
    [kinds.services.name, 'The specified monitor name is already in use.']]) {
    await addMonitor(s, { type: '0', name });
    s.check((await page.textContent('div.error_message')).includes(error), `add "${name}": no "${error}"`);
  }
  rows = await openList(s);
  s.check(rows.length === 5, 'monitors listed: ' + rows.length);
  s.check(same(rows.map((r) => r.name), Object.values(kinds).map((k) => k.name)), 'names: ' + rows.map((r) => r.name));
  s.check(same(rows.map((r) => r.cls), ['fr', 'mr', 'mr', 'mr', 'lr']), 'row classes');
  s.check(rows.every((r) => r.status === 'Disabled' && r.tests === 'Not Configured'), 'new monitors are disabled');
  await s.shot('monitor_list');

  // File integrity: folders, exclusions, full speed, all files, signature, change limit.
  const files = kinds.files;
  await openForm(s, files.mid);
  s.check(!(await page.isVisible('#extensions_row')), 'extensions shown for system files');
  await page.selectOption('#mftypes', '2');
  s.check(await page.isVisible('#extensions_row'), 'extensions hidden for listed extensions');
  await page.fill("input[name='extensions']", 'html conf');
  await page.selectOption('#mftypes', '1');
  s.check(!(await page.isVisible('#extensions_row')), 'extensions shown for all files');
  await page.fill("input[name='mdirs']", www);
  await page.fill("input[name='edirs']", `${www}/cache;${hostileExclude}`);
  await page.selectOption("select[name='perf_mode']", '0');
  await page.selectOption("select[name='sig_type']", '1');
  await page.check("input[name='use_max_change']");
  await page.fill("input[name='max_change']", '25');
  await tick(page, ['1', '2', '1024', '12']);
  await page.check("input[name='menable']");
  await save(s);
  await openForm(s, files.mid);
  s.check(await page.inputValue("input[name='mdirs']") === www, 'folders');
  s.check(await page.inputValue("input[name='edirs']") === `${www}/cache;${hostileExclude}`, 'excluded folders');
  s.check(await page.inputValue("input[name='extensions']") === 'HTML CONF', 'extensions');
  s.check(await page.inputValue("select[name='perf_mode']") === '0', 'performance mode');
  s.check(await page.inputValue('#mftypes') === '1', 'file types');
  s.check(await page.inputValue("select[name='sig_type']") === '1', 'signature type');
  s.check(await page.isChecked("input[name='use_max_change']"), 'change limit box');
  s.check(await page.inputValue("input[name='max_change']") === '25', 'change limit');
  s.check(same(await ticked(page), ['1', '2', '1024', '12']), 'file change types: ' + await ticked(page));
  s.check(await page.isChecked("input[name='menable']"), 'enabled');
  await s.shot('monitor_form_files');

  // Services and drivers: the labels follow the mode.
  const services = kinds.services;
  await openForm(s, services.mid);
  await page.selectOption("select[name='mode']", '11');
  await page.selectOption("select[name='perf_mode']", '2');
  await tick(page, ['64', '128']);
  await save(s);
  await openForm(s, services.mid);
  s.check((await labels(page)).includes('Detect Drivers Status Changes'), 'driver labels: ' + await labels(page));
  s.check(same(await ticked(page), ['64', '128']), 'driver change types');
  s.check(await page.inputValue("select[name='perf_mode']") === '2', 'driver performance mode');
  await page.selectOption("select[name='mode']", '48');
  await save(s);
  await openForm(s, services.mid);
  s.check((await labels(page)).includes('Detect Created Services'), 'service labels: ' + await labels(page));

  // Protocols and software: change types and speed.
  for (const [kind, perf, types] of [[kinds.protocols, '1', ['1', '1024']], [kinds.software, '2', ['256']]]) {
    await openForm(s, kind.mid);
    await page.selectOption("select[name='perf_mode']", perf);
    await tick(page, types);
    await save(s);
    await openForm(s, kind.mid);
    s.check(same(await ticked(page), types), `${kind.name} change types: ${await ticked(page)}`);
    s.check(await page.inputValue("select[name='perf_mode']") === perf, `${kind.name} performance mode`);
  }

  // Registry: keys added by the links, set in the form, one removed.
  const registry = kinds.registry;
  await openForm(s, registry.mid);
  await Promise.all([page.waitForNavigation(), page.click('text=Add Registry Key')]);
  for (let i = 0; i < 2; ++i)
    await Promise.all([page.waitForNavigation(), page.click("a[href*='reg_monitor_add_key']")]);
  const keys = [['0', 'SOFTWARE\\Korvell'], ['3', hostileKey], ['4', 'SYSTEM\\Setup']];
  for (const [i, [root, name]] of keys.entries()) {
    await page.selectOption(`select[name='root_key_${i}']`, root);
    await page.fill(`input[name='key_name_${i}']`, name);
  }
  await tick(page, ['1', '2']);
  await save(s);
  await openForm(s, registry.mid);
  await s.shot('monitor_form_registry');
  for (const [i, [root, name]] of keys.entries()) {
    s.check(await page.inputValue(`select[name='root_key_${i}']`) === root, `key ${i} root`);
    s.check(await page.inputValue(`input[name='key_name_${i}']`) === name, `key ${i} name`);
  }
  const links = await page.$$eval("a[href*='reg_monitor_']", (all) => all.map((a) => a.textContent));
  s.check(same(links, ['Add', 'Del', 'Del', 'Del']), 'key links: ' + links);
  await Promise.all([page.waitForNavigation(), page.click("a[href*='reg_monitor_del_key'][href$='kid=1']")]);
  await clean(s, 'registry form after Del');
  s.check(await page.inputValue("input[name='key_name_0']") === keys[0][1], 'first key kept');
  s.check(await page.inputValue("input[name='key_name_1']") === keys[2][1], 'third key moved up');
  s.check(await page.inputValue("select[name='root_key_1']") === '4', 'third key root');
  s.check(!(await page.$("input[name='key_name_2']")), 'a key too many');

  // Bad input: the error box says what is wrong, nothing of the form is stored.
  const bad = [
    [files.mid, "select[name='perf_mode']", '7', 'Invalid performance mode - 7'],
    [files.mid, "input[name='mdirs']", 'relative/dir', 'Invalid directory - relative/dir'],
    [services.mid, "select[name='mode']", '12', 'Invalid monitor mode - 12'],
    [registry.mid, "select[name='root_key_0']", '9', 'Invalid registry root key - 9'],
  ];
  for (const [mid, field, value, error] of bad) {
    await openForm(s, mid);
    const before = await formState(page);
    await page.check("input[name='menable']");
    await tick(page, []);
    if (field.startsWith('select'))
      await page.$eval(field, (sel, v) => { sel.options[0].value = v; sel.selectedIndex = 0; }, value);
    else
      await page.fill(field, value);
    await Promise.all([page.waitForNavigation(), page.click("input[type=submit][value='Save']")]);
    s.check((await page.textContent('div.error_message')).trim() === error, `${field}: ${await page.content()}`);
    await openForm(s, mid);
    s.check(same(await formState(page), before), `${field}: the refused form changed the monitor`);
  }

  // Enable and disable each from its row, then all.
  rows = await openList(s);
  s.check(same(rows.map((r) => r.status), ['Enabled', 'Disabled', 'Disabled', 'Disabled', 'Disabled']),
    'states: ' + rows.map((r) => r.status));
  const row = (kind) => page.locator(`table.tests tr:has(a[href$='&mid=${kind.mid}'])`);
  const status = async (kind) => (await listRows(page)).find((r) => r.mid === kind.mid).status;
  for (const kind of Object.values(kinds)) {
    const was = await status(kind);
    const first = was === 'Enabled' ? 'Disable' : 'Enable';
    const second = was === 'Enabled' ? 'Enable' : 'Disable';
    await Promise.all([page.waitForNavigation(), row(kind).locator(`a:text-is("${first}")`).click()]);
    s.check(await status(kind) === `${first}d`, `${kind.name}: ${first} from the list`);
    await Promise.all([page.waitForNavigation(), row(kind).locator(`a:text-is("${second}")`).click()]);
    s.check(await status(kind) === was, `${kind.name}: ${second} from the list`);
  }
  await Promise.all([page.waitForNavigation(), page.click("input[value='Enable All']")]);
  s.check((await listRows(page)).every((r) => r.status === 'Enabled' && same(r.commands, ['Disable', 'Delete'])),
    'enable all');
  await Promise.all([page.waitForNavigation(), page.click("input[value='Disable All']")]);
  s.check((await listRows(page)).every((r) => r.status === 'Disabled'), 'disable all');
  await page.goto(s.url(`/enable_monitor?sid=${s.sid}&mid=${files.mid}`));
  await page.waitForURL(/\/setup_monitors\?sid=/);

  // Details of the file monitor before and after it ran.
  const details = async () => {
    await page.goto(s.url(`/monitor_details?sid=${s.sid}&mid=${files.mid}`));
    await clean(s, 'details');
    s.check((await page.textContent('.caption')) === `${files.name} - Monitor Details`, 'details caption');
    return page.$$eval('table.details tr', (trs) => Object.fromEntries(trs.map((r) => [r.cells[0].textContent,
      r.cells[1].textContent])));
  };
  let facts = await details();
  s.check(facts['Monitor Enabled:'] === 'Yes' && facts['Monitor Type:'] === 'File Integrity Monitor' &&
    facts['Last Task ID:'] === 'NA' && !('Task Status:' in facts), 'details before: ' + JSON.stringify(facts));

  // Learn, change the folder, verify: the report shows the change, not the excluded folder.
  const learn = await s.followJob('Update', files.mid);
  s.check(learn.caption.includes('Update Completed'), 'learn: ' + learn.caption);
  fs.writeFileSync(path.join(www, 'index.html'), '<p>changed by the browser test</p>');
  fs.writeFileSync(path.join(www, 'cache', 'tmp.bin'), 'changed in the excluded folder');
  const verify = await s.followJob('Verify', files.mid);
  s.check(verify.caption.includes('Verification Completed'), 'verify: ' + verify.caption);
  s.check(/Changes? Detected/.test(verify.tasks), 'verify result: ' + verify.tasks);
  await page.goto(s.url(`/monitor?sid=${s.sid}&mid=${files.mid}`));
  await clean(s, 'report');
  await s.shot('monitor_report');
  const changes = await page.$$eval('table.changes tr', (trs) => trs.map((r) => r.lastElementChild.textContent));
  s.check(changes.includes(path.join(www, 'index.html')), 'report lacks the changed file: ' + changes);
  s.check(!changes.some((c) => c.includes('/cache')), 'report names the excluded folder: ' + changes);
  facts = await details();
  s.check(/^\d+$/.test(facts['Last Task ID:']) && Number(facts['Change Count:']) >= 1,
    'details after: ' + JSON.stringify(facts));

  // The message console: the server's messages, newest first, names as text; saved for download.
  await page.goto(s.url(`/message_console?sid=${s.sid}`));
  await clean(s, 'message console');
  await s.shot('message_console');
  const messages = await page.$$eval('table.messages tr', (trs) => trs.map((r) => ({ cls: r.className,
    icon: r.querySelector('img').getAttribute('src'), text: r.cells[3].textContent })));
  s.check(messages.length > 3 && messages[0].cls === 'fr' && messages[messages.length - 1].cls === 'lr',
    'message rows: ' + messages.length);
  const started = messages.find((m) => m.text.includes(`Started (${files.name})`));
  s.check(started && started.icon === 'resources/ready_16px.png', 'no task start message with the monitor name');
  s.check(messages.some((m) => /Job \d+ Completed/.test(m.text)), 'no job completion message');
  await Promise.all([page.waitForNavigation(), page.click("input[value='Save']")]);
  await clean(s, 'save message log');
  const link = page.locator("div.info_message a[href^='resources/']");
  const box = await page.textContent('div.info_message');
  s.check(box.trim().startsWith('Download the message log file: '), 'save box: ' + box);
  const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
  const saved = fs.readFileSync(await download.path(), 'latin1');
  s.check(saved.includes(started.text), 'the saved log lacks: ' + started.text);
  s.check(saved.split('\n').filter((l) => l).length >= messages.length, 'the saved log has fewer lines');

  // About and help, with the session.
  await page.goto(s.url(`/about?sid=${s.sid}`));
  s.check((await page.textContent('table.about th')) === 'About Korvell Server', 'about');
  await page.goto(s.url(`/help?sid=${s.sid}`));
  const topics = await page.$$eval('ul.help', (uls) => uls.map((u) => u.querySelectorAll('li').length));
  s.check(same(topics, [4, 3]), 'help topics: ' + topics);

  // Delete four from their rows (a look at the file monitor's confirmation first), the last with Delete All.
  await page.goto(s.url(`/delete_monitor?sid=${s.sid}&mid=${files.mid}`));
  await clean(s, 'delete confirmation');
  s.check((await page.textContent('div.error_message')).includes(`${files.name} - monitor will be deleted.`),
    'delete confirmation text');
  await openList(s);
  for (const kind of [kinds.software, kinds.protocols, kinds.registry, kinds.services]) {
    await Promise.all([page.waitForURL(/delete_monitor\?/), row(kind).locator('a:text-is("Delete")').click()]);
    await clean(s, `delete ${kind.name}`);
    s.check((await page.textContent('div.error_message')).includes(`${kind.name} - monitor will be deleted.`),
      `delete confirmation of ${kind.name}`);
    await Promise.all([page.waitForURL(/\/setup_monitors\?sid=/), page.click("input[value='Yes']")]);
    rows = await listRows(page);
    s.check(!rows.some((r) => r.mid === kind.mid), `${kind.name} is still listed`);
  }
  s.check(rows.length === 1 && rows[0].cls === 'qzr', 'the one monitor left: ' + JSON.stringify(rows));
  await Promise.all([page.waitForURL(/delete_monitors\?/), page.click("input[value='Delete All']")]);
  s.check((await page.content()).includes('All system monitors will be deleted.'), 'delete all confirmation');
  await Promise.all([page.waitForURL(/\/setup_monitors\?sid=/), page.click("input[value='Yes']")]);
  s.check((await page.content()).includes('No system tests configured.'), 'delete all');
});
