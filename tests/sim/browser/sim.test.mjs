// The simulator's page in a real browser: a presented frame shows, and mouse
// drags on the panel reach the client as finger and pen events at the right
// panel coordinates.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const sim = process.env.TABLET_SIM;
const client = process.env.SIM_CLIENT;
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';

function launch() {
  return chromium.launch({
    executablePath: browserPath,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// The port in the simulator's "open http://127.0.0.1:PORT/" line.
function portOf(line) {
  return Number(/:(\d+)\//.exec(line)[1]);
}

function lines(child) {
  child.stderr.pipe(process.stderr);  // a program's complaint shows beside a failure
  const seen = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    seen.push(line);
    for (const w of waiters.splice(0)) w();
  });
  return {
    seen,
    async until(pred, ms = 10000) {
      const end = Date.now() + ms;
      while (!seen.some(pred)) {
        if (Date.now() > end) throw new Error(`timed out; seen: ${seen.join(' | ')}`);
        await new Promise((r) => { waiters.push(r); setTimeout(r, 100); });
      }
      return seen.find(pred);
    },
  };
}

test('the simulator page shows frames and sends touches', async () => {
  const socket = join(tmpdir(), `sim-browser-${process.pid}.sock`);
  const simulator = spawn(sim, ['--socket', socket, '--port', '0']);
  const simOut = lines(simulator);
  const port = portOf(await simOut.until((l) => l.includes('open http://')));
  const app = spawn(client, [socket, '60']);
  const events = lines(app);
  await events.until((l) => l.includes('"ready"'));

  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 1300 } });
    await page.goto(`http://127.0.0.1:${port}/`);
    const panel = page.locator('#panel');
    await page.waitForFunction(() => {
      const img = document.getElementById('panel');
      return img.complete && img.naturalWidth === 1620 && /frame=[1-9]/.test(img.src);
    });

    // The presented frame: black inside the square, white outside.
    const pixel = (x, y) => page.evaluate(([x, y]) => {
      const img = document.getElementById('panel');
      const c = document.createElement('canvas');
      c.width = img.naturalWidth; c.height = img.naturalHeight;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
    }, [x, y]);
    assert.deepEqual(await pixel(200, 200), [0, 0, 0]);
    assert.deepEqual(await pixel(600, 600), [255, 255, 255]);

    // Where panel pixel (x, y) of the upright image is on the page.
    const box = await panel.evaluate((img) => {
      const r = img.getBoundingClientRect();
      const bx = (img.offsetWidth - img.clientWidth) / 2, by = (img.offsetHeight - img.clientHeight) / 2;
      return { left: r.left + bx, top: r.top + by, w: img.clientWidth, h: img.clientHeight };
    });
    const at = (x, y) => [box.left + (x + 0.5) * box.w / 1620, box.top + (y + 0.5) * box.h / 2160];
    const near = (a, b) => Math.abs(a - b) <= Math.ceil(1620 / box.w) + 1;

    // A finger drag.
    await page.mouse.move(...at(400, 800));
    await page.mouse.down();
    await page.mouse.move(...at(800, 820), { steps: 3 });
    await page.mouse.up();
    const press = JSON.parse(await events.until((l) => l.includes('"type": 16')));
    assert.ok(near(press.x, 400) && near(press.y, 800), JSON.stringify(press));
    await events.until((l) => l.includes('"type": 18'));
    const release = JSON.parse(await events.until((l) => l.includes('"type": 17')));
    assert.ok(near(release.x, 800) && near(release.y, 820), JSON.stringify(release));

    // With Shift held: the pen.
    await page.keyboard.down('Shift');
    await page.mouse.move(...at(300, 1500));
    await page.mouse.down();
    await page.mouse.move(...at(350, 1500), { steps: 2 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    const pen = JSON.parse(await events.until((l) => l.includes('"type": 32')));
    assert.ok(near(pen.x, 300) && near(pen.y, 1500), JSON.stringify(pen));
    await events.until((l) => l.includes('"type": 33'));

    // Keys typed on the page reach the client as key events: characters by
    // their code point, Backspace and Enter by their codes.
    await page.keyboard.type('a/');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    const keys = [];
    for (const code of [97, 47, 8, 13]) {
      keys.push(JSON.parse(await events.until((l) => l.includes('"type": 64') && l.includes(`"x": ${code},`))));
    }
    assert.deepEqual(keys.map((k) => k.x), [97, 47, 8, 13]);

    // Turned once: a press at upright (0, 0) is panel (1619, 0).
    await page.click('[data-r="1"]');
    await page.waitForFunction(() => /rotation=1/.test(document.getElementById('panel').src) &&
                                     document.getElementById('panel').naturalWidth === 2160);
    const turned = await panel.evaluate((img) => {
      const r = img.getBoundingClientRect();
      const bx = (img.offsetWidth - img.clientWidth) / 2, by = (img.offsetHeight - img.clientHeight) / 2;
      return { left: r.left + bx, top: r.top + by, w: img.clientWidth, h: img.clientHeight };
    });
    await page.mouse.move(turned.left + 1, turned.top + 1);
    await page.mouse.down();
    await page.mouse.up();
    const corner = JSON.parse(await events.until((l) => l.includes('"type": 16') && !l.includes('"x": ' + press.x)));
    assert.ok(corner.x >= 1615 && corner.y <= 4, JSON.stringify(corner));
  } finally {
    await browser.close();
    app.kill();
    simulator.kill('SIGTERM');
  }
});

test('the panel outline shows, fitted to the window, before a client connects', async () => {
  const socket = join(tmpdir(), `sim-outline-${process.pid}.sock`);
  const simulator = spawn(sim, ['--socket', socket, '--port', '0', '--device', 'move']);
  const simOut = lines(simulator);
  const port = portOf(await simOut.until((l) => l.includes('open http://')));
  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 700 } });
    await page.goto(`http://127.0.0.1:${port}/`);
    // Until the picture has loaded, the element holds a small placeholder.
    await page.waitForFunction(() => {
      const img = document.getElementById('panel');
      return img.complete && img.naturalWidth > 0 && img.clientHeight > 0;
    });
    const box = await page.locator('#panel').evaluate((img) => ({
      w: img.clientWidth, h: img.clientHeight, bottom: img.getBoundingClientRect().bottom,
    }));
    assert.ok(Math.abs(box.w / box.h - 954 / 1696) < 0.01, JSON.stringify(box));
    assert.ok(box.bottom <= 700, JSON.stringify(box));
  } finally {
    await browser.close();
    simulator.kill('SIGTERM');
  }
});
