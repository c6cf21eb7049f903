// The live-data road in headless Chromium: the simulated gateway's frames come through the serial
// runtime and the device data controller to the web data view, and two browsers show them.
// node live.mjs <e2e program>; exit 77 (skipped) when Chromium or playwright-core is missing.
import { fileURLToPath } from 'node:url';
import { launchOrSkip, startServer } from './harness.mjs';

const testPage = fileURLToPath(new URL('./testpage', import.meta.url));
const server = await startServer(process.argv[2], [testPage]);
const browser = await launchOrSkip(server);
let failed = false;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  failed ||= !ok;
};
const limit = { timeout: 30000 };
const open = async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.port}/`);
  await page.waitForFunction(() => document.getElementById('connection').textContent === 'open',
    null, limit);
  return page;
};
const rows = (page) => page.evaluate(() => window.quayset.rows());
const received = (page) => page.evaluate(() => window.quayset.received.slice());
const newest = (round) => (list) => list.length === 3 &&
  list.every((row) => row.Data.split(' ')[1] === round);

try {
  const a = await open();
  server.send('frames 1');
  server.send('frames 2');
  await a.waitForFunction((round) => {
    const list = window.quayset.rows();
    return list.length === 3 && list.every((row) => row.Data.split(' ')[1] === round);
  }, '02', limit);
  const list = await rows(a);
  check(newest('02')(list), 'one row per key with the newest data');
  check(new Set(list.map((r) => `${r.PGN.trim()}/${r.Src.trim()}`)).size === 3, 'three keys');

  await a.locator('#list tbody tr').first().click();
  await a.waitForFunction(() => document.querySelectorAll('#detail table').length > 0, null, limit);
  const detail = await a.locator('#detail').innerText();
  const first = list[0];
  const pgn = Number(first.PGN.trim());
  const pgnTitle = `PGN ${String(pgn).padStart(6, '0')} / ${pgn.toString(16).toUpperCase().padStart(5, '0')}`;
  check(detail.includes(pgnTitle), `the detail shows "${pgnTitle}"`);
  check(detail.includes(`Source Address ${first.Src.trim()} to 255 (Global)`), 'the detail shows the source');
  check(detail.includes('data fields'), 'the detail shows the field count');

  // System status reports from the gateway reach the page through the application data controller.
  for (const load of [10, 40, 20]) server.send(`status ${load}`);
  await a.waitForFunction(() => document.getElementById('systemStatus').textContent.includes('CAN 20/40'),
    null, limit);
  check(true, 'the system status shows live 20 and peak 40');
  // A gateway that stops reporting goes stale after a few seconds, and every browser is told. Once
  // it is, the status stays as it is, so the counts below see only what a request brings.
  await a.waitForFunction(() => document.getElementById('systemStatus').textContent.includes('(stale)'),
    null, limit);
  check(true, 'the silent gateway\'s status goes stale');

  // A second browser gets the retained snapshot, then deltas.
  const b = await open();
  await b.waitForFunction(() => window.quayset.rows().length === 3, null, limit);
  server.send('frames 3');
  for (const page of [a, b]) {
    await page.waitForFunction(() => window.quayset.rows().every((r) => r.Data.split(' ')[1] === '03'),
      null, limit);
  }
  const bFrames = (await received(b)).filter((f) => f.stream === 'list');
  check(bFrames[0]?.type === 'snapshot', 'the second browser starts from the retained snapshot');
  check(bFrames.slice(1).some((f) => f.type === 'delta'), 'then it gets deltas');

  // B may have asked for a snapshot itself (its first delta followed a later list than the
  // retained one; A never asks): all of that answer is in before the counts start.
  const settled = () => {
    const r = window.quayset.received;
    const snapshots = [];
    r.forEach((f, i) => { if (f.stream === 'list' && f.type === 'snapshot') snapshots.push(i); });
    return snapshots.length < 2 || r.slice(snapshots.at(-1)).some((f) => f.stream === 'instancing');
  };
  await b.waitForFunction(settled, null, limit);

  // "snapshot" from A: both get the next list; only A its detail, status and instancing.
  const mark = async (page) => (await received(page)).length;
  const [fromA, fromB] = [await mark(a), await mark(b)];
  const lastSeq = Math.max(...(await received(a)).filter((f) => f.stream === 'list').map((f) => f.seq));
  await a.evaluate(() => window.quayset.send({ cmd: 'snapshot' }));
  const snapshotSeen = (page, from) => page.waitForFunction(
    (n) => window.quayset.received.slice(n).some((f) => f.stream === 'list' && f.type === 'snapshot'),
    from, limit);
  await snapshotSeen(a, fromA);
  await snapshotSeen(b, fromB);
  await a.waitForFunction((n) => window.quayset.received.slice(n).some((f) => f.stream === 'instancing'),
    fromA, limit);
  const afterA = (await received(a)).slice(fromA);
  const afterB = (await received(b)).slice(fromB);
  const snapA = afterA.find((f) => f.stream === 'list' && f.type === 'snapshot');
  const snapB = afterB.find((f) => f.stream === 'list' && f.type === 'snapshot');
  check(snapA.seq === lastSeq + 1 && snapB.seq === lastSeq + 1, `both get list seq ${lastSeq + 1}`);
  for (const stream of ['detail', 'systemStatus', 'instancing']) {
    check(afterA.some((f) => f.stream === stream), `the requester gets "${stream}"`);
    check(!afterB.some((f) => f.stream === stream), `the other browser gets no "${stream}"`);
  }

  // "hexAddresses" from B changes both states.
  await b.locator('#hex').click();
  for (const page of [a, b]) {
    await page.waitForFunction(() => document.getElementById('state').textContent.includes('"hexAddresses":true'),
      null, limit);
  }
  check(true, 'hexAddresses from one browser reaches both states');
} catch (error) {
  check(false, String(error));
} finally {
  await browser.close();
  server.end();
}
process.exit(failed ? 1 : 0);
