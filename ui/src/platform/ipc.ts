// The one module that knows how the host is reached. Everything else in the interface goes
// through the bridge, which is built on `invoke` and `listen` below.
//
// A call is a POST of the JSON argument object to ipc://localhost/<command>. The host answers
// 200 with the JSON value, or another status with the rejection text. Events come up as values:
// the host calls the receiver installed here with the event name and the payload's JSON text.

const IPC_BASE = "ipc://localhost/";

export class IpcError extends Error {
  override name = "IpcError";
}

export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(IPC_BASE + encodeURIComponent(command), {
      method: "POST",
      body: JSON.stringify(args),
    });
  } catch (cause) {
    throw new IpcError(`IPC call ${command} could not reach the host: ${String(cause)}`);
  }
  const text = await bodyText(response, command === "http_send");
  if (!response.ok) {
    // Host rejections are plain text; callers show them or replace them.
    throw text;
  }
  return JSON.parse(text) as T;
}

// The web view hands a large answer to `text()` many times slower than it streams it, so the
// pieces are read here and decoded as they come, each let go once decoded.
async function bodyText(response: Response, paced: boolean): Promise<string> {
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const utf8 = new TextDecoder();
  const parts: string[] = [];
  let since = performance.now();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(utf8.decode(value, { stream: true }));
    // Pieces already here are read one after another with no frame between: a paced read (a
    // response body of any size) lets the page draw every few milliseconds.
    if (paced && performance.now() - since > PACE_MS) {
      await afterFrame();
      since = performance.now();
    }
  }
  const tail = utf8.decode();
  if (tail !== "") parts.push(tail);
  return parts.length === 1 ? parts[0]! : parts.join("");
}

const PACE_MS = 8;

/** After the page's next frame, or a moment where it draws none (a hidden window). */
function afterFrame(): Promise<void> {
  return new Promise((done) => {
    if (typeof requestAnimationFrame !== "function") return void setTimeout(done, 0);
    setTimeout(done, 50);
    requestAnimationFrame(() => setTimeout(done, 0));
  });
}

type EventHandler = (payload: unknown) => void;

interface Listener {
  event: string;
  handler: EventHandler;
}

const listeners = new Map<number, Listener>();

function receive(event: string, payloadJson: string): void {
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    return;
  }
  for (const listener of [...listeners.values()]) {
    if (listener.event === event) listener.handler(payload);
  }
}

const RECEIVER = "__velloranIpcEvent";
if (typeof window !== "undefined" && !(RECEIVER in window)) {
  Object.defineProperty(window, RECEIVER, { value: receive, writable: false, configurable: false, enumerable: false });
}

/** Subscribes to a host event; answers the function that ends the subscription. */
export async function listen(event: string, handler: EventHandler): Promise<() => Promise<void>> {
  const id = await invoke<number>("event.listen", { event });
  listeners.set(id, { event, handler });
  return async () => {
    if (!listeners.delete(id)) return;
    await invoke("event.unlisten", { event, id });
  };
}

/** The call-by-name and event subscription that the bridge is built on. */
export interface IpcTransport {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: EventHandler): Promise<() => Promise<void>>;
}

export const ipcTransport: IpcTransport = { invoke, listen };
