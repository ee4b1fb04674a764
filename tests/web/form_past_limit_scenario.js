// The form of monitor KORVELL_MONITOR_ID, saved unchanged, posts more than
// the server takes: the answer is a page whose text holds KORVELL_ANSWER_TEXT.
'use strict';
const { run } = require('./lib/browser');

run('a form past the body limit', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');
  await page.goto(s.url(`/setup_monitor?sid=${s.sid}&mid=${process.env.KORVELL_MONITOR_ID}`));
  const [answer] = await Promise.all([
    page.waitForNavigation(),
    page.click("input[type=submit][value='Save']"),
  ]);
  s.check(answer && answer.status() === 413, 'the answer status: ' + (answer ? answer.status() : 'none'));
  const text = await page.textContent('body');
  s.check(text.includes(process.env.KORVELL_ANSWER_TEXT), 'the answer page says: ' + text);
  s.check(await page.$("input[type='button'][value='Close']") !== null, 'no Close button');
});
