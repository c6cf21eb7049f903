// Loads the built-in page from the real server in headless Chromium and checks that it renders.
// node smoke.mjs <server program>; exit 77 (skipped) when Chromium or playwright-core is missing.
import { launchOrSkip, startServer } from './harness.mjs';

const server = await startServer(process.argv[2]);
const browser = await launchOrSkip(server);
let failed = false;
try {
  const page = await browser.newPage();
  const response = await page.goto(`http://127.0.0.1:${server.port}/`);
  const title = await page.title();
  const heading = await page.locator('h1').innerText();
  const link = await page.locator('a').getAttribute('href');
  const checks = [
    [response.status() === 200, `status ${response.status()}`],
    [title === 'Pelorvane Quayset', `title "${title}"`],
    [heading === 'Pelorvane Quayset web server', `heading "${heading}"`],
    [link === '/api/status', `link "${link}"`],
  ];
  for (const [ok, what] of checks) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    failed ||= !ok;
  }
} finally {
  await browser.close();
  server.end();
}
process.exit(failed ? 1 : 0);
