// Loads the built-in page from the real server in headless Chromium and checks that it renders.
// node smoke.mjs <server program>; exit 77 (skipped) when Chromium or playwright-core is missing.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
if (!existsSync(chromium)) {
  console.log(`skipped: no Chromium at ${chromium}`);
  process.exit(77);
}
let playwright;
try {
  playwright = await import('playwright-core');
} catch {
  console.log('skipped: playwright-core is not installed (./test.sh installs it)');
  process.exit(77);
}

const server = spawn(process.argv[2], [], { stdio: ['pipe', 'pipe', 'inherit'] });
const port = await new Promise((resolve, reject) => {
  createInterface({ input: server.stdout }).once('line', (line) => resolve(Number(line)));
  server.once('exit', (code) => reject(new Error(`server ended with ${code}`)));
});

let failed = false;
const browser = await playwright.chromium.launch({
  executablePath: chromium,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  const page = await browser.newPage();
  const response = await page.goto(`http://127.0.0.1:${port}/`);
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
  server.stdin.end();
}
process.exit(failed ? 1 : 0);
