// Each form of KORVELL_FORMS is opened and saved as it is shown. A line is
// "<form path> page <page>": the save must land on that page; or
// "<form path> says <text>": the answer must say the text (a form that shows
// no stored value to keep, or a page that goes on with a question). The
// caller compares what is stored. A form that does not answer as expected
// is named, and the others are still saved.
'use strict';
const { run } = require('./lib/browser');

run('unchanged forms', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');
  const refused = [];
  for (const line of process.env.KORVELL_FORMS.split('\n')) {
    const [form, kind, ...rest] = line.split(' ');
    const expected = rest.join(' ');
    await page.goto(s.url(`${form}${form.includes('?') ? '&' : '?'}sid=${s.sid}`));
    await Promise.all([page.waitForNavigation(), page.click("input[type=submit][value='Save']")]);
    try {
      if (kind === 'page') {
        await page.waitForURL(new RegExp(`/${expected}\\?sid=`), { timeout: 5000 });
      } else {
        await page.waitForFunction((text) => document.body && document.body.textContent.includes(text), expected,
          { timeout: 5000 });
      }
    } catch (e) {
      refused.push(`${form}: ${(await page.textContent('body')).trim().slice(0, 200)}`);
    }
  }
  s.check(refused.length === 0, 'not saved as shown: ' + refused.join(' | '));
  s.checkClean();
});
