// The HTML report's change list in chromium beside a value of 4 KiB: the Name
// column keeps a usable width, and names that differ only in blanks read
// apart there (each on one line, the wider run of blanks wider on the page).
'use strict';
const { pathToFileURL } = require('url');
const { run } = require('./lib/browser');

const names = JSON.parse(process.env.KORVELL_NAMES);

run('report-columns', async (s) => {
  const page = s.page;
  await page.goto(pathToFileURL(process.env.KORVELL_HTML_REPORT).href);
  await s.shot('report-columns');
  const width = await page.$$eval('table.changes th',
    (ths) => ths.filter((t) => t.textContent === 'Name').map((t) => t.getBoundingClientRect().width)[0]);
  s.check(width >= 300, `the Name column is ${width}px wide`);

  // Per name: the room between its first word and its last, and whether both stand on one line.
  const layout = await page.$$eval('table.changes td', (tds, names) => names.map((name) => {
    const td = tds.find((t) => t.textContent.endsWith('/' + name));
    if (!td) return null;
    // Each character of the cell's text and the text node that holds it.
    const chars = [];
    const walker = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode())
      for (let i = 0; i < n.length; ++i) chars.push([n, i]);
    const text = td.textContent;
    const box = (at) => {
      const range = document.createRange();
      range.setStart(chars[at][0], chars[at][1]);
      range.setEnd(chars[at][0], chars[at][1] + 1);
      return range.getBoundingClientRect();
    };
    const first = box(text.length - name.length + name.indexOf(' ') - 1);
    const last = box(text.lastIndexOf(' ') + 1);
    return { gap: last.left - first.right, oneLine: Math.abs(last.top - first.top) < 1 };
  }), names);
  names.forEach((name, i) => {
    s.check(layout[i] !== null, `no cell shows ${JSON.stringify(name)}`);
    s.check(layout[i].oneLine, `${JSON.stringify(name)} wraps in a Name column of ${width}px`);
  });
  s.check(layout[0].gap > layout[1].gap + 1,
    `${JSON.stringify(names[0])} and ${JSON.stringify(names[1])} read alike: gaps ${layout[0].gap} and ${layout[1].gap}`);
});
