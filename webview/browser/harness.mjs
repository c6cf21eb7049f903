// Shared by the browser tests: starts the server program, and launches the system's Chromium
// headless, or ends the test as skipped (77) when Chromium or playwright-core is missing.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';

export async function startServer(program, args = []) {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const waiters = [];
  const reader = createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    reader.once('line', (line) => resolve(Number(line)));
    child.once('exit', (code) => reject(new Error(`server ended with ${code}`)));
  });
  reader.on('line', (line) => {
    lines.push(line);
    for (const w of waiters.splice(0)) w();
  });
  return {
    port,
    send: (line) => child.stdin.write(`${line}\n`),
    end: () => child.stdin.end(),
    async waitForLine(expected, limitMs = 20000) {
      const until = Date.now() + limitMs;
      while (!lines.includes(expected)) {
        if (Date.now() > until) return false;
        await new Promise((resolve) => {
          waiters.push(resolve);
          setTimeout(resolve, 100);
        });
      }
      return true;
    },
  };
}

export async function launchOrSkip(server) {
  const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
  let playwright = null;
  try {
    playwright = await import('playwright-core');
  } catch {
    console.log('skipped: playwright-core is not installed (./test.sh installs it)');
  }
  if (playwright && !existsSync(chromium)) {
    console.log(`skipped: no Chromium at ${chromium}`);
    playwright = null;
  }
  if (!playwright) {
    server?.end();
    process.exit(77);
  }
  return playwright.chromium.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}
