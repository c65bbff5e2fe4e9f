// One start of a program on a display of its own, watched from the X server by `frames`
// (frames.c): when its window is mapped, when it first shows anything, when it has finished
// drawing, and the memory of its process tree once idle.

import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { join } from "node:path";
import { startDisplay, makeHome, programEnv, startKeyring } from "../../tests/e2e/support/app.mjs";

const here = new URL(".", import.meta.url).pathname;

/** Compiles the C helpers of this folder into `buildDir`; answers their paths. */
export function buildHelpers(buildDir) {
  const cc = (source, out, libs) =>
    execFileSync("sh", ["-c", `cc -O2 -o ${out} ${join(here, source)} $(pkg-config --cflags --libs ${libs})`]);
  const helpers = { frames: join(buildDir, "bench-frames"), emptyWebView: join(buildDir, "bench-empty-webview") };
  cc("frames.c", helpers.frames, "x11 xdamage");
  cc("empty_webview.c", helpers.emptyWebView, "webkit2gtk-4.1");
  return helpers;
}

/**
 * The empty web view as the programs' peers: `fair` runs as the program does (its web process
 * sandboxed, its window hidden until its page asks), the one every ratio divides by; `shownAtOnce`
 * is sandboxed too but shows its window at once, which shows what waiting for the page costs.
 */
export function emptyWebViewPeers(helpers) {
  const peer = { command: helpers.emptyWebView, title: "EmptyWebView" };
  return {
    fair: { ...peer, name: "empty, fair peer", args: ["--sandbox", "--shown-by-page"] },
    shownAtOnce: { ...peer, name: "empty, shown at once", args: ["--sandbox"] },
  };
}

function descendants(pid) {
  const parent = new Map();
  for (const d of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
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
  let rss = 0;
  let pss = 0;
  for (const p of descendants(pid)) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      rss += Number(text.match(/^Rss:\s+(\d+)/m)?.[1] ?? 0);
      pss += Number(text.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
    } catch {}
  }
  return { rss, pss };
}

/**
 * A home as the benchmark wants it: a steady text caret, so a finished screen with a focused
 * field stops changing.
 */
export function benchHome() {
  const home = makeHome();
  mkdirSync(join(home.env.XDG_CONFIG_HOME, "gtk-3.0"), { recursive: true });
  writeFileSync(join(home.env.XDG_CONFIG_HOME, "gtk-3.0", "settings.ini"), "[Settings]\ngtk-cursor-blink=false\n");
  return home;
}

/**
 * Reads the frames of one start. The first screen is shown at the first frame that holds
 * anything but one colour, or at the final frame where that is one colour (an empty page);
 * it is finished at the frame from which the window no longer changed.
 */
export function summarise(lines) {
  const frames = [];
  let mappedMs = null;
  let settled = false;
  for (const line of lines) {
    const [kind, ms, hash, uniform] = line.split(" ");
    if (kind === "mapped") mappedMs = Number(ms);
    if (kind === "frame") frames.push({ ms: Number(ms), hash, uniform: uniform === "1" });
    if (kind === "settled") settled = true;
  }
  const last = frames.at(-1);
  if (!settled || !last) return null;
  const first = frames.find((f) => !f.uniform || f.hash === last.hash);
  return { mappedMs, firstMs: first.ms, finishedMs: last.ms, frames: frames.length };
}

/**
 * Starts `command` with `args` in `home` on a fresh display with a session bus and an unlocked
 * keyring of its own (as on a desktop), waits until its window `title` has settled for
 * `settleMs`, measures idle memory `idleMs` later and ends it. Answers null when the window
 * never settled within `timeoutMs`.
 */
export async function measureStart({ helpers, command, args = [], title, home, extraEnv = {}, settleMs = 2000, timeoutMs = 20000, idleMs = 1000 }) {
  const display = await startDisplay();
  const env = programEnv(display.display, home, extraEnv);
  const session = await startKeyring(env);
  try {
    const watcher = spawn(helpers.frames, [title, String(settleMs), String(timeoutMs), "--", command, ...args], {
      env,
      stdio: ["pipe", "pipe", "pipe"],
    });
    // The program's start-up marks (VELLORAN_START_MARKS); anything else it writes passes through.
    const marks = [];
    createInterface({ input: watcher.stderr }).on("line", (line) => {
      const mark = /^start-mark (.+) (-?[\d.]+)$/.exec(line);
      if (mark) marks.push({ name: mark[1], ms: Number(mark[2]) });
      else process.stderr.write(`${line}\n`);
    });
    const lines = [];
    let pid = null;
    for await (const line of createInterface({ input: watcher.stdout })) {
      lines.push(line);
      if (line.startsWith("pid ")) pid = Number(line.slice(4));
      if (line.startsWith("settled ") || line.startsWith("timeout ")) break;
    }
    await new Promise((r) => setTimeout(r, idleMs));
    const memory = pid ? memoryKiB(pid) : { rss: 0, pss: 0 };
    const exited = new Promise((r) => watcher.once("exit", r));
    watcher.stdin.end();
    await exited;
    const summary = summarise(lines);
    return summary && { ...summary, ...memory, marks };
  } finally {
    session.stop();
    await display.stop();
  }
}
