// The three browser engines, each from Debian's packages and driven by a
// maintained npm driver, behind one small interface: a tab that can go to a
// page, run a function in it, type keys, click, be resized and take a
// screenshot (a PNG, in base64). Every process an engine
// starts is ended by close(), or by kill() when time is up; open(started)
// hands started the kill of what it has started so far, from the first
// process on: time may be up while the engine starts.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { Builder, By, Key as WebDriverKey, error as webDriverError } from 'selenium-webdriver';
import { waitForServer } from 'selenium-webdriver/http/util.js';
import { findFreePort } from 'selenium-webdriver/net/portprober.js';
import { Key } from '../page/keys.js';

// Keys as the tests write them: text, '\n' for Enter, and the page's named
// keys; the key each stands for.
const named = {
  '\n': 'Enter', [Key.BACKSPACE]: 'Backspace', [Key.TAB]: 'Tab', [Key.ESCAPE]: 'Escape',
  [Key.CTRL_C]: 'Control+KeyC', [Key.CTRL_D]: 'Control+KeyD', [Key.CTRL_H]: 'Control+KeyH',
  [Key.CTRL_U]: 'Control+KeyU', [Key.CTRL_W]: 'Control+Backspace',
};

// Types keys on a puppeteer page, one at a time, as a person would.
export async function pressKeys(page, keys) {
  for (const key of keys) {
    const name = named[key];
    if (name?.startsWith('Control+')) {
      await page.keyboard.down('Control');
      await page.keyboard.press(name.slice('Control+'.length));
      await page.keyboard.up('Control');
    } else if (name) {
      await page.keyboard.press(name);
    } else {
      await page.keyboard.type(key);
    }
  }
}

// A tab of a browser driven by puppeteer, which kill() ends. goto(url)
// returns once the page has loaded, visit(url) at once; run(source) runs
// a script's text in the page as the driver does, where the page's
// content security policy would refuse eval.
function puppeteerTab(browser, page, kill) {
  return {
    page,
    goto: (url) => page.goto(url),
    visit: (url) => { page.goto(url).catch(() => {}); },
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    run: (source) => page.evaluate(source),
    type: (keys) => pressKeys(page, keys),
    click: (selector) => page.click(selector),
    resize: (width, height) => page.setViewport({ width, height }),
    screenshot: () => page.screenshot({ encoding: 'base64' }),
    close: async () => {
      try {
        await browser.close();
      } finally {
        kill();
      }
    },
    kill,
  };
}

// Kills the process group child leads.
function killGroup(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // gone already
  }
}

// Has the process group child leads end with it. Once the child has ended
// and its group is gone, the group's number may be another's.
function endingItsGroup(child) {
  child.once('exit', () => killGroup(child));
  return child;
}

// Starts a program in a process group of its own, which ends with it.
// Returns the child.
function start(command, args, options = {}) {
  return endingItsGroup(spawn(command, args, { detached: true, stdio: 'ignore', ...options }));
}

// Ends a child that leads a process group ending with it (start()'s, or a
// browser puppeteer launched), and everything it started.
function stop(child) {
  if (child.exitCode === null && child.signalCode === null) {
    killGroup(child);
  }
}

// Starts Xvfb on a display it chooses. Returns the child and a promise of
// the display's name.
function startXvfb() {
  const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = new Promise((resolve, reject) => {
    xvfb.on('error', reject);
    xvfb.once('exit', (status, signal) => reject(new Error(`Xvfb ended, ${signal ?? `status ${status}`}`)));
    xvfb.stdio[3].once('data', (data) => resolve(`:${String(data).trim()}`));
  });
  return { xvfb, display };
}

// The environment that tools/own-home, the project's one way to give a
// check a home, sets for the folder home: a browser started in it leaves
// the reader's home as it was.
export function homeEnvironment(home) {
  const script = fileURLToPath(new URL('../../tools/own-home', import.meta.url));
  const listed = execFileSync(script, [home, 'env', '-0'], { encoding: 'utf8' }).split('\0').filter(Boolean);
  return Object.fromEntries(listed.map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]));
}

// A home of its own for a browser, so that its caches, settings and
// downloads leave the reader's as they were. Returns the home, its
// environment, and its removal.
function ownHome() {
  const home = mkdtempSync(join(tmpdir(), 'velka-home-'));
  return {
    home,
    env: homeEnvironment(home),
    // Tried again, from the top, for a few seconds: a browser's processes
    // that are ending may still write there (WebKit's shader cache, say),
    // and rmSync's own retries do not look again at what a folder holds.
    remove: () => {
      for (let tries = 1; ; tries += 1) {
        try {
          rmSync(home, { recursive: true, force: true });
          return;
        } catch (error) {
          if (tries === 30 || !['ENOTEMPTY', 'EBUSY'].includes(error.code)) {
            throw error;
          }
          Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
        }
      }
    },
  };
}

// Launches a browser by puppeteer, with the options given, in a home of
// its own. Returns its tab, or ends it and throws.
async function launch(options, started) {
  const { home, env, remove } = ownHome();
  // Aborted, puppeteer kills the browser's process group at once, however
  // far the launch got; once launched, the group is killed here, as
  // puppeteer stops listening when the browser's first process ends. Its
  // home goes after it.
  const launching = new AbortController();
  let browser;
  const kill = () => {
    launching.abort();
    if (browser?.process()) {
      stop(browser.process());
    }
    remove();
  };
  started(kill);
  try {
    browser = await puppeteer.launch({ ...options, env, userDataDir: join(home, 'profile'),
      signal: launching.signal });
    endingItsGroup(browser.process());
    return puppeteerTab(browser, await browser.newPage(), kill);
  } catch (error) {
    kill();
    throw error;
  }
}

const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const firefox = process.env.FIREFOX ?? '/usr/bin/firefox-esr';
const miniBrowser = ['x86_64', 'aarch64', 'arm', 's390x']
  .map((machine) => `/usr/lib/${machine}-linux-gnu${machine === 'arm' ? 'eabihf' : ''}/webkit2gtk-4.1/MiniBrowser`)
  .find(existsSync) ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const webDriver = process.env.WEBKITWEBDRIVER ?? '/usr/bin/WebKitWebDriver';

// Each engine, with the build of the game's module its page runs by
// default (runtime.js says which): the one JavaScript Promise Integration
// suspends, or Asyncify's.
export const engines = {
  chromium: {
    runtime: 'jspi',
    missing: () => (existsSync(chromium) ? '' : `no ${chromium} (Debian package chromium)`),
    // Its scroll bars shown, as a player's are (puppeteer hides them).
    open: (started = () => {}) => launch({
      executablePath: chromium,
      ignoreDefaultArgs: ['--hide-scrollbars'],
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    }, started),
  },
  firefox: {
    runtime: 'jspi',
    missing: () => (existsSync(firefox) ? '' : `no ${firefox} (Debian package firefox-esr)`),
    open: (started = () => {}) => launch({ browser: 'firefox', executablePath: firefox }, started),
  },
  webkit: {
    runtime: 'asyncify',
    missing: () => {
      const absent = [[webDriver, 'webkit2gtk-driver'], [miniBrowser, 'webkit2gtk-driver']]
        .filter(([path]) => !existsSync(path));
      const xvfb = (process.env.PATH ?? '').split(':').some((dir) => existsSync(join(dir, 'Xvfb')));
      const names = absent.map(([path, pkg]) => `no ${path} (Debian package ${pkg})`);
      return [...names, ...(xvfb ? [] : ['no Xvfb (Debian package xvfb)'])].join('; ');
    },
    async open(started = () => {}) {
      const { env, remove } = ownHome();
      const { xvfb, display } = startXvfb();
      let webDriverProcess;
      let killed = false;
      const kill = () => {
        killed = true;
        if (webDriverProcess) {
          stop(webDriverProcess);
        }
        stop(xvfb);
        remove();
      };
      started(kill);
      let driver;
      try {
        // The driver starts MiniBrowser in its process group, which stop()
        // ends at once; selenium-webdriver finds the port, and waits until
        // the driver answers or has ended. Nothing is started once killed.
        const shown = await display;
        const port = await findFreePort('127.0.0.1');
        if (killed) {
          throw new Error('WebKit was ended as it started');
        }
        webDriverProcess = start(webDriver, ['--host=127.0.0.1', `--port=${port}`],
          { env: { ...env, DISPLAY: shown } });
        const server = `http://127.0.0.1:${port}`;
        let failure;
        const ended = new Promise((resolve) => {
          webDriverProcess.once('exit', (status, signal) => {
            resolve(failure ??= `ended, ${signal ?? `status ${status}`}`);
          });
          webDriverProcess.once('error', (error) => resolve(failure ??= error.message));
        });
        await waitForServer(server, 30000, ended).catch((error) => {
          throw failure ? new Error(`${webDriver} did not answer: ${failure}`) : error;
        });
        driver = await new Builder().usingServer(server).withCapabilities({
          browserName: 'MiniBrowser',
          'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
          // Commands not held up while a page loads (goto waits for it itself):
          // a test may hold back what the page's load waits for.
          pageLoadStrategy: 'none',
        }).build();
      } catch (error) {
        kill();
        throw error;
      }
      const keysOf = (key) => ({
        '\n': WebDriverKey.ENTER, [Key.BACKSPACE]: WebDriverKey.BACK_SPACE, [Key.TAB]: WebDriverKey.TAB,
        [Key.ESCAPE]: WebDriverKey.ESCAPE, [Key.CTRL_C]: WebDriverKey.chord(WebDriverKey.CONTROL, 'c'),
        [Key.CTRL_D]: WebDriverKey.chord(WebDriverKey.CONTROL, 'd'),
        [Key.CTRL_H]: WebDriverKey.chord(WebDriverKey.CONTROL, 'h'),
        [Key.CTRL_U]: WebDriverKey.chord(WebDriverKey.CONTROL, 'u'),
        [Key.CTRL_W]: WebDriverKey.chord(WebDriverKey.CONTROL, WebDriverKey.BACK_SPACE),
      })[key] ?? key;
      return {
        // The page shown is marked first: WebDriver may return from a load of
        // the address it is at before the page has gone, so the new one is
        // waited for, loaded, whatever the page being left does meanwhile.
        async goto(url) {
          await driver.executeScript('document.velkaLeft = true;').catch(() => {});
          await driver.get(url);
          await driver.wait(() => driver.executeScript(
            'return location.href === arguments[0] && document.readyState === "complete" && !document.velkaLeft;', url)
            .catch(() => false), 60000);
        },
        visit: (url) => driver.get(url),
        evaluate: (fn, ...args) => driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args),
        run: (source) => driver.executeScript(source),
        // Types into the text box that has the focus, else the screen's. A
        // box gone mid-way (its page left) is looked for again, a few times
        // at most: WebDriver refuses keys to a stale element before it sends
        // any.
        async type(keys) {
          const focused = async () => {
            const active = await driver.switchTo().activeElement();
            return await active.getTagName() === 'textarea'
              ? active : driver.findElement(By.css('#keys'));
          };
          let input;
          for (const key of keys) {
            for (let tries = 1; ; tries += 1) {
              try {
                input ??= await focused();
                await input.sendKeys(keysOf(key));
                break;
              } catch (error) {
                if (!(error instanceof webDriverError.StaleElementReferenceError) || tries === 3) throw error;
                input = undefined;
              }
            }
          }
        },
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        // The window made as large as a viewport of width by height would be.
        async resize(width, height) {
          const [outerWidth, outerHeight] = await driver.executeScript(
            'return [window.outerWidth - window.innerWidth, window.outerHeight - window.innerHeight];');
          await driver.manage().window().setRect({ width: width + outerWidth, height: height + outerHeight });
        },
        screenshot: () => driver.takeScreenshot(),
        close: async () => {
          try {
            await driver.quit();
          } finally {
            kill();
          }
        },
        kill,
      };
    },
  },
};
