// The settings pages in chromium: the menu, the SMTP form keeping its
// password out of the page, a new login and new ports through the forms, the
// restart, and the console again on the new port with the new login.
'use strict';
const { run } = require('./lib/browser');

const newBase = process.env.KORVELL_NEW_WEB_URL;
const newControl = process.env.KORVELL_NEW_CONTROL_PORT;
const newWeb = process.env.KORVELL_NEW_WEB_PORT;
const user = process.env.KORVELL_NEW_USER;
const password = process.env.KORVELL_NEW_PASSWORD;
const smtpPassword = 'Smtp-Browser-Pw';
const hostile = '<img src=x onerror=alert(1)>';

async function openFromMenu(s, title) {
  const page = s.page;
  await page.goto(s.url(`/settings?sid=${s.sid}`));
  await Promise.all([page.waitForLoadState('load'), page.click(`ul.settings a:text-is('${title}')`)]);
}

// The page once the restarted console answers on its new port.
async function gotoWhenUp(page, url, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const answer = await page.goto(url);
      if (answer && answer.ok()) return;
    } catch (e) {
      if (Date.now() > end) throw e;
    }
    if (Date.now() > end) throw new Error('no answer from ' + url);
    await page.waitForTimeout(200);
  }
}

run('settings', async (s) => {
  const page = s.page;
  await s.login('quill', 'quill');
  await Promise.all([page.waitForURL(/\/settings\?sid=/), page.click("#header a:text-is('Settings')")]);
  const columns = await page.$$eval('table.settings ul.settings', (uls) => uls.map((u) => u.children.length));
  s.check(JSON.stringify(columns) === '[4,4]', 'menu columns: ' + JSON.stringify(columns));
  await s.shot('settings');

  // SMTP: the values come back as text, the password never.
  await openFromMenu(s, 'Configure E-Mail Server');
  await page.check("input[name='smtp_enable']");
  await page.fill("input[name='smtp_server']", hostile);
  await page.fill("input[name='smtp_user']", 'mailer');
  await page.fill("input[name='smtp_password']", smtpPassword);
  await page.fill("input[name='smtp_email_address']", 'korvell@example.com');
  await Promise.all([page.waitForURL(/\/setup_smtp\?sid=/), page.click("input[value='Save']")]);
  s.check((await page.textContent('body')).includes('SMTP Server Configuration Updated'), 'no test offer');
  await Promise.all([page.waitForURL(/\/settings\?sid=/), page.click("input[value='No']")]);
  await openFromMenu(s, 'Configure E-Mail Server');
  s.check(await page.inputValue("input[name='smtp_server']") === hostile, 'server name not kept as text');
  s.check(await page.inputValue("input[name='smtp_password']") === '', 'the password field is not empty');
  s.check(!(await page.content()).includes(smtpPassword), 'the SMTP password is in the page');
  s.check((await page.$$("img[src='x']")).length === 0, 'a stored value became an element');

  // A refused form says why and stores nothing.
  await openFromMenu(s, 'Configure Server Login');
  await page.fill("input[name='username']", user);
  await page.fill("input[name='password']", password);
  await page.fill("input[name='cpassword']", password + 'x');
  await page.click("input[value='Save']");
  await page.waitForSelector('.error_message');
  s.check((await page.textContent('.error_message')).includes('The specified passwords do not match.'),
    'mismatch not reported');

  // The new login: the page goes on with a new session id.
  const oldSid = s.sid;
  await openFromMenu(s, 'Configure Server Login');
  await page.fill("input[name='username']", user);
  await page.fill("input[name='password']", password);
  await page.fill("input[name='cpassword']", password);
  await Promise.all([page.waitForURL(/\/settings\?sid=[0-9a-f]{32}$/), page.click("input[value='Save']")]);
  s.sid = new URL(page.url()).searchParams.get('sid');
  s.check(s.sid !== oldSid, 'the session id did not change');
  await page.goto(s.url(`/status?sid=${oldSid}`));
  s.check((await page.textContent('body')).includes('Session ID is invalid.'), 'the old session still works');

  // New ports, then the restart.
  await openFromMenu(s, 'Configure Server Ports');
  await page.check("input[name='use_control_port']");
  await page.fill("input[name='control_port']", newControl);
  await page.check("input[name='use_web_access_port']");
  await page.fill("input[name='web_access_port']", newWeb);
  await Promise.all([page.waitForURL(/\/restart_server\?sid=/), page.click("input[value='Save']")]);
  s.check((await page.textContent('.error_message')).includes('Korvell Server should be restarted.'),
    'no restart question');
  await s.shot('restart');
  await Promise.all([page.waitForURL(/\/settings\?sid=/), page.click("input[value='Yes']")]);

  // The session outlives the restart; the new login works on the new port.
  s.base = newBase;
  await gotoWhenUp(page, s.url(`/settings?sid=${s.sid}`), 30000);
  s.check((await page.textContent('.caption')).includes('Korvell Server Settings'), 'session lost at the restart');
  await page.goto(s.url('/login?logout=' + s.sid));
  await page.goto(s.url('/login'));
  await page.fill("input[name='username']", 'quill');
  await page.fill("input[name='password']", 'quill');
  await page.click("input[value='Login']");
  await page.waitForSelector('.error_message');
  await s.login(user, password);
  await openFromMenu(s, 'Configure Server Ports');
  s.check(await page.inputValue("input[name='web_access_port']") === newWeb, 'web port not shown');
  s.check(await page.isChecked("input[name='use_control_port']"), 'custom control port not ticked');
});
