import { v7 } from "uuid";

// New identifiers are UUID version 7: a 48-bit millisecond timestamp, then a counter and random
// bits, so identifiers made later sort later, also within one millisecond and when the clock
// steps back.

export interface IdSource {
  now(): number;
  /** 16 random bytes. */
  randomBytes(): Uint8Array;
}

const SYSTEM_IDS: IdSource = {
  now: () => Date.now(),
  randomBytes: () => crypto.getRandomValues(new Uint8Array(16)),
};

export function createIdGenerator(source: IdSource = SYSTEM_IDS): () => string {
  let msecs = -Infinity;
  let seq = 0;
  return () => {
    const now = source.now();
    const random = source.randomBytes();
    if (now > msecs) {
      msecs = now;
      // A fresh 31-bit counter start from the random bytes, as the UUID layout expects.
      seq = (((random[6] ?? 0) & 0x7f) << 24) | ((random[7] ?? 0) << 16) | ((random[8] ?? 0) << 8) | (random[9] ?? 0);
    } else {
      seq = (seq + 1) | 0;
      if (seq === 0) msecs++;
    }
    return v7({ msecs, seq, random });
  };
}

/** A new UUID v7 text for items, rows, drafts and request ids. */
export const newId: () => string = createIdGenerator();
