export type ScriptPhase = "pre" | "post";

export interface Snippet {
  id: string;
  label: string;
  phases: "both" | ScriptPhase;
  script: string;
}

const ECHO_URL = "https://httpbin.org/get";

export const SNIPPETS: readonly Snippet[] = [
  { id: "get-env", label: "Get an environment variable", phases: "both", script: 'vl.environment.get("variable_key");' },
  {
    id: "set-env",
    label: "Set an environment variable",
    phases: "both",
    script: 'vl.environment.set("variable_key", "variable_value");',
  },
  {
    id: "set-collection",
    label: "Set a collection variable",
    phases: "both",
    script: 'vl.collectionVariables.set("variable_key", "variable_value");',
  },
  {
    id: "status-200",
    label: "Status code is 200",
    phases: "post",
    script: 'vl.test("Status code is 200", function () {\n  vl.response.to.have.status(200);\n});',
  },
  {
    id: "response-time",
    label: "Response time is less than 200ms",
    phases: "post",
    script: 'vl.test("Response time is less than 200ms", function () {\n  vl.expect(vl.response.responseTime).to.be.below(200);\n});',
  },
  {
    id: "json-value",
    label: "Response body: JSON value check",
    phases: "post",
    script:
      'vl.test("Your test name", function () {\n  const jsonData = vl.response.json();\n  vl.expect(jsonData.value).to.eql(100);\n});',
  },
  {
    id: "has-header",
    label: "Response has header",
    phases: "post",
    script: 'vl.test("Content-Type is present", function () {\n  vl.response.to.have.header("Content-Type");\n});',
  },
  {
    id: "send-request",
    label: "Send a request",
    phases: "both",
    script: `vl.sendRequest("${ECHO_URL}", function (err, response) {\n  console.log(err ? err.message : response.json());\n});`,
  },
  { id: "log-response", label: "Log response", phases: "post", script: "console.log(vl.response.json());" },
];

export function snippetsFor(phase: ScriptPhase): Snippet[] {
  return SNIPPETS.filter((snippet) => snippet.phases === "both" || snippet.phases === phase);
}

/**
 * The script with the snippet in place of the selection, on a line of its own: a line break
 * before it unless the text before already ends a line, and one after it.
 */
export function insertSnippet(script: string, from: number, to: number, snippet: string): { text: string; caret: number } {
  const before = script.slice(0, from);
  const insert = `${before !== "" && !before.endsWith("\n") ? "\n" : ""}${snippet}\n`;
  return { text: before + insert + script.slice(to), caret: from + insert.length };
}

/** The script with the snippet added at its end, for when no editor is open. */
export function appendSnippet(script: string, snippet: string): string {
  return script === "" ? snippet : `${script}\n${snippet}`;
}
