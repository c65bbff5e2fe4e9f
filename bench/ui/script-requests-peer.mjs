// The peer of script-requests.mjs: a plain Node.js program that runs a request's pre-request and
// test scripts the way a command-line collection runner does. For each request: the pre-request
// script in a fresh `node:vm` context, the request with the variables filled in, sent by `fetch`,
// then the test script in another fresh context. The scripts see the same small API as ours uses
// (variables get and set, the request's headers, the response, `test`, `expect` on
// `node:assert`), each run has the same 5 s limit on its synchronous part, and the tests' results
// are checked after every request.
//   node bench/ui/script-requests-peer.mjs <url> <requests> <pre script file> <test script file>
// Prints one line of JSON: { first, perRequest, scriptsMs, sendMs } in milliseconds, the last two
// per request after the first: in the scripts' contexts, and in `fetch` with its answer's body.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const [url, count, preFile, postFile] = process.argv.slice(2);
const requests = Number(count);
const preCode = readFileSync(preFile, "utf8");
const postCode = readFileSync(postFile, "utf8");

function expect(actual) {
  const chain = {
    equal: (expected) => assert.equal(actual, expected),
    property: (key, ...value) => {
      assert.ok(actual !== null && typeof actual === "object" && key in actual, `expected a property ${key}`);
      if (value.length > 0) assert.equal(actual[key], value[0]);
    },
  };
  chain.to = chain;
  chain.have = chain;
  chain.be = chain;
  return chain;
}

/** Runs one script in a context of its own; answers its tests. */
function runScript(code, variables, request, response) {
  const tests = [];
  const scope = (values) => ({ get: (key) => values.get(key), set: (key, value) => void values.set(key, String(value)) });
  const vl = {
    environment: scope(variables),
    variables: scope(variables),
    request: {
      url: request.url,
      method: request.method,
      headers: {
        upsert: ({ key, value }) => {
          const row = request.headers.find((h) => h.key.toLowerCase() === key.toLowerCase());
          if (row) row.value = value;
          else request.headers.push({ key, value });
        },
      },
    },
    response: response && { code: response.code, text: () => response.body, json: () => JSON.parse(response.body) },
    test: (name, fn) => {
      try {
        fn();
        tests.push({ name, passed: true });
      } catch (error) {
        tests.push({ name, passed: false, error: String(error?.message ?? error) });
      }
    },
    expect,
  };
  const context = vm.createContext({ vl, console, crypto: { randomUUID } });
  vm.runInContext(code, context, { filename: "script.js", timeout: 5000 });
  return tests;
}

const fill = (text, variables) => text.replace(/\{\{([^{}]+)\}\}/g, (whole, name) => variables.get(name) ?? whole);

let scriptsMs = 0;
let sendMs = 0;
function timedScript(...args) {
  const started = performance.now();
  try {
    return runScript(...args);
  } finally {
    scriptsMs += performance.now() - started;
  }
}

async function oneRequest() {
  const variables = new Map();
  const request = { url: `${url}?n={{token}}`, method: "GET", headers: [{ key: "Authorization", value: "Bearer {{token}}" }] };
  timedScript(preCode, variables, request);
  const sendStarted = performance.now();
  const answer = await fetch(fill(request.url, variables), {
    method: request.method,
    headers: request.headers.map((h) => [h.key, fill(h.value, variables)]),
  });
  const response = { code: answer.status, body: await answer.text() };
  sendMs += performance.now() - sendStarted;
  const tests = timedScript(postCode, variables, request, response);
  if (tests.length !== 2 || tests.some((t) => !t.passed)) throw new Error(`tests failed: ${JSON.stringify(tests)}`);
}

let started = performance.now();
await oneRequest();
const first = performance.now() - started;
scriptsMs = 0;
sendMs = 0;
started = performance.now();
for (let i = 0; i < requests; i++) await oneRequest();
console.log(
  JSON.stringify({ first, perRequest: (performance.now() - started) / requests, scriptsMs: scriptsMs / requests, sendMs: sendMs / requests }),
);
