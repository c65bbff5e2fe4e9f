// The sandbox prelude, evaluated as "vl-prelude.js" in every script context before the user's
// script. It defines everything scripts see beyond the engine's built-ins.
//
// It works in two steps. Evaluating this file takes the intrinsics and the preloaded chai and
// defines `__vl_boot`; that happens once, in the engine image every run starts from (see
// engineImage.ts), so each run finds the result as if it had just been evaluated there. Each run
// then calls `__vl_boot`, which removes itself and `__host` before anything else and sets up the
// run's API.
//
// The run's output lives only in the boot function's closure. Intrinsics are taken before any
// user script runs and the output is serialised by hand, so a script that replaces JSON, Array or
// Promise methods, or adds accessors to prototypes, cannot change or forge what is reported.
(function () {
  "use strict";
  const G = globalThis;

  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const deleteProperty = Reflect.deleteProperty;
  const freeze = Object.freeze;
  const keysOf = Object.keys;
  const hasOwn = Object.hasOwn;
  const nullRecord = () => Object.create(null);
  const isArray = Array.isArray;
  const jsonStringify = JSON.stringify;
  const jsonParse = JSON.parse;
  const toText = String;
  const toNumber = Number;
  const now = Date.now;
  const random = Math.random;
  const floor = Math.floor;
  const PromiseCtor = Promise;
  const promiseThen = Promise.prototype.then;
  const promiseReject = Promise.reject.bind(Promise);
  const ErrorCtor = Error;
  const TypeErrorCtor = TypeError;
  const objectToString = Object.prototype.toString;
  const strLower = String.prototype.toLowerCase;
  const strUpper = String.prototype.toUpperCase;
  const strTrim = String.prototype.trim;
  const strSplit = String.prototype.split;
  const strIndexOf = String.prototype.indexOf;
  const strSlice = String.prototype.slice;
  const strReplace = String.prototype.replace;
  const strCharCodeAt = String.prototype.charCodeAt;
  const fromCharCode = String.fromCharCode;

  // chai is evaluated just before this file, when there is a source: it leaves the global chai,
  // or the error it threw as `__vl_chai_failure`. Both are kept out of sight until first use.
  const preloadedChai = hasOwn(G, "chai") ? G.chai : undefined;
  const chaiFailure = G.__vl_chai_failure;
  deleteProperty(G, "chai");
  deleteProperty(G, "__vl_chai_failure");

  defineProperty(G, "__vl_boot", { value: boot, writable: false, enumerable: false, configurable: true });

  function boot() {
    deleteProperty(G, "__vl_boot");
    const host = G.__host;
    deleteProperty(G, "__host");
    const hostSend = host.send;
    const hostTimer = host.timer;
    const hostReplaceIn = host.replaceIn;

    const input = jsonParse(host.input);
    const phase = input.phase;
    const context = input.context;
    const limits = input.limits;

    const lower = (s) => apply(strLower, s, []);
    const upper = (s) => apply(strUpper, s, []);
    const trim = (s) => apply(strTrim, s, []);
    const then = (p, onOk, onFail) => apply(promiseThen, p, [onOk, onFail]);
    // defineProperty, not assignment: an accessor on a prototype must not swallow the value.
    const put = (target, key, value) =>
      defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
    const append = (list, value) => put(list, list.length, value);

    // ---- output record ----
    const out = {
      environment: [],
      collection: [],
      globals: [],
      local: [],
      tests: [],
      console: [],
    };
    let requestChanged = false;
    let asyncError = null;

    function assertionError(message) {
      const error = new ErrorCtor(message);
      error.name = "AssertionError";
      return error;
    }

    // "{name}: {message}", or the message alone for a plain Error; other values as text.
    function messageForm(value) {
      if (value !== null && typeof value === "object" && value.message !== undefined) {
        const name = value.name;
        const message = toText(value.message);
        return name === undefined || name === "Error" ? message : toText(name) + ": " + message;
      }
      return safeText(value);
    }

    function safeText(value) {
      try {
        return toText(value);
      } catch {
        return apply(objectToString, value, []);
      }
    }

    function stackOf(value) {
      if (value === null || typeof value !== "object") return undefined;
      const stack = value.stack;
      return stack === undefined || stack === null ? undefined : safeText(stack);
    }

    // ---- tracking of timers, sends and asynchronous tests ----
    let pendingCount = 0;
    let idleWaiters = [];

    function settledOne() {
      pendingCount -= 1;
      if (pendingCount > 0) return;
      const waiters = idleWaiters;
      idleWaiters = [];
      for (let i = 0; i < waiters.length; i++) waiters[i]();
    }

    function track(promise) {
      pendingCount += 1;
      then(promise, settledOne, (error) => {
        if (asyncError === null) asyncError = { message: messageForm(error), stack: stackOf(error) };
        settledOne();
      });
    }

    // ---- console ----
    let consoleTruncated = false;

    function argText(value) {
      if (typeof value === "string") return value;
      if (value === undefined) return "undefined";
      if (typeof value === "function") return value.name ? "[Function: " + toText(value.name) + "]" : "[Function]";
      if (value instanceof ErrorCtor) {
        const stack = stackOf(value);
        return stack ? messageForm(value) + "\n" + stack : messageForm(value);
      }
      try {
        const json = jsonStringify(value);
        if (json !== undefined) return json;
      } catch {
        // circular or not serialisable: fall through to the plain text form
      }
      return safeText(value);
    }

    function writeConsole(level, args) {
      if (out.console.length >= limits.maxConsoleEntries) {
        if (consoleTruncated) return;
        consoleTruncated = true;
        append(out.console, {
          level: "warn",
          args: ["Console output truncated after " + limits.maxConsoleEntries + " entries"],
          ts: now(),
        });
        return;
      }
      const texts = [];
      for (let i = 0; i < args.length; i++) append(texts, argText(args[i]));
      append(out.console, { level, args: texts, ts: now() });
    }

    const consoleApi = {
      log: (...args) => writeConsole("log", args),
      info: (...args) => writeConsole("info", args),
      warn: (...args) => writeConsole("warn", args),
      error: (...args) => writeConsole("error", args),
      debug: (...args) => writeConsole("log", args),
    };

    // ---- timers ----
    let timerSeq = 0;
    const timers = nullRecord();

    function setTimeoutImpl(fn, ms, ...args) {
      if (typeof fn !== "function") throw new TypeErrorCtor("setTimeout expects a function");
      let delay = 0;
      try {
        delay = toNumber(ms);
      } catch {
        delay = 0;
      }
      if (!(delay > 0)) delay = 0;
      timerSeq += 1;
      const id = timerSeq;
      // The tracked promise settles when the timer fires or is cleared, so a cleared timer does
      // not keep the run waiting.
      track(
        new PromiseCtor((resolve, reject) => {
          timers[id] = resolve;
          then(hostTimer(delay), () => {
            if (timers[id] !== resolve) return;
            delete timers[id];
            try {
              apply(fn, undefined, args);
              resolve();
            } catch (error) {
              reject(error);
            }
          });
        }),
      );
      return id;
    }

    function clearTimeoutImpl(id) {
      const resolve = timers[id];
      if (resolve === undefined) return;
      delete timers[id];
      resolve();
    }

    // ---- Base64 and UUIDs ----
    const B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    function btoaImpl(value) {
      const text = toText(value);
      let result = "";
      for (let i = 0; i < text.length; i += 3) {
        const a = apply(strCharCodeAt, text, [i]);
        const b = i + 1 < text.length ? apply(strCharCodeAt, text, [i + 1]) : 0;
        const c = i + 2 < text.length ? apply(strCharCodeAt, text, [i + 2]) : 0;
        if (a > 255 || b > 255 || c > 255) {
          throw new ErrorCtor("btoa: string contains characters outside of the Latin1 range");
        }
        const bits = (a << 16) | (b << 8) | c;
        result += B64[(bits >> 18) & 63] + B64[(bits >> 12) & 63];
        result += i + 1 < text.length ? B64[(bits >> 6) & 63] : "=";
        result += i + 2 < text.length ? B64[bits & 63] : "=";
      }
      return result;
    }

    function atobImpl(value) {
      const text = apply(strReplace, toText(value), [/[\s=]/g, ""]);
      if (text.length % 4 === 1) throw new ErrorCtor("atob: invalid base64 input");
      let result = "";
      let bits = 0;
      let count = 0;
      for (let i = 0; i < text.length; i++) {
        const digit = apply(strIndexOf, B64, [text[i]]);
        if (digit < 0) throw new ErrorCtor("atob: invalid base64 input");
        bits = (bits << 6) | digit;
        count += 6;
        if (count >= 8) {
          count -= 8;
          result += fromCharCode((bits >> count) & 255);
        }
      }
      return result;
    }

    const HEX = "0123456789abcdef";

    function randomUUID() {
      let result = "";
      for (let i = 0; i < 36; i++) {
        if (i === 8 || i === 13 || i === 18 || i === 23) result += "-";
        else if (i === 14) result += "4";
        else if (i === 19) result += HEX[8 + floor(random() * 4)];
        else result += HEX[floor(random() * 16)];
      }
      return result;
    }

    // ---- chai, loaded on first use ----
    let chaiLib;

    // The first use in a run puts the library on the global object, as evaluating it would.
    function loadChai() {
      if (chaiLib === undefined) {
        if (chaiFailure !== undefined) throw chaiFailure;
        if (preloadedChai === undefined) throw new ErrorCtor("chai is not available");
        chaiLib = preloadedChai;
        deleteProperty(G, "chai");
        put(G, "chai", chaiLib);
      }
      return chaiLib;
    }

    function requireImpl(name) {
      if (name === "chai") return loadChai();
      throw new ErrorCtor(
        'require("' + safeText(name) + '") is not supported in Velloran (only "chai" is available)',
      );
    }

    // ---- list API ----
    function normaliseRows(rows) {
      const result = [];
      if (!isArray(rows)) return result;
      for (let i = 0; i < rows.length; i++) {
        const row = rows[i];
        append(result, { key: toText(row.key), value: toText(row.value), disabled: row.disabled === true });
      }
      return result;
    }

    function copyRows(rows) {
      const result = [];
      for (let i = 0; i < rows.length; i++) {
        const row = rows[i];
        append(result, { key: row.key, value: row.value, disabled: row.disabled });
      }
      return result;
    }

    function listApi(rows, onChange) {
      function find(name) {
        const wanted = lower(toText(name));
        for (let i = 0; i < rows.length; i++) {
          const row = rows[i];
          if (!row.disabled && lower(row.key) === wanted) return row;
        }
        return undefined;
      }
      function add(entry) {
        const value = entry.value === undefined ? "" : toText(entry.value);
        append(rows, { key: toText(entry.key), value, disabled: false });
      }
      const api = {
        get(name) {
          const row = find(name);
          return row === undefined ? undefined : row.value;
        },
        has(name) {
          return find(name) !== undefined;
        },
        toObject() {
          const result = {};
          for (let i = 0; i < rows.length; i++) if (!rows[i].disabled) put(result, rows[i].key, rows[i].value);
          return result;
        },
        all() {
          return copyRows(rows);
        },
        each(fn) {
          const copy = copyRows(rows);
          for (let i = 0; i < copy.length; i++) fn(copy[i], i);
        },
        count() {
          return rows.length;
        },
      };
      if (onChange) {
        api.add = (entry) => {
          add(entry);
          onChange();
        };
        api.upsert = (entry) => {
          const row = find(entry.key);
          if (row === undefined) add(entry);
          else row.value = entry.value === undefined ? "" : toText(entry.value);
          onChange();
        };
        api.remove = (name) => {
          const wanted = lower(toText(name));
          const kept = [];
          for (let i = 0; i < rows.length; i++) if (lower(rows[i].key) !== wanted) append(kept, rows[i]);
          rows.length = 0;
          for (let i = 0; i < kept.length; i++) append(rows, kept[i]);
          onChange();
        };
      }
      return freeze(api);
    }

    // ---- request ----
    const srcRequest = context.request;
    const srcBody = srcRequest.body || {};
    const req = {
      id: toText(srcRequest.id),
      name: toText(srcRequest.name),
      method: toText(srcRequest.method),
      url: toText(srcRequest.url),
      headers: normaliseRows(srcRequest.headers),
      body: {
        mode: toText(srcBody.mode),
        raw: toText(srcBody.raw),
        urlencoded: normaliseRows(srcBody.urlencoded),
        formdata: normaliseRows(srcBody.formdata),
      },
    };
    const markChanged =
      phase === "pre"
        ? () => {
            requestChanged = true;
          }
        : null;

    function mayChangeRequest() {
      if (markChanged === null) throw new ErrorCtor("vl.request can only be changed in pre-request scripts");
    }

    function urlView(text) {
      let rest = apply(strReplace, text, [/^[A-Za-z][A-Za-z0-9+.-]*:\/\//, ""]);
      const hash = apply(strIndexOf, rest, ["#"]);
      if (hash >= 0) rest = apply(strSlice, rest, [0, hash]);
      const mark = apply(strIndexOf, rest, ["?"]);
      const query = mark >= 0 ? apply(strSlice, rest, [mark + 1]) : "";
      if (mark >= 0) rest = apply(strSlice, rest, [0, mark]);
      const slash = apply(strIndexOf, rest, ["/"]);
      const hostPart = slash >= 0 ? apply(strSlice, rest, [0, slash]) : rest;
      const path = slash >= 0 ? apply(strSlice, rest, [slash]) : "/";
      return freeze({
        toString: () => text,
        getHost: () => hostPart,
        getPath: () => path,
        getQueryString: () => query,
      });
    }

    const requestApi = freeze({
      get id() {
        return req.id;
      },
      get name() {
        return req.name;
      },
      get method() {
        return req.method;
      },
      set method(value) {
        mayChangeRequest();
        req.method = upper(toText(value));
        markChanged();
      },
      get url() {
        return urlView(req.url);
      },
      set url(value) {
        mayChangeRequest();
        req.url = toText(value);
        markChanged();
      },
      headers: listApi(req.headers, markChanged),
      body: freeze({
        get mode() {
          return req.body.mode;
        },
        get raw() {
          return req.body.raw;
        },
        urlencoded: listApi(req.body.urlencoded, markChanged),
        formdata: listApi(req.body.formdata, null),
        update(raw) {
          mayChangeRequest();
          req.body.mode = "raw";
          req.body.raw = typeof raw === "string" ? raw : toText(jsonStringify(raw) ?? "");
          markChanged();
        },
        toString() {
          return req.body.mode === "raw" ? req.body.raw : "";
        },
      }),
    });

    // ---- responses ----
    function responseApi(source) {
      const code = toNumber(source.code);
      const status = toText(source.status);
      const body = toText(source.body);
      const headers = listApi(normaliseRows(source.headers), null);
      return freeze({
        code,
        status,
        responseTime: toNumber(source.responseTime),
        responseSize: toNumber(source.responseSize),
        headers,
        text: () => body,
        json: () => jsonParse(body),
        to: freeze({
          have: freeze({
            status(expected) {
              if (typeof expected === "string") {
                if (expected !== status) {
                  throw assertionError(
                    'expected response to have status reason "' + expected + '" but got "' + status + '"',
                  );
                }
              } else if (expected !== code) {
                throw assertionError(
                  "expected response to have status code " + safeText(expected) + " but got " + code,
                );
              }
            },
            header(name, ...rest) {
              if (!headers.has(name)) throw assertionError('expected response to have header "' + safeText(name) + '"');
              if (rest.length === 0 || rest[0] === undefined) return;
              const expected = toText(rest[0]);
              const actual = headers.get(name);
              if (actual !== expected) {
                throw assertionError(
                  'expected response header "' + safeText(name) + '" to be "' + expected + '" but got "' + actual + '"',
                );
              }
            },
            jsonBody() {
              try {
                jsonParse(body);
              } catch {
                throw assertionError("expected response body to be valid JSON");
              }
            },
          }),
          be: freeze({
            get ok() {
              if (code < 200 || code > 299) throw assertionError("expected response code to be 2XX but got " + code);
              return true;
            },
          }),
        }),
      });
    }

    const mainResponse = context.response ? responseApi(context.response) : undefined;

    // ---- variables ----
    const SCOPES = ["environment", "collection", "globals", "local"];
    const vars = nullRecord();
    for (let i = 0; i < SCOPES.length; i++) {
      const source = (context.variables && context.variables[SCOPES[i]]) || {};
      const copy = nullRecord();
      const keys = keysOf(source);
      for (let k = 0; k < keys.length; k++) copy[keys[k]] = toText(source[keys[k]]);
      vars[SCOPES[i]] = copy;
    }

    function toRecord(data) {
      const result = {};
      const keys = keysOf(data);
      for (let i = 0; i < keys.length; i++) put(result, keys[i], data[keys[i]]);
      return result;
    }

    function scopeApi(scope) {
      const data = vars[scope];
      const ops = out[scope];
      return freeze({
        get: (key) => {
          const name = toText(key);
          return hasOwn(data, name) ? data[name] : undefined;
        },
        set: (key, value) => {
          const name = toText(key);
          const text = toText(value);
          data[name] = text;
          append(ops, { op: "set", key: name, value: text });
        },
        unset: (key) => {
          const name = toText(key);
          delete data[name];
          append(ops, { op: "unset", key: name });
        },
        has: (key) => hasOwn(data, toText(key)),
        toObject: () => toRecord(data),
      });
    }

    const localScope = scopeApi("local");
    const LOOKUP_ORDER = ["local", "environment", "collection", "globals"];

    const variablesApi = freeze({
      get(key) {
        const name = toText(key);
        for (let i = 0; i < LOOKUP_ORDER.length; i++) {
          const data = vars[LOOKUP_ORDER[i]];
          if (hasOwn(data, name)) return data[name];
        }
        return undefined;
      },
      has(key) {
        const name = toText(key);
        for (let i = 0; i < LOOKUP_ORDER.length; i++) if (hasOwn(vars[LOOKUP_ORDER[i]], name)) return true;
        return false;
      },
      set: localScope.set,
      unset: localScope.unset,
      toObject() {
        const result = {};
        for (let i = LOOKUP_ORDER.length - 1; i >= 0; i--) {
          const data = vars[LOOKUP_ORDER[i]];
          const keys = keysOf(data);
          for (let k = 0; k < keys.length; k++) put(result, keys[k], data[keys[k]]);
        }
        return result;
      },
      replaceIn(text) {
        return hostReplaceIn(
          toText(text),
          serialise({ local: vars.local, environment: vars.environment, collection: vars.collection, globals: vars.globals }),
        );
      },
    });

    // ---- sendRequest ----
    let sendCount = 0;

    function rowsFrom(value) {
      const result = [];
      if (value === undefined || value === null) return result;
      if (typeof value === "string") {
        const lines = apply(strSplit, value, [/\r?\n/]);
        for (let i = 0; i < lines.length; i++) {
          const line = lines[i];
          const colon = apply(strIndexOf, line, [":"]);
          // A line without a colon names no header; it is skipped like an empty line.
          if (trim(line) === "" || colon < 0) continue;
          append(result, {
            key: trim(apply(strSlice, line, [0, colon])),
            value: trim(apply(strSlice, line, [colon + 1])),
          });
        }
        return result;
      }
      if (isArray(value)) {
        for (let i = 0; i < value.length; i++) {
          const entry = value[i];
          if (entry === null || typeof entry !== "object") continue;
          append(result, { key: toText(entry.key), value: toText(entry.value) });
        }
        return result;
      }
      if (typeof value === "object") {
        const keys = keysOf(value);
        for (let i = 0; i < keys.length; i++) append(result, { key: keys[i], value: toText(value[keys[i]]) });
      }
      return result;
    }

    function normaliseSend(request) {
      if (typeof request === "string") return { url: request, method: "GET", headers: [] };
      if (request === null || typeof request !== "object") {
        throw new TypeErrorCtor("vl.sendRequest expects a URL or a request object");
      }
      const target = request.url;
      let url;
      if (typeof target === "string") url = target;
      else if (target !== null && typeof target === "object" && target.raw !== undefined) url = toText(target.raw);
      else url = toText(target);
      const method = request.method === undefined || request.method === null ? "GET" : upper(toText(request.method));
      const headers = rowsFrom(request.header !== undefined ? request.header : request.headers);
      const result = { url, method, headers };
      const body = request.body;
      if (body !== null && typeof body === "object") {
        if (body.mode === "raw") {
          result.body = { mode: "raw", raw: body.raw === undefined || body.raw === null ? "" : toText(body.raw) };
        } else if (body.mode === "urlencoded") {
          result.body = { mode: "urlencoded", urlencoded: rowsFrom(body.urlencoded) };
        }
      }
      return result;
    }

    function sendRequest(request, callback) {
      let promise;
      try {
        sendCount += 1;
        if (sendCount > limits.maxSendRequests) {
          throw new ErrorCtor("vl.sendRequest can be called at most " + limits.maxSendRequests + " times per script");
        }
        const answer = hostSend(serialise(normaliseSend(request)));
        promise = then(answer, (text) => {
          const result = jsonParse(text);
          if (!result.ok) throw new ErrorCtor(toText(result.error));
          return responseApi(result.response);
        });
      } catch (error) {
        promise = promiseReject(error);
      }
      if (typeof callback === "function") {
        track(
          then(
            promise,
            (response) => {
              callback(null, response);
            },
            (error) => {
              callback(error);
            },
          ),
        );
        return undefined;
      }
      track(then(promise, undefined, () => undefined));
      return promise;
    }

    // ---- tests ----
    function test(name, fn) {
      const result = { name: toText(name), passed: true };
      append(out.tests, result);
      if (typeof fn !== "function") return;
      const fail = (error) => {
        result.passed = false;
        result.error = messageForm(error);
      };
      let answer;
      try {
        answer = fn();
      } catch (error) {
        fail(error);
        return;
      }
      if (answer === null || (typeof answer !== "object" && typeof answer !== "function")) return;
      let outcome;
      try {
        // A native promise is followed through the then taken at start, whatever the script did
        // to Promise.prototype since.
        outcome = then(answer, undefined, fail);
      } catch {
        if (typeof answer.then !== "function") return;
        outcome = then(new PromiseCtor((resolve) => resolve(answer)), undefined, fail);
      }
      track(outcome);
    }

    // ---- the API object ----
    const vl = {
      environment: scopeApi("environment"),
      collectionVariables: scopeApi("collection"),
      globals: scopeApi("globals"),
      variables: variablesApi,
      request: requestApi,
      get response() {
        if (phase !== "post") throw new ErrorCtor("vl.response is only available in post-response scripts");
        return mainResponse;
      },
      test,
      get expect() {
        return loadChai().expect;
      },
      sendRequest,
      info: freeze({
        eventName: phase === "pre" ? "prerequest" : "test",
        requestName: req.name,
        requestId: req.id,
      }),
      execution: freeze({
        get setNextRequest() {
          throw new ErrorCtor("vl.execution.setNextRequest is not supported in Velloran");
        },
      }),
    };
    const UNSUPPORTED = ["visualizer", "iterationData", "cookies"];
    for (let i = 0; i < UNSUPPORTED.length; i++) {
      const member = UNSUPPORTED[i];
      defineProperty(vl, member, {
        enumerable: false,
        get() {
          throw new ErrorCtor("vl." + member + " is not supported in Velloran");
        },
      });
    }
    freeze(vl);

    // ---- serialisation of the output, by hand ----
    function serialise(value) {
      if (value === null || value === undefined) return "null";
      const type = typeof value;
      if (type === "string" || type === "number" || type === "boolean") return jsonStringify(value);
      if (isArray(value)) {
        let text = "[";
        for (let i = 0; i < value.length; i++) text += (i === 0 ? "" : ",") + serialise(value[i]);
        return text + "]";
      }
      const keys = keysOf(value);
      let text = "{";
      let first = true;
      for (let i = 0; i < keys.length; i++) {
        const item = value[keys[i]];
        if (item === undefined) continue;
        text += (first ? "" : ",") + jsonStringify(keys[i]) + ":" + serialise(item);
        first = false;
      }
      return text + "}";
    }

    function settle() {
      return new PromiseCtor((resolve) => {
        if (pendingCount === 0) resolve();
        else append(idleWaiters, resolve);
      });
    }

    // The output's text: whole, or, when the whole is too large to make, one part of it
    // ("mutations", "tests", "asyncError" or "console"), the console's texts cut to `cap` characters.
    function done(part, cap) {
      const mutations = {
        environment: out.environment,
        collection: out.collection,
        globals: out.globals,
        local: out.local,
      };
      if (requestChanged) mutations.request = req;
      const result = { mutations, tests: out.tests, console: out.console };
      if (asyncError !== null) result.asyncError = asyncError;
      if (part === undefined) return serialise(result);
      if (part !== "console") return serialise(result[part]);
      const entries = [];
      for (let i = 0; i < out.console.length; i++) {
        const entry = out.console[i];
        const args = [];
        for (let j = 0; j < entry.args.length; j++) {
          const text = entry.args[j];
          append(args, text.length > cap ? apply(strSlice, text, [0, cap]) + "… (cut: " + text.length + " characters)" : text);
        }
        append(entries, { level: entry.level, args, ts: entry.ts });
      }
      return serialise(entries);
    }

    // ---- globals ----
    const fixed = (value, enumerable) => ({ value, enumerable, writable: false, configurable: false });
    const plain = (value) => ({ value, enumerable: false, writable: true, configurable: true });
    defineProperty(G, "vl", fixed(vl, true));
    defineProperty(G, "pm", fixed(vl, false));
    defineProperty(G, "postman", {
      enumerable: false,
      configurable: false,
      get() {
        throw new ErrorCtor("postman.* (legacy) is not supported in Velloran; use vl.*");
      },
    });
    defineProperty(G, "console", plain(freeze(consoleApi)));
    defineProperty(G, "setTimeout", plain(setTimeoutImpl));
    defineProperty(G, "clearTimeout", plain(clearTimeoutImpl));
    defineProperty(G, "btoa", plain(btoaImpl));
    defineProperty(G, "atob", plain(atobImpl));
    defineProperty(G, "crypto", plain(freeze({ randomUUID })));
    defineProperty(G, "require", plain(requireImpl));
    // Reading the global chai loads the library; the library then replaces this accessor.
    defineProperty(G, "chai", {
      enumerable: false,
      configurable: true,
      get: loadChai,
      set(value) {
        defineProperty(G, "chai", plain(value));
      },
    });
    defineProperty(G, "__vl_settle", fixed(settle, false));
    defineProperty(G, "__vl_done", fixed(done, false));
  }
})();
