// What the editor's tests share: the root providers over a bridge whose host answers the file
// commands from the real file system, and a harness that keeps a component's value in state.
import { existsSync } from "node:fs";
import type { ReactNode } from "react";
import { render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { BridgeContext } from "../../platform/BridgeContext";
import { createDesktopBridge } from "../../platform/desktopBridge";
import { ToastProvider } from "../../shared/ui/Toast";
import { TooltipProvider } from "../../shared/ui/Tooltip";
import type { IpcTransport } from "../../platform/ipc";

export interface FileHost {
  /** What the next pick answers: a path, null for a cancelled pick, an Error for a failed one. */
  nextPick: string | null | Error;
  /** Every list of paths the editor asked about. */
  asked: string[][];
}

export function fileHost(): { host: FileHost; transport: IpcTransport } {
  const host: FileHost = { nextPick: null, asked: [] };
  const transport: IpcTransport = {
    invoke: async <T,>(command: string, args?: Record<string, unknown>): Promise<T> => answer(command, args) as T,
    listen: async () => async () => undefined,
  };
  const answer = (command: string, args?: Record<string, unknown>): unknown => {
    if (command === "pick_file") {
      if (host.nextPick instanceof Error) throw host.nextPick.message;
      return host.nextPick === null ? null : { path: host.nextPick, name: host.nextPick, size: 0 };
    }
    if (command === "files_exist") {
      const paths = (args as { paths: string[] }).paths;
      host.asked.push(paths);
      return paths.map((path) => existsSync(path));
    }
    throw `Command ${command} not found`;
  };
  return { host, transport };
}

export function renderWithHost(ui: ReactNode, transport?: IpcTransport) {
  const bridge = createDesktopBridge({ transport: transport ?? fileHost().transport });
  const result = render(
    <BridgeContext.Provider value={bridge}>
      <TooltipProvider>
        <ToastProvider>{ui}</ToastProvider>
      </TooltipProvider>
    </BridgeContext.Provider>,
  );
  return { ...result, user: userEvent.setup() };
}

/** Ids 1, 2, 3 … in the order asked for. */
export function counterIds(prefix = "n"): () => string {
  let next = 0;
  return () => `${prefix}${++next}`;
}

/**
 * The select lists of the widget library ask for pointer capture and scrolling, and the code
 * editor measures text ranges; jsdom has none of these.
 */
export function allowWidgetLists(): void {
  Object.assign(Element.prototype, {
    hasPointerCapture: () => false,
    releasePointerCapture: () => undefined,
    scrollIntoView: () => undefined,
  });
  Object.assign(Range.prototype, {
    getClientRects: () => [],
    getBoundingClientRect: () => new DOMRect(),
  });
}
