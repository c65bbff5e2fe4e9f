// Only the configuration, from zod's core: the first script holds no more of zod than this, and
// every schema built later, in any chunk, is built under it.
import { config } from "zod/v4/core";

// The page's policy forbids evaluating text as code; without this, zod probes for it with
// `Function("")` while the first schemas are built, and the policy reports a violation.
// Imported first, before any module that builds a schema.
config({ jitless: true });
