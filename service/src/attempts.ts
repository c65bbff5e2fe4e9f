// Failed attempts per account, for passwords and for second-factor codes, within a sliding window.
// An attempt is counted before it is checked and withdrawn only when it succeeds, so guesses sent
// together can't all pass the limit while a slow password hash runs.
import { ApiFail } from "./util.js";

export type AttemptKind = "password" | "code";

export interface AttemptLimits {
  failedAttemptsPerWindow: number;
  attemptWindowSec: number;
}

export class Attempts {
  private failures = new Map<string, number[]>();
  private lastSweep = Date.now();

  /** `limits` is read at every attempt, so a change to it applies at once. */
  constructor(private readonly limits: AttemptLimits) {}

  /**
   * Runs `check` as one attempt on the account; answers its verdict. Past the limit it answers
   * 429 RATE_LIMITED without running the check. A check that throws counts as a failure.
   */
  async check(kind: AttemptKind, accountId: string, check: () => boolean | Promise<boolean>): Promise<boolean> {
    const now = Date.now();
    const windowMs = this.limits.attemptWindowSec * 1000;
    this.sweep(now, windowMs);
    const key = `${kind}:${accountId}`;
    const recent = (this.failures.get(key) ?? []).filter((t) => t > now - windowMs);
    if (recent.length >= this.limits.failedAttemptsPerWindow) {
      this.failures.set(key, recent);
      const retryAfterSec = Math.max(1, Math.ceil((recent[0]! + windowMs - now) / 1000));
      throw new ApiFail(429, "RATE_LIMITED", "Too many attempts. Try again later.", { retryAfterSec });
    }
    recent.push(now);
    this.failures.set(key, recent);
    let ok = false;
    try {
      ok = await check();
      return ok;
    } finally {
      if (ok) this.withdraw(key, now);
    }
  }

  clear(): void {
    this.failures.clear();
  }

  /** How many accounts have failures kept. */
  get size(): number {
    return this.failures.size;
  }

  private withdraw(key: string, at: number): void {
    const list = this.failures.get(key);
    const index = list?.indexOf(at) ?? -1;
    if (index >= 0) list!.splice(index, 1);
    if (list?.length === 0) this.failures.delete(key);
  }

  /** Drops what has left the window, once per window length. */
  private sweep(now: number, windowMs: number): void {
    if (now - this.lastSweep < windowMs) return;
    this.lastSweep = now;
    for (const [key, list] of this.failures) {
      const recent = list.filter((t) => t > now - windowMs);
      if (recent.length === 0) this.failures.delete(key);
      else this.failures.set(key, recent);
    }
  }
}
