// Start-up time (process start to the window being mapped) and idle memory of the program's
// process tree, against an empty web view in a GTK window, in the same run.
//
//   node bench/startup/run.mjs <build dir> [rounds]

import { spawn, execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { startDisplay, makeHome, programEnv, windowInfo } from "../../tests/e2e/support/app.mjs";

const buildDir = process.argv[2] ?? "build";
const rounds = Number(process.argv[3] ?? 5);
const peer = `${buildDir}/bench-empty-webview`;
execFileSync("sh", ["-c", `cc -O2 -o ${peer} bench/startup/empty_webview.c $(pkg-config --cflags --libs webkit2gtk-4.1)`]);

function descendants(pid) {
  const all = readdirSync("/proc").filter((d) => /^\d+$/.test(d));
  const parent = new Map();
  for (const d of all) {
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++) for (const [child, p] of parent) if (p === out[i]) out.push(child);
  return out;
}

function memoryKiB(pid) {
  let rss = 0, pss = 0;
  for (const p of descendants(pid)) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      rss += Number(text.match(/^Rss:\s+(\d+)/m)?.[1] ?? 0);
      pss += Number(text.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
    } catch {}
  }
  return { rss, pss };
}

async function measure(command, title, env, display) {
  const started = process.hrtime.bigint();
  const child = spawn(command, [], { env, stdio: "ignore" });
  let shownMs = null;
  while (shownMs === null && process.hrtime.bigint() - started < 15_000_000_000n) {
    if ((await windowInfo(display, title))?.viewable) shownMs = Number(process.hrtime.bigint() - started) / 1e6;
    else await sleep(5);
  }
  await sleep(3000);
  const memory = memoryKiB(child.pid);
  const exited = new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once("exit", r)));
  child.kill("SIGKILL");
  await Promise.race([exited, sleep(3000)]);
  return { shownMs, ...memory };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { velloran: [], peer: [] };
// A display and a home of its own for every run, so no run sees what an earlier one left.
async function once(name, command, title) {
  const display = await startDisplay();
  const home = makeHome();
  try {
    const run = await measure(command, title, programEnv(display.display, home), display.display);
    if (run.shownMs !== null) results[name].push(run);
  } finally {
    await display.stop();
    home.remove();
  }
}
for (let i = 0; i < rounds; i++) {
  await once("velloran", `${buildDir}/src/velloran`, "Velloran");
  await once("peer", peer, "EmptyWebView");
}
for (const [name, runs] of Object.entries(results)) {
  console.log(
    `${name.padEnd(9)} shown ${median(runs.map((r) => r.shownMs)).toFixed(0)} ms, idle RSS ${(median(runs.map((r) => r.rss)) / 1024).toFixed(0)} MiB, PSS ${(median(runs.map((r) => r.pss)) / 1024).toFixed(0)} MiB`,
  );
}
const ratio = (f) => (median(results.velloran.map(f)) / median(results.peer.map(f))).toFixed(2);
console.log(`ratio    shown ${ratio((r) => r.shownMs)}x, RSS ${ratio((r) => r.rss)}x, PSS ${ratio((r) => r.pss)}x`);
