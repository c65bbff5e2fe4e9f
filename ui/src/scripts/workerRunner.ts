// Runs scripts in a worker and keeps a watchdog on every run, so that a stuck worker is replaced
// and the interface never waits on it for ever. The deadline a script meets is the engine's own,
// counted from the run's start in the worker; the watchdog is only for an engine that hangs, so it
// counts from that start too (and, until then, gives the engine's first start a budget of its own).
import { failureText, type FromWorkerMessage, type ScriptWorker, type ScriptWorkerFactory } from "./messages";
import { DEFAULT_SCRIPT_LIMITS, emptyOutput, timeoutMessage, type ScriptHost, type ScriptOutput, type ScriptRunner } from "./types";

export const scriptWatchdogExtraMs = 2000;
/** How long a posted run may wait for the engine to start (its first start loads and compiles it). */
export const scriptEngineStartWatchdogMs = 30_000;

export const RUNNER_RESTARTED_MESSAGE = "Script runner restarted";
export const WORKER_FAILED_MESSAGE = "The script worker could not be started";

/** The worker's own words when it gives any (a script that failed to load may give none). */
function workerFailureText(event: Event): string {
  const message = (event as ErrorEvent).message;
  return typeof message === "string" && message.trim() !== "" ? `${WORKER_FAILED_MESSAGE}: ${message}` : WORKER_FAILED_MESSAGE;
}

interface PendingRun {
  host: ScriptHost;
  worker: ScriptWorker;
  /** Arms the watchdog anew, to fire after `ms`. */
  watch(ms: number): void;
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
      case "started":
        run.watch(DEFAULT_SCRIPT_LIMITS.timeoutMs + scriptWatchdogExtraMs);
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
    worker.onerror = (event) => {
      event.preventDefault();
      failWorker(worker, workerFailureText(event));
    };
    return worker;
  }

  /** Ends the worker and answers every run it held with the message; the next run starts anew. */
  function failWorker(worker: ScriptWorker, message: string): void {
    worker.terminate();
    if (current === worker) current = undefined;
    for (const [runId, run] of [...pending]) {
      if (run.worker !== worker) continue;
      pending.delete(runId);
      run.deliver(emptyOutput({ message }));
    }
  }

  function watchdogFired(runId: number): void {
    const run = pending.get(runId);
    if (!run) return;
    pending.delete(runId);
    failWorker(run.worker, RUNNER_RESTARTED_MESSAGE);
    run.deliver(emptyOutput({ message: timeoutMessage(DEFAULT_SCRIPT_LIMITS) }));
  }

  return {
    warm() {
      current ??= start();
      current.postMessage({ type: "warm" });
    },
    async run(input, host) {
      current ??= start();
      const worker = current;
      runCounter += 1;
      const runId = runCounter;
      return new Promise<ScriptOutput>((resolve) => {
        let watchdog: ReturnType<typeof setTimeout> | undefined;
        const watch = (ms: number) => {
          clearTimeout(watchdog);
          watchdog = setTimeout(() => watchdogFired(runId), ms);
        };
        watch(scriptEngineStartWatchdogMs);
        pending.set(runId, {
          host,
          worker,
          watch,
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
