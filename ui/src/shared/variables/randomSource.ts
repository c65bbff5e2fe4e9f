// Clock and random numbers behind the dynamic variables and new identifiers, passed in so that
// tests can fix them.

export interface RandomSource {
  /** Milliseconds since the epoch. */
  now(): number;
  /** Ordinary (non-cryptographic) uniform number in [0, 1). */
  random(): number;
  /** A cryptographically random UUID version 4, lower case. */
  randomUuid(): string;
}

export const SYSTEM_RANDOM: RandomSource = {
  now: () => Date.now(),
  random: () => Math.random(),
  randomUuid: () => crypto.randomUUID(),
};

/** A uniform integer from `min` to `max`, both included. */
export function randomInt(source: RandomSource, min: number, max: number): number {
  return min + Math.floor(source.random() * (max - min + 1));
}

/** A uniform pick from a non-empty list. */
export function pick<T>(source: RandomSource, list: readonly T[]): T {
  return list[randomInt(source, 0, list.length - 1)] as T;
}
