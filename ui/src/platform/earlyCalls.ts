// Host calls made before the page's code that needs their answers has been read: each answer is
// handed to the first same call made later, instead of asking the host again.
import { invoke, type IpcTransport } from "./ipc";

const early = new Map<string, Promise<unknown>>();

const callKey = (command: string, args: Record<string, unknown>) => `${command} ${JSON.stringify(args)}`;

/** Makes the call now; its answer (or failure) waits for the first same call through `withEarlyCalls`. */
export function callEarly(command: string, args: Record<string, unknown> = {}): void {
  const answer = invoke(command, args);
  answer.catch(() => undefined);
  early.set(callKey(command, args), answer);
}

/** Calls that change a stored value: an early read of that value no longer holds. */
const WRITES: Record<string, string> = { secure_store_set: "secure_store_get", secure_store_delete: "secure_store_get" };

/** The transport, answering each early call's first repeat with its answer. */
export function withEarlyCalls(transport: IpcTransport): IpcTransport {
  return {
    ...transport,
    invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
      const read = WRITES[command];
      if (read) early.delete(callKey(read, { key: args.key }));
      const key = callKey(command, args);
      const answer = early.get(key);
      if (!answer) return transport.invoke<T>(command, args);
      early.delete(key);
      return answer as Promise<T>;
    },
  };
}

/** For tests: no early calls are waiting. */
export function forgetEarlyCalls(): void {
  early.clear();
}
