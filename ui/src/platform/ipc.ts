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

// The web view hands a large answer to `text()` many times slower than it streams it, so the
// pieces are read here and decoded as they come, each let go once decoded.
async function bodyText(response: Response): Promise<string> {
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const utf8 = new TextDecoder();
  const parts: string[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(utf8.decode(value, { stream: true }));
  }
  const tail = utf8.decode();
  if (tail !== "") parts.push(tail);
  return parts.length === 1 ? parts[0]! : parts.join("");
}

/** Pieces already here are read one after another with no frame between: a paced read lets the page draw every few milliseconds. */
const PACE_MS = 8;

/** After the page's next frame, or a moment where it draws none (a hidden window). */
function afterFrame(): Promise<void> {
  return new Promise((done) => {
    if (typeof requestAnimationFrame !== "function") return void setTimeout(done, 0);
    setTimeout(done, 50);
    requestAnimationFrame(() => setTimeout(done, 0));
  });
}

/**
 * A call whose answer is its JSON value, a newline (compact JSON holds none), then bytes: answers
 * both. The value must carry the number of bytes at `sizeOf(value)`; they are read into one
 * buffer of that size as they come, and the page gets a frame every few milliseconds.
 */
export async function invokeWithBytes<T>(
  command: string,
  args: Record<string, unknown>,
  sizeOf: (value: T) => number,
): Promise<{ value: T; bytes: Uint8Array }> {
  let response: Response;
  try {
    response = await fetch(IPC_BASE + encodeURIComponent(command), { method: "POST", body: JSON.stringify(args) });
  } catch (cause) {
    throw new IpcError(`IPC call ${command} could not reach the host: ${String(cause)}`);
  }
  if (!response.ok || !response.body) {
    const text = await response.text();
    if (!response.ok) throw text;
    return { value: JSON.parse(text) as T, bytes: new Uint8Array(0) };
  }
  const reader = response.body.getReader();
  const head: Uint8Array[] = [];
  let value: T | undefined;
  let bytes = new Uint8Array(0);
  let filled = 0;
  let since = performance.now();
  const take = (piece: Uint8Array) => {
    if (filled + piece.length > bytes.length) throw new IpcError(`IPC call ${command} answered more bytes than it announced`);
    bytes.set(piece, filled);
    filled += piece.length;
  };
  for (;;) {
    const { done, value: piece } = await reader.read();
    if (done) break;
    if (value === undefined) {
      const newline = piece.indexOf(10);
      if (newline < 0) {
        head.push(piece);
        continue;
      }
      head.push(piece.subarray(0, newline));
      value = JSON.parse(new TextDecoder().decode(joinBytes(head))) as T;
      bytes = new Uint8Array(sizeOf(value));
      take(piece.subarray(newline + 1));
    } else {
      take(piece);
    }
    if (performance.now() - since > PACE_MS) {
      await afterFrame();
      since = performance.now();
    }
  }
  if (value === undefined) value = JSON.parse(new TextDecoder().decode(joinBytes(head))) as T;
  if (filled !== bytes.length) throw new IpcError(`IPC call ${command} answered ${filled} of ${bytes.length} bytes`);
  return { value, bytes };
}

function joinBytes(pieces: Uint8Array[]): Uint8Array {
  if (pieces.length === 1) return pieces[0]!;
  const whole = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.length;
  }
  return whole;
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
  /** Where the transport has it, a call answered with bytes behind its JSON value. */
  invokeWithBytes?: typeof invokeWithBytes;
  listen(event: string, handler: EventHandler): Promise<() => Promise<void>>;
}

export const ipcTransport: IpcTransport = { invoke, invokeWithBytes, listen };
