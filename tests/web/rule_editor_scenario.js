// The rule-editor pages in chromium: every kind of rule edited through its
// form, the category, attribute and EXIF tag pages through their scripts,
// refused values shown as errors, and hostile names shown as text.
'use strict';
const { run } = require('./lib/browser');

const sid = process.env.KORVELL_SID;
const hostile = process.env.KORVELL_HOSTILE;
const defaultModule = process.env.KORVELL_DEFAULT_MODULE;
const hostileModule = process.env.KORVELL_HOSTILE_MODULE;

run('rule_editor', async (s) => {
  const page = s.page;
  const table = (pid) => page.goto(s.url(`/rules?sid=${sid}&cid=7` + (pid ? `&pid=${pid}` : '')));
  const editLink = (rid) => `a[href^='edit_command_rule'][href$='&rid=${rid}']`;
  const row = (rid) => page.textContent(`tr:has(${editLink(rid)}) td:nth-child(2)`);
  const noInjection = async (where) => {
    s.check((await page.$$("img[src='x']")).length === 0, `${where}: a hostile name became an element`);
  };

  // Opens the form of the rule from its table, lets fill work, saves and
  // returns the rule's new description.
  async function edit(rid, fill, pid) {
    await table(pid);
    await page.click(editLink(rid));
    await page.waitForSelector('#rule_form');
    await fill();
    await Promise.all([page.waitForURL(/\/rules\?/), page.click('#submit_button')]);
    return row(rid);
  }
  async function expectRow(rid, fill, part, pid) {
    const text = await edit(rid, fill, pid);
    s.check(text.includes(part), `rule ${rid}: '${text}' lacks '${part}'`);
  }
  async function refused(message) {
    await page.waitForSelector('.error_message');
    const text = await page.textContent('.error_message');
    s.check(text.includes(message), `expected the error '${message}', got '${text}'`);
  }
  const op = (value) => page.selectOption('#rule_operator', value);
  const visible = (id) => page.isVisible('#' + id);

  await table();
  await s.shot('rules');
  const classes = await page.$$eval('table.rules tr[class]', (rows) => rows.map((r) => r.className));
  s.check(classes.length === 18, 'rows: ' + classes.length);
  s.check(classes[0] === 'fr' && classes[17] === 'lr' && classes[5] === 'nr', 'row classes: ' + classes);
  s.check((await row('/0/13')).includes(hostile), 'the hostile text is not shown as text');
  await noInjection('rule table');

  // Names: Contains upper-cases, RegEx keeps the case.
  await expectRow('/0/0', async () => {
    await op('10');
    await page.fill('#rule_value', 'report');
  }, "File Name Contains: 'REPORT'");
  await expectRow('/0/2', async () => {
    await op('19');
    await page.fill('#rule_value', '^/Srv/.*');
  }, "'^/Srv/.*'");
  await expectRow('/0/1', () => page.fill('#rule_value', 'jpg gif png'), 'JPG GIF PNG');
  await page.click(editLink('/0/1'));
  s.check((await page.inputValue('#rule_value')) === 'JPG GIF PNG', 'the extensions come back upper-cased');
  await expectRow('/0/6', async () => {
    await op('8');
    await page.fill('#rule_value', 'www');
  }, 'WWW');

  // Size and times: the rows follow the operator.
  await expectRow('/0/4', async () => {
    await op('5');
    s.check(await visible('v2_row'), 'In Range shows the second value');
    s.check((await page.textContent('#v1_row td')) === 'From:', 'In Range labels the first value From');
    await page.fill('#rule_value', '10');
    await page.fill('#second_value', '20');
    await page.selectOption('#rule_units', '1');
  }, '10 To 20 KBytes');
  await expectRow('/0/7', async () => {
    await op('15');
    s.check(!(await visible('v1_row')) && !(await visible('units_row')), 'During This Week hides value and units');
    await s.shot('rule_form_week');
  }, 'Week');
  await table();
  await page.click(editLink('/0/7'));
  s.check(!(await visible('v1_row')) && !(await visible('units_row')), 'the saved week rule shows no value rows');
  await expectRow('/0/8', async () => {
    await op('2');
    s.check(await visible('units_row'), 'More Than shows the units');
    await page.fill('#rule_value', '30');
    await page.selectOption('#rule_units', '0');
  }, '30 Days');
  await expectRow('/0/9', async () => {
    await op('6');
    await page.fill('#rule_value', '1');
    await page.fill('#second_value', '2');
    await page.selectOption('#rule_units', '1');
  }, '1 To 2 Weeks');

  // Dates: a day that does not exist is refused, the rule stays as it was.
  await expectRow('/0/10', () => page.fill('#rule_value', '2024-05-01'), '01-May-2024');
  await expectRow('/0/11', async () => {
    await op('5');
    await page.fill('#rule_value', '2024-01-01');
    await page.fill('#second_value', '2024-12-31');
  }, 'To 31-Dec-2024');
  await table();
  const adateBefore = await row('/0/12');
  await page.click(editLink('/0/12'));
  await op('1');
  await page.fill('#rule_value', '2023-02-29');
  await page.click('#submit_button');
  await refused('Invalid reference date string - 2023-02-29');
  await table();
  s.check((await row('/0/12')) === adateBefore, 'a refused date changed the rule');
  await expectRow('/0/12', async () => {
    await op('1');
    await page.fill('#rule_value', '2023-03-01');
  }, '01-Mar-2023');

  // Text and pattern; the hostile text is the field's value, not markup.
  await expectRow('/0/13', async () => {
    s.check((await page.inputValue('#rule_value')) === hostile, 'the hostile text is not the field value');
    await noInjection('rule form');
    await op('11');
    await page.fill('#rule_value', 'Hello World');
  }, 'Not Containing Text: Hello World');
  await expectRow('/0/14', async () => {
    s.check(await visible('v2_row'), 'the pattern shows its position');
    await page.fill('#rule_value', '4d 5a');
    await page.fill('#second_value', '2');
  }, 'Containing HEX Pattern: 4D 5A at position 2');

  // Attributes through their page: none chosen is refused.
  await table();
  await page.click(editLink('/0/5'));
  await Promise.all([page.waitForURL(/rule_select_attributes/), page.click('#select_rule_value')]);
  const attributesPage = page.url();
  await page.click('#submit_button');
  await refused('Select at least one file attribute.');
  await page.goto(attributesPage);
  await page.check("input[name='attr'][value='2']");
  await page.check("input[name='attr'][value='1']");
  await Promise.all([page.waitForURL(/edit_command_rule/), page.click('#submit_button')]);
  await page.waitForSelector('#rule_form');
  s.check((await page.inputValue('#rule_value')) === 'HIDDEN READONLY', 'attributes shown in the form');
  await op('7');
  await Promise.all([page.waitForURL(/\/rules\?/), page.click('#submit_button')]);
  s.check((await row('/0/5')).includes('Not Having Attributes: HIDDEN READONLY'), 'attribute rule: ' + (await row('/0/5')));

  // The category page: its lists follow the module and each choice.
  await table();
  await page.click(editLink('/0/3'));
  await Promise.all([page.waitForURL(/rule_select_category/), page.click('#select_rule_value')]);
  const categoryPage = page.url();
  await page.waitForFunction(() => document.getElementById('category_1').options.length > 1);
  await page.click('#submit_button');
  await refused('Select a File Category');
  await page.goto(categoryPage);
  await page.selectOption('#plugin', hostileModule);
  await page.waitForFunction((text) => Array.from(document.getElementById('category_1').options)
    .some((o) => o.text === text), hostile);
  await noInjection('category lists');
  await page.selectOption('#plugin', defaultModule);
  await page.waitForSelector("#category_1 option[value='/1']", { state: 'attached' });
  const groups = await page.$$eval('#category_1 option', (o) => o.map((x) => x.text));
  s.check(!groups.includes('Unknown Files'), 'Unknown Files is offered: ' + groups);
  await page.selectOption('#category_1', '/1');
  await page.waitForSelector("#category_2 option[value='/1/0']", { state: 'attached' });
  await page.selectOption('#category_2', '/1/0');
  await page.waitForSelector("#category_3 option[value='/1/0/1']", { state: 'attached' });
  await page.selectOption('#category_3', '/1/0/1');
  await s.shot('category');
  await Promise.all([page.waitForURL(/edit_command_rule/), page.click('#submit_button')]);
  await page.waitForSelector('#rule_form');
  s.check((await page.inputValue('#rule_value')) === 'Pictures', 'the category in the form');
  await op('7');
  await Promise.all([page.waitForURL(/\/rules\?/), page.click('#submit_button')]);
  s.check((await row('/0/3')).includes('Not Categorized As - Pictures'), 'category rule: ' + (await row('/0/3')));

  // The EXIF tag page.
  await table();
  await page.click(editLink('/0/15'));
  s.check(await visible('exif_row'), 'the EXIF rule shows its tag row');
  await Promise.all([page.waitForURL(/rule_select_exif_tag/), page.click('#select_exif_tag')]);
  await page.selectOption('#exif_tag', '272');
  await Promise.all([page.waitForURL(/edit_command_rule/), page.click('#submit_button')]);
  await page.waitForSelector('#rule_form');
  s.check((await page.inputValue('#exif_tag')) === '110 (Camera Model)', 'the chosen tag in the form');
  await op('10');
  await page.fill('#rule_value', 'Canon');
  await Promise.all([page.waitForURL(/\/rules\?/), page.click('#submit_button')]);
  s.check((await row('/0/15')).includes('EXIF Tag 110 (Camera Model) Contains Canon'), 'EXIF rule: ' + (await row('/0/15')));

  // A nested list opens its own table; its hostile rule is text there too.
  await table();
  await page.click(editLink('/0/16'));
  s.check((await page.inputValue('#rule_value')) === '1 - Nested File Matching Rule', 'the nested list in the form');
  await Promise.all([page.waitForURL(/pid=\/0\/16/), page.click('#select_rule_value')]);
  s.check((await row('/0/16/0')).includes(hostile), 'the nested hostile name is not text');
  await noInjection('nested table');
  await expectRow('/0/16/0', async () => {
    await op('0');
    await page.fill('#rule_value', 'inner');
  }, "'INNER'", '/0/16');
  s.check(page.url().includes('pid=/0/16'), 'saving a nested rule returns to its list');

  // A new kind for a rule, then its deletion.
  await table();
  await page.click(editLink('/0/17'));
  await page.selectOption('#rule_type', '7');
  await page.waitForFunction(() => {
    const t = document.getElementById('rule_table');
    return t && t.getAttribute('data-type') === '7';
  });
  s.check(await visible('units_row'), 'the size form after the type change');
  await op('2');
  await page.fill('#rule_value', '100');
  await Promise.all([page.waitForURL(/\/rules\?/), page.click('#submit_button')]);
  s.check((await row('/0/17')).includes('Files With Size'), 'changed kind: ' + (await row('/0/17')));
  await page.click("a[href^='delete_command_rule'][href$='&rid=/0/17']");
  await Promise.all([page.waitForURL(/\/rules\?/), page.click("input[value='Yes']")]);
  s.check((await page.$$('table.rules tr[class]')).length === 17, 'the deleted rule is still listed');
});
