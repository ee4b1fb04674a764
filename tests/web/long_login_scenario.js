// The longest login the server takes, typed key by key in chromium: into the
// server login form, the SMTP and ODBC forms' user name and password, and
// then the login page, which lets the new login in.
'use strict';
const { run } = require('./lib/browser');

const user = process.env.KORVELL_LONG_USER;
const password = process.env.KORVELL_LONG_PASSWORD;

// Types the text into the field and checks that the field holds all of it.
async function typeWhole(s, field, text) {
  const input = s.page.locator(`input[name='${field}']`);
  await input.fill('');
  await input.pressSequentially(text);
  const held = await input.inputValue();
  s.check(held === text, `${field} holds ${held.length} of the ${text.length} characters typed`);
}

async function openForm(s, command) {
  await s.page.goto(s.url(`/${command}?sid=${s.sid}`));
}

run('long_login', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');

  await openForm(s, 'setup_smtp');
  await page.check("input[name='smtp_enable']");
  await page.check("input[name='smtp_login']");
  await page.fill("input[name='smtp_server']", 'mail.example.test');
  await typeWhole(s, 'smtp_user', user);
  await typeWhole(s, 'smtp_password', password);
  await page.fill("input[name='smtp_email_address']", 'korvell@example.test');
  await Promise.all([page.waitForURL(/\/setup_smtp\?sid=/), page.click("input[value='Save']")]);
  s.check((await page.textContent('body')).includes('SMTP Server Configuration Updated'), 'SMTP form not stored');

  await openForm(s, 'setup_odbc');
  await page.fill("input[name='odbc_data_source']", 'reports');
  await typeWhole(s, 'odbc_user', user);
  await typeWhole(s, 'odbc_password', password);
  await Promise.all([page.waitForURL(/\/settings\?sid=/), page.click("input[value='Save']")]);

  await openForm(s, 'setup_login');
  await typeWhole(s, 'username', user);
  await typeWhole(s, 'password', password);
  await typeWhole(s, 'cpassword', password);
  await Promise.all([page.waitForURL(/\/settings\?sid=[0-9a-f]{32}$/), page.click("input[value='Save']")]);
  s.sid = new URL(page.url()).searchParams.get('sid');

  await page.goto(s.url('/login?logout=' + s.sid));
  await page.goto(s.url('/login'));
  await typeWhole(s, 'username', user);
  await typeWhole(s, 'password', password);
  await Promise.all([page.waitForURL(/\/status\?sid=[0-9a-f]{32}$/), page.click("input[value='Login']")]);
});
