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

async function post(command: string, args: Record<string, unknown>): Promise<Response> {
  try {
    return await fetch(IPC_BASE + encodeURIComponent(command), { method: "POST", body: JSON.stringify(args) });
  } catch (cause) {
    throw new IpcError(`IPC call ${command} could not reach the host: ${String(cause)}`);
  }
}

export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const response = await post(command, args);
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

/** The next part of a large answer's bytes from `offset`: a command and its arguments. */
export type RestOfBytes = (offset: number) => [command: string, args: Record<string, unknown>];

/**
 * A call whose answer is its JSON value, a newline (compact JSON holds none), then bytes: answers
 * both. The value tells the number of bytes (`sizeOf`); where the answer holds only the first of
 * them, the rest are asked for a part at a time (`rest`). Each part is a call of its own, so the
 * page draws between them; waiting for a frame before each too held a large body back by a frame
 * a megabyte. The parts after the answer's are as long as its own (the last one shorter): the
 * next is asked for while one comes, so the channel carries bytes without a pause between parts.
 */
export async function invokeWithBytes<T>(
  command: string,
  args: Record<string, unknown>,
  sizeOf: (value: T) => number,
  rest?: RestOfBytes,
): Promise<{ value: T; parts: Uint8Array[] }> {
  const first = await answerBytes(command, args);
  const newline = first.indexOf(10);
  const value = JSON.parse(utf8.decode(newline < 0 ? first : first.subarray(0, newline))) as T;
  const size = sizeOf(value);
  // The bytes stay in the parts they came in: no array of the whole size is made.
  const parts = [newline < 0 ? new Uint8Array(0) : first.subarray(newline + 1)];
  let filled = parts[0]!.length;
  if (filled > size || (filled < size && !rest)) throw new IpcError(`IPC call ${command} answered ${filled} bytes of ${size}`);
  // An answer that holds no bytes tells no part's length: its parts are asked for one by one.
  const step = parts[0]!.length;
  const ask = (offset: number) => answerBytes(...rest!(offset));
  let next = filled < size ? ask(filled) : null;
  while (next) {
    const coming = next;
    const expected = step > 0 ? Math.min(step, size - filled) : size - filled;
    next = step > 0 && filled + step < size ? ask(filled + step) : null;
    // A part refused below leaves the next one unread.
    next?.catch(() => undefined);
    const part = await coming;
    const wrong = part.length === 0 || filled + part.length > size || (step > 0 && part.length !== expected);
    if (wrong) throw new IpcError(`IPC call ${command} answered ${filled + part.length} bytes of ${size}`);
    parts.push(part);
    filled += part.length;
    if (step === 0 && filled < size) next = ask(filled);
  }
  return { value, parts };
}

const utf8 = new TextDecoder();

/** The answer's bytes as they are; a rejection throws its text. */
async function answerBytes(command: string, args: Record<string, unknown>): Promise<Uint8Array> {
  const response = await post(command, args);
  if (!response.ok) throw await response.text();
  return new Uint8Array(await response.arrayBuffer());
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
