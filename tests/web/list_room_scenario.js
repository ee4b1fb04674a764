// The form of monitor KORVELL_MONITOR_ID shows its folders; the new folder
// KORVELL_NEW_FOLDER goes into an empty folder field, else at the end of the
// last one, as a user types it, and the form is saved.
'use strict';
const { run } = require('./lib/browser');

run('room for one more folder', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');
  await page.goto(s.url(`/setup_monitor?sid=${s.sid}&mid=${process.env.KORVELL_MONITOR_ID}`));
  const fields = await page.$$("input[type=text][name^='mdirs']");
  let room = null;
  for (const field of fields) if ((await field.inputValue()) === '') room = field;
  const folder = process.env.KORVELL_NEW_FOLDER;
  if (room) {
    await room.fill(folder);
  } else {
    const last = fields[fields.length - 1];
    await last.focus();
    await page.keyboard.press('End');
    await page.keyboard.type(';' + folder);
  }
  await Promise.all([page.waitForURL(/\/setup_monitors\?sid=/), page.click("input[type=submit][value='Save']")]);
  s.checkClean();
});
