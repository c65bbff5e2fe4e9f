import { useEffect, useMemo, useState } from "react";
import { BookmarkPlus, Send } from "lucide-react";
import { useBridge } from "../../platform/BridgeContext";
import type { HttpResponse } from "../../shared/http";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import { EmptyState } from "../../shared/ui/EmptyState";
import { Spinner } from "../../shared/ui/Spinner";
import { StatusBadge } from "../../shared/ui/StatusBadge";
import { Tabs } from "../../shared/ui/Tabs";
import { Tooltip } from "../../shared/ui/Tooltip";
import { useToast } from "../../shared/ui/Toast";
import { useWorkbench } from "../context";
import { cancelRequest } from "../send/sendTabRequest";
import { useResponseStore, type TabResponseState } from "../send/responseStore";
import { isDraftTab, sendSources } from "../send/sources";
import { EXAMPLE_TOO_LARGE, exampleFromResponse } from "./exampleFromResponse";
import { formatDuration, formatSize, responseCookies, responseErrorView, statusText } from "./format";
import { readOffTurn, ResponseBodyView } from "./ResponseBodyView";
import { TestResultsView } from "./TestResultsView";

type Section = "body" | "cookies" | "headers" | "tests";
type Done = Extract<TabResponseState, { status: "done" }>;

function CookiesSection({ response }: { response: HttpResponse }) {
  const cookies = useMemo(() => responseCookies(response.headers), [response]);
  const note = "Cookies are not stored between requests.";
  if (cookies.length === 0) return <EmptyState title="No cookies" description={note} testId="response-cookies-empty" />;
  return (
    <div className="vl-response-table-wrap">
      <table className="vl-response-table" data-testid="response-cookies">
        <thead>
          <tr>
            {["Name", "Value", "Domain", "Path", "Expires", "HttpOnly", "Secure", "SameSite"].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {cookies.map((c, i) => (
            <tr key={i}>
              <td>{c.name}</td>
              <td>{c.value}</td>
              <td>{c.domain}</td>
              <td>{c.path}</td>
              <td>{c.expires}</td>
              <td>{String(c.httpOnly)}</td>
              <td>{String(c.secure)}</td>
              <td>{c.sameSite}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="vl-response-note">{note}</p>
    </div>
  );
}

function HeadersSection({ response }: { response: HttpResponse }) {
  return (
    <div className="vl-response-table-wrap">
      <table className="vl-response-table" data-testid="response-headers">
        <tbody>
          {response.headers.map((h, i) => (
            <tr key={i}>
              <td className="vl-response-header-name">{h.name}</td>
              <td>{h.value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function ResponseMeta({ state, response, itemId }: { state: Done; response: HttpResponse; itemId: string }) {
  const { store, canEditItems } = useWorkbench();
  const { toast } = useToast();
  const { totalMs, ttfbMs } = response.timings;
  const timeTip =
    ttfbMs !== undefined ? (
      <span className="vl-response-time-tip">
        <span>Time to first byte: {formatDuration(ttfbMs)}</span>
        <span>Download: {formatDuration(Math.max(0, totalMs - ttfbMs))}</span>
        <span>Total: {formatDuration(totalMs)}</span>
      </span>
    ) : (
      `Total: ${formatDuration(totalMs)}`
    );
  const saveExample = () => {
    const request = sendSources().requestPayloadForTab(store, itemId);
    if (!request) return;
    const example = exampleFromResponse(request, response);
    if (example === "too-large") {
      toast(EXAMPLE_TOO_LARGE, "warning");
      return;
    }
    const item = store.createItem("example", itemId, example);
    if (!item) return;
    sendSources().openItemTab?.(item.id);
    toast("Example saved", "success");
  };
  return (
    <>
      <div className="vl-response-meta">
        {state.fromHistory && (
          <span className="vl-response-history-badge" data-testid="response-from-history">
            From history
          </span>
        )}
        <StatusBadge code={response.status} text={statusText(response.status, response.statusText)} testId="response-status" />
        <Tooltip content={timeTip}>
          <span className="vl-response-figure" data-testid="response-time" tabIndex={0}>
            {formatDuration(totalMs)}
          </span>
        </Tooltip>
        <Tooltip content={`Body: ${formatSize(response.bodySize)}, Headers: ${formatSize(response.headersSize)}`}>
          <span className="vl-response-figure" data-testid="response-size" tabIndex={0}>
            {formatSize(response.bodySize + response.headersSize)}
          </span>
        </Tooltip>
      </div>
      {!isDraftTab(itemId) && canEditItems && (
        <Button
          variant="ghost"
          size="sm"
          className="vl-response-save-example"
          data-testid="response-save-example"
          title="Save as example"
          leftIcon={<BookmarkPlus size={14} />}
          onClick={saveExample}
        >
          <span className="vl-response-save-example-label">Save as example</span>
        </Button>
      )}
    </>
  );
}

/** False until the view has been drawn once. */
function useDrawnOnce(): boolean {
  // Where nothing is drawn (no animation frames), there is no frame to wait for.
  const [drawn, setDrawn] = useState(() => typeof requestAnimationFrame !== "function");
  useEffect(() => {
    if (drawn) return;
    const frame = requestAnimationFrame(() => setDrawn(true));
    return () => cancelAnimationFrame(frame);
  }, [drawn]);
  return drawn;
}

/** What one response shows below the header; made anew for every response. */
function ResponseSection({ section, state, response }: { section: Section; state: Done; response: HttpResponse }) {
  // The status, time and size are drawn first; the body's toolbar and editor follow a frame later.
  // A body read in slices or by a worker starts at once: that work, not the frame, holds it back.
  const drawn = useDrawnOnce() || readOffTurn(response);
  return (
    <div className="vl-response-section">
      {section === "body" && (drawn ? <ResponseBodyView response={response} /> : <div className="vl-response-body-view" />)}
      {section === "cookies" && <CookiesSection response={response} />}
      {section === "headers" && <HeadersSection response={response} />}
      {section === "tests" && <TestResultsView tests={state.scripts?.tests ?? []} error={state.scripts?.error} />}
    </div>
  );
}

/**
 * The header stays in the page from one response of the tab to the next (its tab strip and
 * tooltips are costly to make); every response opens on its body.
 */
function ResponseView({ state, response, itemId }: { state: Done; response: HttpResponse; itemId: string }) {
  const [chosen, setChosen] = useState<{ section: Section; receivedAt: number }>({ section: "body", receivedAt: state.receivedAt });
  const cookieCount = useMemo(() => responseCookies(response.headers).length, [response]);
  const tests = state.scripts?.tests ?? [];
  const hasTests = tests.length > 0 || state.scripts?.error !== undefined;
  const wanted = chosen.receivedAt === state.receivedAt ? chosen.section : "body";
  const section: Section = wanted === "tests" && !hasTests ? "body" : wanted;
  const passed = tests.filter((t) => t.passed).length;
  const items = [
    { value: "body" as const, label: "Body", testId: "response-tab-body" },
    { value: "cookies" as const, label: "Cookies", count: cookieCount, testId: "response-tab-cookies" },
    { value: "headers" as const, label: "Headers", count: response.headers.length, testId: "response-tab-headers" },
    ...(hasTests
      ? [{ value: "tests" as const, label: tests.length > 0 ? `Test Results (${passed}/${tests.length})` : "Test Results", testId: "response-tab-tests" }]
      : []),
  ];
  return (
    <div className="vl-response" data-testid="response-pane" data-received-at={state.receivedAt}>
      <header className="vl-response-header">
        <Tabs
          value={section}
          onChange={(next) => setChosen({ section: next, receivedAt: state.receivedAt })}
          items={items}
          ariaLabel="Response sections"
          className="vl-response-sections"
        />
        <ResponseMeta state={state} response={response} itemId={itemId} />
      </header>
      <ResponseSection key={state.receivedAt} section={section} state={state} response={response} />
    </div>
  );
}

/** What a request tab's send gave: nothing yet, in progress, an error or the response. */
export function ResponsePane({ itemId }: { itemId: string }) {
  const bridge = useBridge();
  const state = useResponseStore((s) => s.responses[itemId]);
  if (!state) {
    return <EmptyState icon={<Send size={20} />} title="Response" description="Enter the URL and click Send to get a response" testId="response-empty" />;
  }
  if (state.status === "loading") {
    return (
      <div className="vl-response-loading" data-testid="response-loading">
        <Spinner size={20} label="Sending request" />
        <span>Sending request…</span>
        <Button variant="secondary" size="sm" data-testid="response-cancel" onClick={() => void cancelRequest(bridge, itemId)}>
          Cancel
        </Button>
      </div>
    );
  }
  if (!state.result.ok) {
    const { title, text } = responseErrorView(state.result.error, state);
    return (
      <div className="vl-response-failed">
        <div data-testid="response-error" data-kind={state.result.error.kind}>
          <Banner tone="danger" title={title}>
            {text}
          </Banner>
        </div>
      </div>
    );
  }
  return <ResponseView state={state} response={state.result.response} itemId={itemId} />;
}
