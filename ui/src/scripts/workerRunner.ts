// Runs scripts in a worker and keeps a watchdog on every run, so that a stuck worker is replaced
// and the interface never waits on it for ever.
import { failureText, type FromWorkerMessage, type ScriptWorker, type ScriptWorkerFactory } from "./messages";
import { DEFAULT_SCRIPT_LIMITS, emptyOutput, timeoutMessage, type ScriptHost, type ScriptOutput, type ScriptRunner } from "./types";

export const scriptWatchdogExtraMs = 2000;

export const RUNNER_RESTARTED_MESSAGE = "Script runner restarted";

interface PendingRun {
  host: ScriptHost;
  worker: ScriptWorker;
  deliver(output: ScriptOutput): void;
}

export function createWorkerScriptRunner(factory: ScriptWorkerFactory): ScriptRunner {
  let current: ScriptWorker | undefined;
  let runCounter = 0;
  const pending = new Map<number, PendingRun>();

  function onMessage(worker: ScriptWorker, message: FromWorkerMessage): void {
    const run = pending.get(message.runId);
    if (!run || run.worker !== worker) return;
    switch (message.type) {
      case "send":
        void run.host.sendRequest(message.request).then(
          (response) => worker.postMessage({ type: "sendResult", sendId: message.sendId, response }),
          // The caller's send never fails by contract; should it, the script still gets an answer.
          (error: unknown) =>
            worker.postMessage({ type: "sendResult", sendId: message.sendId, response: { ok: false, error: failureText(error) } }),
        );
        return;
      case "done":
        pending.delete(message.runId);
        run.deliver(message.output);
        return;
      case "failed":
        pending.delete(message.runId);
        run.deliver(emptyOutput({ message: message.message }));
        return;
      default: {
        const unknown: never = message;
        void unknown;
      }
    }
  }

  function start(): ScriptWorker {
    const worker = factory();
    worker.onmessage = (event) => onMessage(worker, event.data);
    return worker;
  }

  function watchdogFired(runId: number): void {
    const run = pending.get(runId);
    if (!run) return;
    pending.delete(runId);
    run.worker.terminate();
    if (current === run.worker) current = undefined;
    for (const [otherId, other] of [...pending]) {
      if (other.worker !== run.worker) continue;
      pending.delete(otherId);
      other.deliver(emptyOutput({ message: RUNNER_RESTARTED_MESSAGE }));
    }
    run.deliver(emptyOutput({ message: timeoutMessage(DEFAULT_SCRIPT_LIMITS) }));
  }

  return {
    async run(input, host) {
      current ??= start();
      const worker = current;
      runCounter += 1;
      const runId = runCounter;
      return new Promise<ScriptOutput>((resolve) => {
        const watchdog = setTimeout(() => watchdogFired(runId), DEFAULT_SCRIPT_LIMITS.timeoutMs + scriptWatchdogExtraMs);
        pending.set(runId, {
          host,
          worker,
          deliver: (output) => {
            clearTimeout(watchdog);
            resolve(output);
          },
        });
        worker.postMessage({ type: "run", runId, input });
      });
    },
  };
}
