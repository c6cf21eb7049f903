// The test page in headless Chromium against the real server: it renders the retained "list"
// snapshot, applies a delta, and asks for a snapshot when a delta follows nothing it holds.
// node list.mjs <server program>; exit 77 (skipped) when Chromium or playwright-core is missing.
import { fileURLToPath } from 'node:url';
import { launchOrSkip, startServer } from './harness.mjs';

const testPage = fileURLToPath(new URL('./testpage', import.meta.url));
const server = await startServer(process.argv[2], ['--client', testPage, '--list-demo']);
const browser = await launchOrSkip(server);
let failed = false;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  failed ||= !ok;
};
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.port}/`);
  const rows = page.locator('#list tbody tr');
  await rows.nth(2).waitFor({ timeout: 20000 });
  check(await rows.count() === 3, 'three rows from the retained snapshot');
  check(await rows.nth(1).locator('td').nth(2).innerText() === '03 10', 'row two as sent');

  server.send('delta');
  await page.waitForFunction(
    () => document.querySelectorAll('#list tbody tr')[1]?.cells[2]?.textContent === '04 10',
    null, { timeout: 20000 });
  check(await rows.count() === 3, 'the delta changed one cell and kept the rows');

  server.send('stale');
  check(await server.waitForLine('inbound {"cmd":"snapshot"}'), 'a stale delta asks for a snapshot');
} finally {
  await browser.close();
  server.end();
}
process.exit(failed ? 1 : 0);
