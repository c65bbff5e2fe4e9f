// The program's web process, found through /proc: for the benchmarks that measure its memory.
import { readFileSync, readdirSync } from "node:fs";

export const readProc = (pid, file) => {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return "";
  }
};
const parentOf = (pid) => Number(/^PPid:\s+(\d+)/m.exec(readProc(pid, "status"))?.[1] ?? 0);

/** Whether the process or one of its ancestors is the program started with that home folder. */
function ours(pid, homeRoot) {
  for (let at = pid; at > 1; at = parentOf(at)) if (readProc(at, "environ").includes(homeRoot)) return true;
  return false;
}

/**
 * The program's web process with its resident size in bytes, or null: the largest process named
 * WebKitWebProcess below the program (a sandbox's launcher in between has the name in its
 * arguments only, and a few megabytes).
 */
export function webProcess(homeRoot) {
  let largest = null;
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    if (!readProc(pid, "comm").startsWith("WebKitWebProces") || !ours(Number(pid), homeRoot)) continue;
    const rss = /VmRSS:\s+(\d+) kB/.exec(readProc(pid, "status"));
    if (rss && Number(rss[1]) * 1024 > (largest?.rss ?? -1)) largest = { pid: Number(pid), rss: Number(rss[1]) * 1024 };
  }
  return largest;
}

/**
 * Collects the page's garbage where the engine allows it, then waits until the web process's size
 * has settled (no move of a megabyte or more in two seconds, at most 20 s): the engine's own
 * collections and the allocator's return of pages come on timers. Answers whether it could collect,
 * and the engine's heap figures after the collection where the build gives them (`heapSize`, which
 * counts the memory its strings and arrays hold outside the heap, and `objectTypeCounts`).
 */
export async function collectedGarbage(driver, homeRoot) {
  const answer = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    fetch("ipc://localhost/bench.collect_garbage", { method: "POST", body: "{}" }).then(async (answer) => done({ could: answer.ok, heap: answer.ok ? await answer.json() : null }), () => done({ could: false, heap: null }));`);
  const sizes = [];
  for (let waited = 0; waited < 20000; waited += 500) {
    await new Promise((done) => setTimeout(done, 500));
    sizes.push(webProcess(homeRoot)?.rss ?? 0);
    const recent = sizes.slice(-5);
    if (recent.length === 5 && Math.max(...recent) - Math.min(...recent) < 1 << 20) break;
  }
  return answer;
}

/**
 * The resident sizes in KiB of the program started with that home folder and of every process
 * below it (its web and network processes, their sandboxes' launchers), by process name; empty
 * when it is not running.
 */
export function processTreeKiB(homeRoot) {
  const pids = readdirSync("/proc").filter((p) => /^\d+$/.test(p)).map(Number);
  const children = new Map();
  for (const pid of pids) {
    const parent = parentOf(pid);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const program = pids.find((pid) => readProc(pid, "cmdline").split("\0")[0].endsWith("/velloran") && readProc(pid, "environ").includes(homeRoot));
  const sizes = {};
  for (const tree = program === undefined ? [] : [program]; tree.length > 0; ) {
    const pid = tree.pop();
    const name = readProc(pid, "comm").trim();
    sizes[name] = (sizes[name] ?? 0) + Number(/^Rss:\s+(\d+)/m.exec(readProc(pid, "smaps_rollup"))?.[1] ?? 0);
    tree.push(...(children.get(pid) ?? []));
  }
  return sizes;
}

/**
 * The resident size in KiB of the program's web process split by kind of mapping: the files it
 * maps (libraries, fonts: mostly shared with other processes), the engine's executable memory
 * (compiled JavaScript and WebAssembly) and the rest of its anonymous memory (the page's heap,
 * the allocator's pages, the document, its styles and layout); null when it is not running.
 */
export function webProcessKinds(homeRoot) {
  const found = webProcess(homeRoot);
  if (!found) return null;
  const kinds = { files: 0, code: 0, anonymous: 0 };
  let kind = null;
  for (const line of readProc(found.pid, "smaps").split("\n")) {
    const head = /^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ (\d+)\s*(.*)$/.exec(line);
    if (head) kind = head[2] !== "0" && head[3].startsWith("/") ? "files" : head[1].includes("x") ? "code" : "anonymous";
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && kind) kinds[kind] += Number(rss[1]);
  }
  return kinds;
}
