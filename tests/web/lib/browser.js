// Browser harness of the web console tests: the Debian chromium through
// Playwright, a console login, checks that fail the scenario with a clear
// message, and a guard against any script dialog (an injected alert).
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');

const CHROMIUM = process.env.KORVELL_CHROMIUM || '/usr/bin/chromium';

class Scenario {
  constructor(name) {
    this.name = name;
    this.base = process.env.KORVELL_WEB_URL;
    this.shots = process.env.KORVELL_SCREENSHOTS || '';
    this.dialogs = [];
    this.pageErrors = [];
  }

  async open() {
    this.browser = await chromium.launch({ executablePath: CHROMIUM, headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });
    this.context = await this.browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
    this.page = await this.context.newPage();
    this.page.on('dialog', async (d) => { this.dialogs.push(d.message()); await d.dismiss(); });
    this.page.on('pageerror', (e) => this.pageErrors.push(String(e)));
    this.page.setDefaultTimeout(30000);
    return this.page;
  }

  async close() {
    if (this.browser) await this.browser.close();
  }

  url(p) { return this.base + p; }

  check(ok, message) {
    if (!ok) throw new Error(message);
  }

  // Nothing ran that a page did not mean to run.
  checkClean() {
    this.check(this.dialogs.length === 0, 'a script dialog opened: ' + this.dialogs.join(', '));
    this.check(this.pageErrors.length === 0, 'script errors: ' + this.pageErrors.join(', '));
  }

  async shot(name) {
    if (!this.shots) return;
    await this.page.screenshot({ path: path.join(this.shots, name + '.png'), fullPage: true });
  }

  async login(user, password) {
    const page = this.page;
    await page.goto(this.url('/'));
    await page.click("input[value='Login']");
    await page.fill("input[name='username']", user);
    await page.fill("input[name='password']", password);
    await Promise.all([page.waitForURL(/\/status\?sid=[0-9a-f]{32}$/), page.click("input[value='Login']")]);
    this.sid = new URL(page.url()).searchParams.get('sid');
    return this.sid;
  }

  // Starts a job of one monitor from the status page ('Update', 'Verify' or
  // 'Init') and follows its job page until it ends.
  async followJob(button, monitorId) {
    const page = this.page;
    await page.goto(this.url(`/status?sid=${this.sid}`));
    await page.click(`input[value='${button}']`);
    for (const box of await page.$$('input.mcb')) await box.setChecked(false);
    await page.check(`input.mcb[value='${monitorId}']`);
    await Promise.all([page.waitForURL(/\/status\?sid=/), page.click(`input[type=submit][value='${button}']`)]);
    const jobs = await this.feed('jobs_status');
    this.check(!jobs.bad && jobs.root === 'jobs', 'jobs_status does not parse');
    const jid = jobs.items[jobs.items.length - 1].attrs.id;
    await page.goto(this.url(`/job?sid=${this.sid}&jid=${jid}`));
    await page.waitForFunction(() => /Completed|Canceled/.test(document.querySelector('.job_caption').textContent),
      null, { timeout: 60000 });
    const jst = await this.feed(`jst?jid=${jid}`);
    this.check(!jst.bad && jst.root === 'job', 'jst does not parse');
    return { jid, caption: await page.textContent('.job_caption'), tasks: await page.textContent('.job_tasks_status') };
  }

  // The XML feed fetched and parsed by the page itself.
  async feed(p) {
    return this.page.evaluate(async (target) => {
      const text = await (await fetch(target)).text();
      const doc = new DOMParser().parseFromString(text, 'text/xml');
      const bad = doc.getElementsByTagName('parsererror').length > 0;
      const items = Array.from(doc.documentElement.children).map((e) => {
        const attrs = {};
        for (const a of e.attributes) attrs[a.name] = a.value;
        return { attrs, text: e.textContent };
      });
      return { bad, root: doc.documentElement.nodeName, items };
    }, p);
  }
}

// Runs body(scenario); prints the outcome and sets the exit code.
async function run(name, body) {
  const s = new Scenario(name);
  try {
    await s.open();
    await body(s);
    s.checkClean();
    console.log('PASS ' + name);
  } catch (e) {
    console.log('FAIL ' + name + ': ' + (e && e.stack ? e.stack : e));
    try { await s.shot('failure'); } catch (ignored) { /* the page may be gone */ }
    process.exitCode = 1;
  } finally {
    await s.close();
  }
}

module.exports = { Scenario, run };
