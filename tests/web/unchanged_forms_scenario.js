// Each form of KORVELL_FORMS (lines "<form path> <list page>") is opened and
// saved as it is shown; each save must land on its list page (the caller
// compares what is stored). A form that does not save is named, and the
// others are still saved.
'use strict';
const { run } = require('./lib/browser');

run('unchanged forms', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');
  const refused = [];
  for (const line of process.env.KORVELL_FORMS.split('\n')) {
    const [form, list] = line.split(' ');
    await page.goto(s.url(`${form}&sid=${s.sid}`));
    await Promise.all([page.waitForNavigation(), page.click("input[type=submit][value='Save']")]);
    const saved = new RegExp(`/${list}\\?sid=`);
    try {
      await page.waitForURL(saved, { timeout: 5000 });
    } catch (e) {
      refused.push(`${form}: ${(await page.textContent('body')).trim().slice(0, 200)}`);
    }
  }
  s.check(refused.length === 0, 'not saved: ' + refused.join(' | '));
  s.checkClean();
});
