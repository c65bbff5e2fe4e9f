import { z } from "zod";

// The page's policy forbids evaluating text as code; without this, zod probes for it with
// `Function("")` while the first schemas are built, and the policy reports a violation.
// Imported first, before any module that builds a schema.
z.config({ jitless: true });
