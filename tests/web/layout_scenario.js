// The layout of the boxes and lists in chromium: the export result below the
// fixed header, the action list's value inside its column, a confirmation's
// Yes and No under its text, and the way from an invalid session to the login.
'use strict';
const fs = require('fs');
const path = require('path');
const { run } = require('./lib/browser');

const tree = process.env.KORVELL_TREE;
const treeId = process.env.KORVELL_TREE_ID;

async function box(page, selector) {
  return page.$eval(selector, (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom,
    left: r.left, right: r.right }; });
}

run('layout', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');

  // An exported report: its download link shows below the header.
  await s.followJob('Update', treeId);
  fs.writeFileSync(path.join(tree, 'a.txt'), 'changed by the layout test');
  await s.followJob('Verify', treeId);
  await page.goto(s.url(`/view_reports?sid=${s.sid}`));
  await Promise.all([page.waitForURL(/save_report\?sid=/), page.click("img[title='Save Report']")]);
  await page.selectOption("select[name='report_format']", '0');
  await Promise.all([page.waitForNavigation(), page.click("input[type=submit][value='Export']")]);
  await page.waitForSelector("table.dialog a[href^='reports/']");
  const header = await box(page, '#header');
  const dialog = await box(page, 'table.dialog');
  await s.shot('layout-export');
  s.check(dialog.top >= header.bottom, `the export dialog (top ${dialog.top}) lies under the header (${header.bottom})`);

  // A long action value stays in its column.
  await page.goto(s.url(`/setup_actions?sid=${s.sid}`));
  const cells = await page.$$eval('table.actions tr.fr td', (tds) => tds.map((td) => {
    const r = td.getBoundingClientRect();
    return { left: r.left, right: r.right, scroll: td.scrollWidth, width: td.clientWidth };
  }));
  await s.shot('layout-actions');
  s.check(cells.length === 3, `the action row has ${cells.length} cells`);
  s.check(cells[0].scroll <= cells[0].width + 1, `the value overflows its cell (${cells[0].scroll} > ${cells[0].width})`);
  s.check(cells[0].right <= cells[1].left + 1, 'the value cell runs into the status cell');
  const th = await page.$eval('table.actions th', (e) => getComputedStyle(e).backgroundColor);
  s.check(th !== 'rgba(0, 0, 0, 0)', 'the action list has no styled heading');

  // A confirmation: Yes and No under the question.
  await page.goto(s.url(`/delete_action?sid=${s.sid}&aid=0`));
  const question = await box(page, 'div.error_message');
  const yes = await box(page, "input[value='Yes']");
  const no = await box(page, "input[value='No']");
  await s.shot('layout-confirm');
  s.check(yes.top >= question.bottom && no.top >= question.bottom, 'Yes and No stand beside the text');

  // An invalid session leads to the login page.
  await page.goto(s.url('/status?sid=00000000000000000000000000000000'));
  s.check((await page.textContent('div.error_message')).includes('Session ID is invalid.'), 'no invalid-session box');
  await Promise.all([page.waitForURL(/\/login$/), page.click('a.login_link')]);
  await page.waitForSelector("input[name='username']");
});
