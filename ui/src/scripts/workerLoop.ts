// The script worker's message loop, apart from the worker global so that it can be tested.
import { failureText, type FromWorkerMessage, type ToWorkerMessage } from "./messages";
import type { SandboxSendRequest, SandboxSendResult, ScriptHost, ScriptRunner } from "./types";

export function createWorkerLoop(runner: ScriptRunner, post: (message: FromWorkerMessage) => void) {
  let sendCounter = 0;
  const waitingSends = new Map<number, (result: SandboxSendResult) => void>();

  return function onMessage(message: ToWorkerMessage): void {
    if (message.type === "warm") {
      runner.warm?.();
      return;
    }
    if (message.type === "sendResult") {
      const answer = waitingSends.get(message.sendId);
      if (!answer) return;
      waitingSends.delete(message.sendId);
      answer(message.response);
      return;
    }
    // Any other message starts a run at once, alongside runs already in progress.
    const { runId, input } = message;
    const host: ScriptHost = {
      sendRequest: (request: SandboxSendRequest) =>
        new Promise<SandboxSendResult>((resolve) => {
          sendCounter += 1;
          waitingSends.set(sendCounter, resolve);
          post({ type: "send", runId, sendId: sendCounter, request });
        }),
      started: () => post({ type: "started", runId }),
    };
    runner.run(input, host).then(
      (output) => post({ type: "done", runId, output }),
      (error: unknown) => post({ type: "failed", runId, message: failureText(error) }),
    );
  };
}
