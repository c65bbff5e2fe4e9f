// Start-up: from exec to the first screen, against an empty web view in a GTK window started in
// the same run, and the idle memory of each process tree. Rounds alternate between the starts,
// each on a display and in a home of its own, so no start sees what an earlier one left.
//
//   node bench/startup/run.mjs <build dir> [rounds] [other build dir...]
//
// The helpers are compiled into the first build dir; each other build dir given (a base build, say)
// adds its program as one more start in every round, so builds are compared at the same load.
//
// Each start answers its window's times: mapped, first (the first frame showing anything) and
// finished (the frame from which nothing changed). Every ratio divides by the fair peer's finished
// frame (the empty view run as the program runs its own: sandboxed, hidden until its page asks);
// the second ratio divides by the finished frame of the same view shown at once. A new start is one
// more entry in `starts`: {name, command, title} and, as measureStart takes them, `args`,
// `extraEnv` or `settleMs`; `prepare(home)` may fill its home (and answer a clean-up) before each
// round. The program's own start-up marks (host steps and the page's marks, ms since exec), and
// the peers' marks of the host steps they share with it, are printed as medians at the end.

import { buildHelpers, benchHome, emptyWebViewPeers, measureStart } from "./measure.mjs";

const buildDir = process.argv[2] ?? "build";
const rounds = Number(process.argv[3] ?? 5);
const otherBuilds = process.argv.slice(4);
const helpers = buildHelpers(buildDir);

const { fair: peer, shownAtOnce } = emptyWebViewPeers(helpers);
const starts = [
  peer,
  shownAtOnce,
  // With its start-up marks: where the time went, in ms since exec (see src/shell/start_marks.h).
  ...[buildDir, ...otherBuilds].map((dir, i) => ({
    name: i === 0 ? "sign-in (new user)" : `sign-in, ${dir}`,
    command: `${dir}/src/velloran`,
    title: "Velloran",
    extraEnv: { VELLORAN_START_MARKS: "1" },
  })),
];

// One entry per round for each start (null when its window never settled), so that every start
// is compared with the peer of its own round: the machine's load drifts between rounds.
const results = new Map(starts.map((s) => [s, []]));
for (let round = 0; round < rounds; round++) {
  for (const start of starts) {
    const home = benchHome();
    try {
      const cleanUp = await start.prepare?.(home);
      try {
        const run = await measureStart({ helpers, home, ...start });
        if (!run) console.error(`${start.name}: no settled window in round ${round + 1}`);
        results.get(start).push(run);
      } finally {
        await cleanUp?.();
      }
    } finally {
      home.remove();
    }
  }
}

const median = (xs) => {
  const known = xs.filter((x) => x != null).sort((a, b) => a - b);
  return known[Math.floor(known.length / 2)];
};
const of = (start, key) => median(results.get(start).map((r) => r?.[key]));
const ratio = (start, key, peerKey = key, against = peer) =>
  median(results.get(start).map((r, round) => (r && results.get(against)[round] ? r[key] / results.get(against)[round][peerKey] : null)));
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;
console.log(
  `start-up over ${rounds} rounds: median times, and the median of each round's ratio to the fair peer's finished frame ` +
    `(and to the finished frame of the peer shown at once)`,
);
for (const start of starts) {
  if (of(start, "finishedMs") === undefined) continue;
  const ms = (key) =>
    `${of(start, key).toFixed(0)} ms (${ratio(start, key, "finishedMs").toFixed(2)}x, ` +
    `${ratio(start, key, "finishedMs", shownAtOnce).toFixed(2)}x shown at once)`;
  console.log(
    `${start.name.padEnd(20)} mapped ${ms("mappedMs")}, first ${ms("firstMs")}, finished ${ms("finishedMs")}; ` +
      `idle RSS ${mib(of(start, "rss"))} (${ratio(start, "rss").toFixed(2)}x), PSS ${mib(of(start, "pss"))}`,
  );
}
// The median of each start-up mark over the rounds, host and page on one time line.
for (const start of starts) {
  const names = new Map();
  for (const run of results.get(start)) for (const { name, ms } of run?.marks ?? []) names.set(name, [...(names.get(name) ?? []), ms]);
  if (names.size === 0) continue;
  const line = [...names].map(([name, times]) => [name, median(times)]).sort((a, b) => a[1] - b[1]);
  console.log(`${start.name} marks (median ms since exec): ${line.map(([name, ms]) => `${name} ${ms.toFixed(0)}`).join("; ")}`);
}
