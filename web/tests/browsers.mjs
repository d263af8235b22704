// The two browser engines the page is tried in, behind one small interface:
// Debian's Chromium (through the DevTools protocol) and Firefox ESR
// (through WebDriver BiDi), both driven by puppeteer-core, which brings no
// browser of its own.
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const ENGINES = {
  chromium: {
    browser: 'chrome',
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    // The machine's network is closed: no background services, no sandbox
    // where the tests run as root.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  },
  firefox: {
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    args: [],
  },
};

// Firefox takes its colour scheme from a preference, not from the protocol.
const FIREFOX_SCHEME = { light: 1, dark: 0 };

export class Engine {
  constructor(name) {
    this.name = name;
    this.browsers = new Map();  // colour scheme -> browser
    this.downloads = mkdtempSync(join(tmpdir(), 'tessivar-downloads-'));
  }

  async browser(colorScheme) {
    const key = this.name === 'firefox' ? colorScheme : 'light';
    if (!this.browsers.has(key)) {
      const { browser, executablePath, args } = ENGINES[this.name];
      this.browsers.set(key, await puppeteer.launch({
        browser, executablePath, args, headless: true,
        extraPrefsFirefox: { 'layout.css.prefers-color-scheme.content-override': FIREFOX_SCHEME[colorScheme] },
      }));
    }
    return this.browsers.get(key);
  }

  async close() {
    for (const browser of this.browsers.values()) await browser.close();
    rmSync(this.downloads, { recursive: true, force: true });
  }

  // A fresh page in a context of its own, with every request it makes and
  // every message on its console recorded.
  async open(url, { viewport = { width: 1200, height: 900 }, colorScheme = 'light' } = {}) {
    const browser = await this.browser(colorScheme);
    const downloads = mkdtempSync(join(this.downloads, 'page-'));
    const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
    const page = await context.newPage();
    if (this.name === 'chromium') await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: colorScheme }]);
    await page.setViewport(viewport);
    const tab = new Tab(page, context, downloads);
    page.on('request', (request) => tab.requests.push(request.url()));
    page.on('console', (message) => tab.console.push(message.type() + ': ' + message.text()));
    page.on('pageerror', (error) => tab.console.push('page error: ' + error.message));
    await page.goto(url);
    return tab;
  }
}

// One page, with the few things the tests do to it.
export class Tab {
  constructor(page, context, downloads) {
    this.page = page;
    this.context = context;
    this.downloadsDir = downloads;
    this.requests = [];
    this.console = [];
    this.saves = 0;
  }

  close() { return this.context.close(); }
  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  waitFor(fn, arg, timeout = 30000) { return this.page.waitForFunction(fn, { timeout }, arg); }
  waitForSelector(selector) { return this.page.waitForSelector(selector, { timeout: 30000 }); }
  click(selector) { return this.page.click(selector); }
  async reload() { await this.page.reload(); }

  texts(selector) { return this.page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent)); }
  async text(selector) { return this.page.$eval(selector, (n) => n.textContent); }
  attribute(selector, name) { return this.page.$eval(selector, (n, name) => n.getAttribute(name), name); }
  value(selector) { return this.page.$eval(selector, (n) => n.value); }
  hidden(selector) { return this.page.$eval(selector, (n) => n.hidden || n.offsetParent === null); }
  count(selector) { return this.page.$$eval(selector, (nodes) => nodes.length); }

  async fill(selector, text) {
    await this.page.$eval(selector, (n) => { n.value = ''; });
    await this.page.type(selector, text);
  }

  async select(selector, value) { await this.page.select(selector, value); }
  async check(selector, on) {
    if (await this.page.$eval(selector, (n) => n.checked) !== on) await this.page.click(selector);
  }

  // Focuses the element and presses the key, with Alt held where asked.
  async press(key, { alt = false } = {}) {
    if (alt) await this.page.keyboard.down('Alt');
    await this.page.keyboard.press(key);
    if (alt) await this.page.keyboard.up('Alt');
  }
  async focus(selector, index = 0) {
    await this.page.$$eval(selector, (nodes, index) => nodes[index].focus(), index);
  }

  async setFiles(selector, paths) {
    const input = await this.page.$(selector);
    await input.uploadFile(...paths);
  }

  // Clicks a save button and waits for the file to arrive whole.
  async save(button = '#save') {
    const before = new Set(readdirSync(this.downloadsDir));
    await this.page.click(button);
    const deadline = Date.now() + 30000;
    for (;;) {
      const arrived = readdirSync(this.downloadsDir).filter((f) => !before.has(f) && !/\.(part|crdownload)$/.test(f));
      const pending = readdirSync(this.downloadsDir).some((f) => /\.(part|crdownload)$/.test(f));
      if (arrived.length === 1 && !pending) {
        const path = join(this.downloadsDir, arrived[0]);
        const bytes = readFileSync(path);
        if (bytes.length === statSync(path).size) {
          rmSync(path);
          return { name: arrived[0], bytes };
        }
      }
      if (Date.now() > deadline) throw new Error('no download arrived');
      await new Promise((done) => setTimeout(done, 50));
    }
  }
}

export function enginesToTest() {
  const asked = (process.env.ENGINES || 'chromium,firefox').split(',').filter(Boolean);
  for (const name of asked) {
    if (!ENGINES[name]) throw new Error('unknown engine ' + name);
    if (!existsSync(ENGINES[name].executablePath)) throw new Error(ENGINES[name].executablePath + ' is not installed');
  }
  return asked;
}
