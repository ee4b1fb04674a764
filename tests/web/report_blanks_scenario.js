// Names with runs of blanks as chromium renders them: the HTML report file
// and the web console's view of the monitor's report show every blank as
// written, so "two  blanks" and "two blanks" read apart.
'use strict';
const { pathToFileURL } = require('url');
const { run } = require('./lib/browser');

const names = JSON.parse(process.env.KORVELL_NAMES);

run('report-blanks', async (s) => {
  const page = s.page;
  const missing = [];
  const shown = async (where) => {
    const text = await page.innerText('body');
    for (const name of names)
      if (!text.includes(name)) missing.push(`${where} does not show ${JSON.stringify(name)} as written:\n${text}`);
  };
  await page.goto(pathToFileURL(process.env.KORVELL_HTML_REPORT).href);
  await shown('the HTML report');
  await s.login('quill', 'quill');
  await page.goto(s.url(`/monitor?sid=${s.sid}&mid=${process.env.KORVELL_TREE_ID}`));
  await shown('the report view');
  s.check(missing.length === 0, missing.join('\n'));
});
