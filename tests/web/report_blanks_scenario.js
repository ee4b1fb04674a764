// Names with runs of blanks as chromium renders them: the HTML report file
// and the web console's view of the monitor's report show every blank as
// written and a blank that ends a name as its escape, so "two  blanks" and
// "two blanks", "trail" and "trail " read apart; where a line wraps, a run of
// blanks begins the next line with the character after it, never vanishing
// at the end of a line. The status page's monitor list keeps blanks too.
'use strict';
const { pathToFileURL } = require('url');
const { run } = require('./lib/browser');

const names = JSON.parse(process.env.KORVELL_NAMES);
const monitors = JSON.parse(process.env.KORVELL_MONITORS);

// Each cell that ends with a name holding a run of blanks, laid out again in a box of
// every width that ends the line inside its run of blanks: the faults where a
// blank of the run stands on another line than the character after it.
function blanksAtAWrap(cells, names) {
  const faults = [];
  for (const cell of cells) {
    const name = names.find((n) => n.includes('  ') && cell.textContent.endsWith(n));
    if (!name) continue;
    const style = getComputedStyle(cell);
    const box = document.createElement('div');
    for (const p of ['whiteSpace', 'overflowWrap', 'wordBreak', 'fontFamily', 'fontSize', 'fontWeight'])
      box.style[p] = style[p];
    box.style.position = 'absolute';
    box.style.left = '0px';
    box.style.top = '0px';
    box.innerHTML = cell.innerHTML;
    document.body.appendChild(box);
    const chars = [];
    const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode())
      for (let i = 0; i < n.length; ++i) chars.push([n, i]);
    const rect = (k) => {
      const range = document.createRange();
      range.setStart(chars[k][0], chars[k][1]);
      range.setEnd(chars[k][0], chars[k][1] + 1);
      return range.getBoundingClientRect();
    };
    const text = chars.map(([n, i]) => n.data[i]).join('');
    const start = text.indexOf('  ', text.length - name.length);
    let end = start;
    while (text[end] === ' ') ++end;
    if (start < 0 || end >= text.length) {
      faults.push(`${JSON.stringify(name)}: no run of blanks before a character in ${JSON.stringify(text)}`);
      box.remove();
      continue;
    }
    box.style.width = 'max-content';
    const origin = box.getBoundingClientRect().left;
    const from = Math.floor(rect(start).left - origin), to = Math.ceil(rect(end).right - origin);
    for (let width = from; width <= to; ++width) {
      box.style.width = width + 'px';
      const after = rect(end);
      for (let k = start; k < end; ++k) {
        const blank = rect(k);
        if (Math.abs(blank.top - after.top) >= 1 || blank.width <= 0) {
          faults.push(`${JSON.stringify(name)} at ${width}px: blank ${k - start + 1} of the run ends a line`);
          break;
        }
      }
    }
    box.remove();
  }
  return faults;
}

run('report-blanks', async (s) => {
  const page = s.page;
  const missing = [];
  const shown = async (where, expected) => {
    const text = await page.innerText('body');
    for (const name of expected)
      if (!text.includes(name)) missing.push(`${where} does not show ${JSON.stringify(name)} as written:\n${text}`);
  };
  const wraps = async (where) => {
    for (const fault of await page.$$eval('td', blanksAtAWrap, names)) missing.push(`${where}: ${fault}`);
  };
  await page.goto(pathToFileURL(process.env.KORVELL_HTML_REPORT).href);
  await shown('the HTML report', names);
  await wraps('the HTML report');
  await s.login('quill', 'quill');
  await page.goto(s.url(`/monitor?sid=${s.sid}&mid=${process.env.KORVELL_TREE_ID}`));
  await shown('the report view', names);
  await wraps('the report view');
  await page.goto(s.url(`/status?sid=${s.sid}`));
  await shown('the status page', monitors);
  s.check(missing.length === 0, missing.join('\n'));
});
