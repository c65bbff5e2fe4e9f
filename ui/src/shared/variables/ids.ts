import { v7 } from "uuid";

// New identifiers are UUID version 7: a 48-bit millisecond timestamp, then a counter and random
// bits, so identifiers made later sort later, also within one millisecond and when the clock
// steps back.

export interface IdSource {
  now(): number;
  /** 16 random bytes. */
  randomBytes(): Uint8Array;
}

// One call to the system's random source per 256 identifiers: a call costs far more than
// the 16 bytes it fills, and imports make thousands of identifiers at once.
const POOL_BYTES = 4096;
let pool = new Uint8Array(0);
let poolAt = 0;

function pooledRandomBytes(): Uint8Array {
  if (poolAt + 16 > pool.length) {
    pool = crypto.getRandomValues(new Uint8Array(POOL_BYTES));
    poolAt = 0;
  }
  const bytes = pool.slice(poolAt, poolAt + 16);
  pool.fill(0, poolAt, poolAt + 16);
  poolAt += 16;
  return bytes;
}

const SYSTEM_IDS: IdSource = {
  now: () => Date.now(),
  randomBytes: pooledRandomBytes,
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
