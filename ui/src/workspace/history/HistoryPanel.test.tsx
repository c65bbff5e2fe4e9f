// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import type { HttpSendResult } from "../../shared/http";
import { ToastProvider } from "../../shared/ui/Toast";
import { WorkbenchContext } from "../context";
import { testWorkbenchContext } from "../context.testkit";
import { makeHistoryEntry } from "../send/historyRecord";
import { ME, WS, resetSendTests, testWorkspace } from "../send/send.testkit";
import { HistoryPanel } from "./HistoryPanel";
import { configureHistoryRows, historyActions } from "./historyStore";

const answer = (status: number): HttpSendResult => ({
  ok: true,
  response: { status, statusText: "", httpVersion: "HTTP/1.1", headers: [], body: [], bodySize: 0, headersSize: 0, timings: { totalMs: 3 }, finalUrl: "" },
});

beforeEach(() => resetSendTests());
afterEach(() => {
  cleanup();
  configureHistoryRows(null);
});

describe("a history row", () => {
  it("shows the method, the server part and the rest of the URL apart, and the status or Error", async () => {
    const { store } = testWorkspace();
    await historyActions.load(ME, WS);
    const cases = [
      { method: "GET", url: "http://127.0.0.1:4123/users/7", result: answer(200), host: "http://127.0.0.1:4123", path: "/users/7", status: "200" },
      { method: "POST", url: "https://api.example.com/orders?draft=1#top", result: answer(422), host: "https://api.example.com", path: "/orders?draft=1#top", status: "422" },
      // A query right after the host still belongs to the part that tells entries apart.
      { method: "DELETE", url: "http://h:80?id=3", result: answer(204), host: "http://h:80", path: "?id=3", status: "204" },
      { method: "PUT", url: "http://unreachable.test", result: { ok: false, error: { kind: "dns", message: "no such host" } } as HttpSendResult, host: "http://unreachable.test", path: "", status: "Error" },
    ];
    const ids: string[] = [];
    for (const c of cases) {
      const entry = makeHistoryEntry({
        workspaceId: WS, requestItemId: null, name: "", autoHeaderNames: [], saveResponses: true, now: new Date(),
        spec: { requestId: "r", method: c.method, url: c.url, headers: [], body: { kind: "none" }, timeoutMs: 1000, followRedirects: true, maxRedirects: 5, verifySsl: true },
        result: c.result,
      });
      ids.push(entry.id);
      await historyActions.record(ME, entry);
    }
    render(
      <WorkbenchContext.Provider value={testWorkbenchContext(store, WS, ME)}>
        <ToastProvider>
          <HistoryPanel />
        </ToastProvider>
      </WorkbenchContext.Provider>,
    );
    for (const [i, c] of cases.entries()) {
      const row = screen.getByTestId(`history-row-${ids[i]}`);
      const open = row.querySelector(".vl-history-open")!;
      expect(open).toHaveAttribute("title", c.url);
      expect(row.querySelector(".vl-method-badge")).toHaveAttribute("data-method", c.method);
      expect([row.querySelector(".vl-history-host")?.textContent, row.querySelector(".vl-history-path")?.textContent]).toEqual([c.host, c.path]);
      expect(row.querySelector(".vl-history-status")).toHaveTextContent(c.status);
    }
  });
});
