// The action pages in chromium: the form's value label follows the type, an
// action of each kind is added through it, a refused form says why, and a
// verify with changes carries the actions out (checked by the test program).
'use strict';
const fs = require('fs');
const path = require('path');
const { run } = require('./lib/browser');

const tree = process.env.KORVELL_TREE;
const treeId = process.env.KORVELL_TREE_ID;
const reports = process.env.KORVELL_REPORT_DIR;
const mail = process.env.KORVELL_MAIL_TO;
const hostile = '<img src=x onerror=alert(1)>';

// type, value, the label the form shows for it, the description in the list.
const actions = [
  { type: '0', value: mail, label: 'Destination E-Mail Address:', text: `Send HTML Notification To: ${mail}` },
  { type: '1', value: mail, label: 'Destination E-Mail Address:', text: `Send Text Notification To: ${mail}` },
  { type: '2', value: hostile, label: 'System Event Log Error:', text: `Send Error to System Event Log: ${hostile}` },
  { type: '5', value: reports, label: 'Report File or Directory:', text: `Save HTML Report To: ${reports}` },
  { type: '6', value: reports, label: 'Report File or Directory:', text: `Save Text Report To: ${reports}` },
  { type: '7', value: reports, label: 'Report File or Directory:', text: `Save CSV Report To: ${reports}` },
  { type: '8', value: reports, label: 'Report File or Directory:', text: `Save XML Report To: ${reports}` },
  { type: '9', value: reports, label: 'Report File or Directory:', text: `Save PDF Report To: ${reports}` },
  { type: '10', value: '', label: 'SQL Database:', text: 'Save Report to SQL Database' },
];

async function openForm(s) {
  const page = s.page;
  await page.goto(s.url(`/setup_actions?sid=${s.sid}`));
  await Promise.all([page.waitForURL(/add_action\?sid=/), page.click("input[value='Add']")]);
  await page.waitForSelector('#action_type');
}

async function listed(page) {
  return page.$$eval('table.actions tr.fr, table.actions tr.mr, table.actions tr.lr', (rows) => rows.map((r) => ({
    text: r.cells[0].textContent, status: r.cells[1].textContent })));
}

run('actions', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');
  const learn = await s.followJob('Update', treeId);
  s.check(learn.caption.includes('Update Completed'), 'learn caption: ' + learn.caption);

  await page.goto(s.url(`/setup_actions?sid=${s.sid}`));
  s.check((await page.content()).includes('No report or notification actions configured.'), 'the empty list lacks its box');
  await s.shot('actions_empty');

  // The value's label follows the type; the database export takes no value.
  await openForm(s);
  s.check(await page.textContent('#action_value_description') === 'Destination E-Mail Address:', 'first label');
  for (const a of actions) {
    await page.selectOption('#action_type', a.type);
    const label = await page.textContent('#action_value_description');
    s.check(label === a.label, `type ${a.type} shows the label ${label}`);
    s.check(await page.isDisabled('#action_value') === (a.type === '10'), `type ${a.type}: value field state`);
  }
  await s.shot('action_form');

  // A refused form says why, and nothing is added.
  await page.selectOption('#action_type', '0');
  await page.fill('#action_value', '');
  await Promise.all([page.waitForNavigation(), page.click("input[value='Save']")]);
  s.check((await page.textContent('.error_message')).includes('Action value is missing.'), 'empty value accepted');

  for (const a of actions) {
    await openForm(s);
    await page.selectOption('#action_type', a.type);
    if (a.type !== '10') await page.fill('#action_value', a.value);
    await page.fill("input[name='action_trigger']", '1');
    await Promise.all([page.waitForURL(/setup_actions\?sid=/), page.click("input[value='Save']")]);
  }
  const rows = await listed(page);
  await s.shot('actions');
  s.check(rows.length === actions.length, `the list has ${rows.length} rows`);
  actions.forEach((a, i) => {
    s.check(rows[i].text === a.text, `row ${i}: ${rows[i].text}`);
    s.check(rows[i].status === 'Enabled', `row ${i} is ${rows[i].status}`);
  });
  s.check((await page.$$("img[src='x']")).length === 0, 'an action value became an element');

  // The stored form shows the action as it was saved.
  await page.click(`a.nf[href$='aid=2']`);
  await page.waitForSelector('#action_type');
  s.check(await page.inputValue('#action_value') === hostile, 'the hostile value did not come back as text');
  s.check(await page.inputValue('#action_type') === '2', 'the stored type is not selected');
  await Promise.all([page.waitForURL(/setup_actions\?sid=/), page.click("input[value='Cancel']")]);

  // A change found by a verify runs every action.
  fs.writeFileSync(path.join(tree, 'a.txt'), 'changed by the action test');
  const verify = await s.followJob('Verify', treeId);
  s.check(verify.caption.includes('Verification Completed'), 'verify caption: ' + verify.caption);
  s.check(/Changes? Detected/.test(verify.tasks), 'verify result: ' + verify.tasks);
});
