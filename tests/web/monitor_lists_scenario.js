// Each monitor of KORVELL_MONITOR_IDS is opened in its setup form and saved
// as it is shown; the form must save without complaint (the caller compares
// what is stored).
'use strict';
const { run } = require('./lib/browser');

run('monitor lists', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');
  for (const [i, mid] of process.env.KORVELL_MONITOR_IDS.split(',').entries()) {
    await page.goto(s.url(`/setup_monitor?sid=${s.sid}&mid=${mid}`));
    await s.shot(`monitor_form_lists_${i}`);
    const fields = await page.$$eval("form input[type=text]", (all) => all.map((e) => e.value.length));
    s.check(fields.length > 0 && fields.every((n) => n <= 4096), `monitor ${mid}: field lengths ${fields}`);
    await Promise.all([page.waitForURL(/\/setup_monitors\?sid=/), page.click("input[type=submit][value='Save']")]);
  }
});
