// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { BridgeContext } from "../../platform/BridgeContext";
import type { Bridge } from "../../platform/bridgeTypes";
import { createDesktopBridge } from "../../platform/desktopBridge";
import type { HttpHeader, HttpSendResult } from "../../shared/http";
import { ToastProvider } from "../../shared/ui/Toast";
import { TooltipProvider } from "../../shared/ui/Tooltip";
import { WorkbenchContext, type WorkbenchContextValue } from "../context";
import { resetResponses, setResponseState, type TabResponseState } from "../send/responseStore";
import { LARGE_RESPONSE_BYTES } from "./format";
import { ResponsePane } from "./ResponsePane";

const TAB = "0190a000-0000-7000-8000-000000000001";

function result(body: string | Buffer, headers: HttpHeader[], size?: number): HttpSendResult {
  const bytes = typeof body === "string" ? Buffer.from(body) : body;
  return {
    ok: true,
    response: {
      status: 200, statusText: "", httpVersion: "HTTP/1.1", headers, body: [Uint8Array.from(bytes)],
      bodySize: size ?? bytes.length, headersSize: 100, timings: { totalMs: 1234.5, ttfbMs: 200 }, finalUrl: "http://h/x",
    },
  };
}

function show(state: TabResponseState, tabId = TAB, bridge = {} as Bridge) {
  setResponseState(tabId, state);
  const context = { canEditItems: true, store: {} } as unknown as WorkbenchContextValue;
  render(
    <BridgeContext.Provider value={bridge}>
      <WorkbenchContext.Provider value={context}>
        <TooltipProvider>
          <ToastProvider>
            <ResponsePane itemId={tabId} />
          </ToastProvider>
        </TooltipProvider>
      </WorkbenchContext.Provider>
    </BridgeContext.Provider>,
  );
}
const done = (r: HttpSendResult, fields: Partial<Extract<TabResponseState, { status: "done" }>> = {}): TabResponseState => ({ status: "done", receivedAt: 1, result: r, ...fields });
const html = [{ name: "content-type", value: "text/html; charset=utf-8" }];

beforeEach(() => resetResponses());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the response pane", () => {
  it("previews HTML in a frame that may do nothing: no scripts, forms, pop-ups or same origin", async () => {
    const page = "<h1>Hi</h1><script>parent.document.title = 'owned'</script>";
    show(done(result(page, html)));
    fireEvent.mouseDown(await screen.findByTestId("response-mode-preview"));
    fireEvent.click(screen.getByTestId("response-mode-preview"));
    const frame = screen.getByTestId("response-preview-html");
    expect(frame.tagName).toBe("IFRAME");
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.getAttribute("srcdoc")).toBe(page);
    expect(frame).not.toHaveAttribute("src");
    expect(frame).toHaveAttribute("title", "HTML preview");
  });

  it("shows a body over 5 MiB as raw text with the note, drawing only some of its rows", async () => {
    const body = `[${Array.from({ length: 120_000 }, (_, i) => `{"row":${i},"pad":"${"x".repeat(30)}"}`).join(",\n")}]`;
    expect(body.length).toBeGreaterThan(LARGE_RESPONSE_BYTES);
    show(done(result(body, [{ name: "content-type", value: "application/json" }])));
    expect(await screen.findByTestId("response-large-note", {}, { timeout: 10_000 })).toHaveTextContent("Large response — syntax highlighting disabled");
    const view = screen.getByTestId("response-body");
    await expect.poll(() => view.getAttribute("data-rows"), { timeout: 10_000 }).toBe("120000");
    expect(view.querySelectorAll(".vl-large-text-row").length).toBeLessThan(200);
    expect(view.querySelector(".vl-large-text-row")?.textContent).toBe(`[{"row":0,"pad":"${"x".repeat(30)}"},`);
  });

  it("finds in a body over 5 MiB through the whole body, moving to each match", async () => {
    const body = `[${Array.from({ length: 120_000 }, (_, i) => `{"row":${i},"pad":"${"x".repeat(30)}"}`).join(",\n")}]`;
    show(done(result(body, [{ name: "content-type", value: "application/json" }])));
    const view = await screen.findByTestId("response-body", {}, { timeout: 10_000 });
    await expect.poll(() => view.getAttribute("data-rows"), { timeout: 10_000 }).toBe("120000");
    fireEvent.click(screen.getByTestId("response-find"));
    const input = screen.getByTestId("response-find-input");
    expect(input).toHaveFocus();
    // In any case; the matches lie far past the rows drawn at first.
    fireEvent.change(input, { target: { value: '"ROW":11999' } });
    const count = screen.getByTestId("response-find-count");
    await expect.poll(() => count.textContent, { timeout: 10_000 }).toBe("1 of 11");
    const matchRow = () => screen.getByTestId("response-find-match").closest(".vl-large-text-row")?.textContent;
    expect(matchRow()).toBe(`{"row":11999,"pad":"${"x".repeat(30)}"},`);
    expect(screen.getByTestId("response-find-match")).toHaveTextContent('"row":11999');
    expect(view.scrollTop).toBeGreaterThan(11_000 * 18);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(count).toHaveTextContent("2 of 11");
    expect(matchRow()).toContain('"row":119990,');
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    expect(count).toHaveTextContent("11 of 11");
    expect(matchRow()).toBe(`{"row":119999,"pad":"${"x".repeat(30)}"}]`);
    fireEvent.click(screen.getByTestId("response-find-next"));
    expect(count).toHaveTextContent("1 of 11");
    fireEvent.change(input, { target: { value: "nowhere" } });
    await expect.poll(() => count.textContent, { timeout: 10_000 }).toBe("No matches");
    expect(screen.queryByTestId("response-find-match")).toBeNull();
    fireEvent.keyDown(input, { key: "Escape" });
    expect(screen.queryByTestId("response-find-input")).toBeNull();
  });

  it("puts a long body into the editor whole and pretty-printed, its lines split in slices", async () => {
    const value = Array.from({ length: 7000 }, (_, i) => ({ row: i, text: `naïve ${"x".repeat(40)}` }));
    // The editor's length when it first comes into the page: it is made with the whole document.
    let firstLength: number | null = null;
    const watch = new MutationObserver(() => {
      const editor = document.querySelector<HTMLElement>('[data-testid="response-body"] .cm-editor');
      if (editor && firstLength === null) firstLength = EditorView.findFromDOM(editor)!.state.doc.length;
    });
    watch.observe(document.body, { childList: true, subtree: true });
    show(done(result(JSON.stringify(value), [{ name: "content-type", value: "application/json" }])));
    const body = await screen.findByTestId("response-body", {}, { timeout: 10_000 });
    watch.disconnect();
    const view = EditorView.findFromDOM(body.querySelector(".cm-editor") as HTMLElement)!;
    const whole = JSON.stringify(value, null, 2);
    expect(whole.length).toBeGreaterThan(2 * (1 << 18));
    expect(firstLength).toBe(whole.length);
    expect(view.state.doc.lines).toBe(whole.split("\n").length);
    expect(view.state.doc.toString()).toBe(whole);
  });

  it.each([
    ["a binary body", result(Buffer.from([0, 1, 2, 255]), [{ name: "content-type", value: "application/octet-stream" }]), "Binary response (4 B) — preview not supported"],
  ])("says what it cannot show: %s", async (_name, r, text) => {
    show(done(r));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByTestId("response-save")).toBeInTheDocument();
  });

  it("shows an image as a preview only", async () => {
    show(done(result("<svg xmlns='http://www.w3.org/2000/svg'/>", [{ name: "content-type", value: "image/svg+xml" }])));
    expect(await screen.findByTestId("response-preview-image")).toHaveAttribute("alt", "Response preview");
    expect(screen.queryByTestId("response-mode-pretty")).toBeNull();
    expect(screen.queryByTestId("response-copy")).toBeNull();
  });

  it("lets go of the image when its answer is replaced and when the pane goes", async () => {
    const made = vi.spyOn(URL, "createObjectURL");
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    try {
      const svg = (fill: string) => result(`<svg xmlns='http://www.w3.org/2000/svg'><rect fill='${fill}'/></svg>`, [{ name: "content-type", value: "image/svg+xml" }]);
      show(done(svg("red")));
      await screen.findByTestId("response-preview-image");
      act(() => setResponseState(TAB, done(svg("blue"), { receivedAt: 2 })));
      await expect.poll(() => made.mock.results.length).toBe(2);
      expect(revoked.mock.calls).toEqual([[made.mock.results[0]!.value]]);
      cleanup();
      expect(revoked.mock.calls).toEqual([[made.mock.results[0]!.value], [made.mock.results[1]!.value]]);
    } finally {
      made.mockRestore();
      revoked.mockRestore();
    }
  });

  it.each([
    ["a PNG of 20000 × 20000 pixels", "image/png", Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", "latin1"), Buffer.from([0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20, 8, 6, 0, 0, 0])]), /the image is 20000 × 20000 pixels/, false],
    [
      "an SVG image of thirty doubling levels",
      "image/svg+xml",
      `<svg xmlns="http://www.w3.org/2000/svg"><defs><rect id="l0" width="1" height="1"/>${Array.from({ length: 30 }, (_, i) => `<g id="l${i + 1}"><use href="#l${i}"/><use href="#l${i}" x="1"/></g>`).join("")}</defs><use href="#l30"/></svg>`,
      /would draw more than 100,000 elements/,
      true,
    ],
  ])("does not draw %s: it says so and keeps what it can show", async (_name, type, body, why, asText) => {
    show(done(result(body, [{ name: "content-type", value: type }])));
    expect(await screen.findByTestId("response-preview-refused")).toHaveTextContent(why);
    expect(screen.queryByTestId("response-preview-image")).toBeNull();
    expect(screen.queryByTestId("response-mode-preview")).toBeNull();
    expect(screen.getByTestId("response-save")).toBeInTheDocument();
    if (asText) {
      fireEvent.mouseDown(screen.getByTestId("response-mode-raw"));
      expect((await screen.findByTestId("response-body")).textContent).toContain('<use href="#l30"/>');
    }
  });

  it("shows status, time, size, history badge and the test count", () => {
    const tests = [{ name: "a", passed: true }, { name: "b", passed: false, error: "nope" }];
    show(done(result("{}", [{ name: "set-cookie", value: "a=1" }]), { fromHistory: true, scripts: { tests } }));
    expect(screen.getByTestId("response-status")).toHaveTextContent("200 OK");
    expect(screen.getByTestId("response-time")).toHaveTextContent("1.23 s");
    expect(screen.getByTestId("response-size")).toHaveTextContent("102 B");
    expect(screen.getByTestId("response-from-history")).toHaveTextContent("From history");
    expect(screen.getByTestId("response-tab-tests")).toHaveTextContent("Test Results (1/2)");
    expect(screen.getByTestId("response-tab-cookies")).toHaveTextContent("Cookies (1)");
    expect(screen.queryByTestId("response-save-example")).toBeInTheDocument();
  });

  it("opens every new answer of the tab on its body, with that answer's own figures", async () => {
    const tests = [{ name: "a", passed: true }];
    show(done(result("{}", [{ name: "set-cookie", value: "a=1" }]), { scripts: { tests } }));
    fireEvent.mouseDown(screen.getByTestId("response-tab-headers"));
    expect(screen.getByTestId("response-headers")).toHaveTextContent("set-cookie");
    const next = result("[]", [], 5);
    if (next.ok) next.response.status = 404;
    act(() => setResponseState(TAB, done(next, { receivedAt: 2 })));
    expect(screen.queryByTestId("response-headers")).toBeNull();
    expect(screen.getByTestId("response-tab-body")).toHaveAttribute("aria-selected", "true");
    expect(await screen.findByTestId("response-body")).toBeInTheDocument();
    expect(screen.getByTestId("response-status")).toHaveTextContent("404");
    expect(screen.getByTestId("response-size")).toHaveTextContent("105 B");
    expect(screen.getByTestId("response-tab-cookies")).toHaveTextContent(/^Cookies$/);
    expect(screen.queryByTestId("response-tab-tests")).toBeNull();
    // The same answer drawn again keeps the section the user chose.
    fireEvent.mouseDown(screen.getByTestId("response-tab-headers"));
    act(() => setResponseState(TAB, done(next, { receivedAt: 2, fromHistory: true })));
    expect(screen.getByTestId("response-headers")).toBeInTheDocument();
  });

  it("offers no tests tab without tests, and no example for a draft", () => {
    show(done(result("{}", [])), "draft:1");
    expect(screen.queryByTestId("response-tab-tests")).toBeNull();
    expect(screen.queryByTestId("response-save-example")).toBeNull();
  });

  it.each([
    [{ status: "loading", requestId: "r", startedAt: 0 } as TabResponseState, "response-loading"],
    [done({ ok: false, error: { kind: "timeout", message: "slow" } }, { timeoutMs: 2500 }), "response-error"],
  ])("shows the state %#", (state, testId) => {
    show(state);
    expect(screen.getByTestId(testId)).toBeInTheDocument();
  });

  it("shows the empty state before a send", () => {
    render(
      <BridgeContext.Provider value={{} as Bridge}>
        <ResponsePane itemId="nothing" />
      </BridgeContext.Provider>,
    );
    expect(screen.getByTestId("response-empty")).toHaveTextContent("Enter the URL and click Send to get a response");
  });

  it.each([
    ["the host's reason", 500, "File is too large", "File is too large"],
    ["the host's reason with its detail", 500, "Couldn't save the file: Permission denied", "Couldn't save the file: Permission denied"],
    ["the usual sentence when the host gives none", 500, "", "Couldn't save the response"],
    ["that the response was saved", 200, "true", "Response saved"],
  ])("saving the body to a file through the host's bridge toasts %s", async (_name, status, answer, toastText) => {
    const calls: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => {
      calls.push(url);
      return new Response(answer, { status });
    });
    show(done(result("hello", [{ name: "content-type", value: "text/plain" }])), TAB, createDesktopBridge());
    fireEvent.click(await screen.findByTestId("response-save"));
    expect(await screen.findByText(toastText)).toBeInTheDocument();
    expect(calls).toEqual(["ipc://localhost/save_bytes_file"]);
  });
});
