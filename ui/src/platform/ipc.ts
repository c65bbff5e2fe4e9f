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
  const text = await bodyText(response);
  if (!response.ok) {
    // Host rejections are plain text; callers show them or replace them.
    throw text;
  }
  return JSON.parse(text) as T;
}

const utf8 = new TextDecoder();

// The web view hands a large answer to `text()` many times slower than it streams it, so the
// pieces are gathered here and decoded once.
async function bodyText(response: Response): Promise<string> {
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const pieces: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pieces.push(value);
    length += value.length;
  }
  if (pieces.length === 1) return utf8.decode(pieces[0]);
  const whole = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.length;
  }
  return utf8.decode(whole);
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
