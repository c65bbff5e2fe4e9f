// The program's console: every request sent (with its headers and bodies), what scripts log and a
// few system messages, in memory only, shared by all workspaces.
import { create } from "zustand";
import type { HttpHeader } from "../../shared/http";
import { resetOnSignOut } from "../../shared/signOutResets";

export const CONSOLE_LIMIT = 5000;

export type ConsoleLevel = "log" | "info" | "warn" | "error";

export type ConsoleEntry = { id: number; ts: number } & (
  | {
      kind: "request";
      method: string;
      url: string;
      requestHeaders: HttpHeader[];
      requestBody?: string;
      status?: number;
      durationMs?: number;
      responseHeaders?: HttpHeader[];
      responseBody?: string;
      error?: string;
      source?: string;
    }
  | { kind: "log"; level: ConsoleLevel; text: string; source: string }
  | { kind: "error"; text: string; source: string }
);

/** An entry before it is added: the console gives it its id. */
export type NewConsoleEntry = ConsoleEntry extends infer E ? (E extends ConsoleEntry ? Omit<E, "id"> : never) : never;

export interface ConsoleState {
  items: ConsoleEntry[];
  open: boolean;
}

export const useConsoleStore = create<ConsoleState>(() => ({ items: [], open: false }));

// Ids count for the life of the program, also across clearing.
let lastId = 0;

export const consoleActions = {
  add(...entries: NewConsoleEntry[]): void {
    if (entries.length === 0) return;
    const added = entries.map((entry) => ({ ...entry, id: ++lastId }) as ConsoleEntry);
    useConsoleStore.setState((state) => {
      const items = [...state.items, ...added];
      return { items: items.length > CONSOLE_LIMIT ? items.slice(items.length - CONSOLE_LIMIT) : items };
    });
  },
  clear(): void {
    useConsoleStore.setState({ items: [] });
  },
  toggle(open?: boolean): void {
    useConsoleStore.setState((state) => ({ open: open ?? !state.open }));
  },
};

/** At sign-out and session end: the entries hold request headers and bodies. */
export function resetConsole(): void {
  useConsoleStore.setState({ items: [], open: false });
}
resetOnSignOut("responses", resetConsole);

const two = (n: number) => String(n).padStart(2, "0");

/** Local time of day, 24-hour, with milliseconds: "14:03:27.045". */
export function consoleTime(ts: number): string {
  const d = new Date(ts);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`;
}
