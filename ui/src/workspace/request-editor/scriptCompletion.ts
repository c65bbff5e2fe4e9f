import type { CompletionContext, CompletionResult } from "@codemirror/autocomplete";

const STORE_MEMBERS: Record<string, string> = {
  get: "get(key)",
  set: "set(key, value)",
  unset: "unset(key)",
  has: "has(key)",
  toObject: "toObject()",
};

const HEADER_READERS: Record<string, string> = { get: "get(name)", has: "has(name)", toObject: "toObject()" };

/** The members of each path of the script API, with the text shown beside each. */
export const SCRIPT_API: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  vl: {
    environment: "Active environment variables",
    collectionVariables: "Collection variables",
    globals: "Global variables (this device)",
    variables: "Resolved variables (local > environment > collection > global)",
    request: "The request",
    response: "The response (post-response only)",
    test: "vl.test(name, fn)",
    expect: "chai expect",
    sendRequest: "vl.sendRequest(urlOrRequest, callback?)",
    info: "eventName, requestName, requestId",
  },
  "vl.environment": STORE_MEMBERS,
  "vl.collectionVariables": STORE_MEMBERS,
  "vl.globals": STORE_MEMBERS,
  "vl.variables": { ...STORE_MEMBERS, replaceIn: "replaceIn(text) → string" },
  "vl.request": {
    url: "toString(), getHost(), getPath(), getQueryString()",
    method: "HTTP method",
    headers: "get, add, upsert, remove, toObject",
    body: "mode, raw, urlencoded, formdata, update(raw)",
  },
  "vl.request.headers": {
    ...HEADER_READERS,
    add: "add({ key, value })",
    upsert: "upsert({ key, value })",
    remove: "remove(name)",
  },
  "vl.request.body": {
    mode: "'none' | 'raw' | 'urlencoded' | 'formdata' | 'binary'",
    raw: "Raw body text",
    update: "update(raw) (pre-request only)",
  },
  "vl.response": {
    code: "Status code",
    status: "Status text",
    responseTime: "Milliseconds",
    responseSize: "Body bytes",
    headers: "get, has, toObject",
    text: "text() → string",
    json: "json() → parsed body",
    to: "to.have.status(), to.have.header(), to.be.ok, to.have.jsonBody()",
  },
  "vl.response.headers": HEADER_READERS,
  "vl.info": { eventName: "'prerequest' | 'test'", requestName: "Request name", requestId: "Request id" },
};

export interface ScriptCompletion {
  /** Where the replaced word starts, counted back from the caret. */
  back: number;
  options: { label: string; detail: string; type: "method" | "property" | "variable" }[];
}

const DOTTED = /(?:^|[^\w$.])(vl(?:\.[A-Za-z]+)*)\.([A-Za-z]*)$/;
const BARE = /(?:^|[^\w$.])(vl?)$/;

/** The completions for the text before the caret, or nothing when it is not a path of the script API. */
export function scriptCompletionsAt(before: string, explicit: boolean): ScriptCompletion | null {
  const dotted = DOTTED.exec(before);
  if (dotted) {
    const members = SCRIPT_API[dotted[1]!];
    if (!members) return null;
    const options = Object.entries(members).map(([label, detail]) => ({
      label,
      detail,
      type: detail.includes("(") ? ("method" as const) : ("property" as const),
    }));
    return { back: dotted[2]!.length, options };
  }
  const bare = BARE.exec(before);
  if (!bare || (!explicit && bare[1]!.length < 2)) return null;
  return { back: bare[1]!.length, options: [{ label: "vl", detail: "Velloran script API", type: "variable" }] };
}

/** The script API's completion source for the scripts editor. */
export function scriptApiCompletions(context: CompletionContext): CompletionResult | null {
  const line = context.state.doc.lineAt(context.pos);
  const found = scriptCompletionsAt(line.text.slice(0, context.pos - line.from), context.explicit);
  if (!found) return null;
  return { from: context.pos - found.back, options: found.options, validFor: /^[A-Za-z]*$/ };
}
