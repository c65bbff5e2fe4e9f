import { createHash, randomBytes, randomInt, scrypt, timingSafeEqual } from "node:crypto";
import { z } from "zod";

/** A refusal that reaches the caller as `{"error":{"code","message","details"}}`. */
export class ApiFail extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details: Record<string, unknown> = {},
  ) {
    super(message);
  }
}

export const fail = {
  badRequest: (message: string, details: Record<string, unknown> = {}) =>
    new ApiFail(400, "VALIDATION_ERROR", message, details),
  unauthorized: (message = "Sign in to continue") => new ApiFail(401, "UNAUTHORIZED", message),
  forbidden: (message = "You don't have permission to do that", details: Record<string, unknown> = {}) =>
    new ApiFail(403, "FORBIDDEN", message, details),
  notFound: (message = "Not found") => new ApiFail(404, "NOT_FOUND", message),
  conflict: (message: string, code = "CONFLICT") => new ApiFail(409, code, message),
};

/** Parses a request body or query; a mismatch is a 400 naming the first bad field. */
export function parse<S extends z.ZodType>(schema: S, value: unknown): z.infer<S> {
  const result = schema.safeParse(value ?? {});
  if (result.success) return result.data;
  const issues = result.error.issues.map((issue) => ({ path: issue.path.join("."), message: issue.message }));
  const first = issues[0];
  const message = first ? (first.path ? `${first.path}: ${first.message}` : first.message) : "Invalid request";
  throw fail.badRequest(message, { issues });
}

/** Lower-case UUID version 7: 48 bits of milliseconds, then random bits. */
export function uuidv7(now = Date.now()): string {
  const bytes = randomBytes(16);
  const ms = BigInt(now);
  for (let i = 0; i < 6; i++) bytes[i] = Number((ms >> BigInt(8 * (5 - i))) & 0xffn);
  bytes[6] = (bytes[6]! & 0x0f) | 0x70;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = bytes.toString("hex");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export const iso = (ms: number) => new Date(ms).toISOString();

export const sha256 = (text: string) => createHash("sha256").update(text).digest("hex");

export const randomToken = (bytes = 32) => randomBytes(bytes).toString("base64url");

export const sixDigits = () => String(randomInt(0, 1_000_000)).padStart(6, "0");

const BASE32 = "abcdefghijklmnopqrstuvwxyz234567";
/** A two-factor recovery code, `xxxx-xxxx` over a-z and 2-7. */
export function recoveryCode(): string {
  const pick = () => Array.from({ length: 4 }, () => BASE32[randomInt(0, 32)]).join("");
  return `${pick()}-${pick()}`;
}

export function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

// scrypt with N = 2^15, r = 8: 32 MiB per hash, so guessing costs memory as well as time.
const SCRYPT = { N: 1 << 15, r: 8, p: 1, maxmem: 64 * 1024 * 1024 };

function scryptAsync(password: string, salt: Buffer, params: typeof SCRYPT): Promise<Buffer> {
  return new Promise((resolve, reject) =>
    scrypt(password.normalize("NFKC"), salt, 32, params, (error, key) => (error ? reject(error) : resolve(key))),
  );
}

export async function hashPassword(password: string): Promise<string> {
  const salt = randomBytes(16);
  const key = await scryptAsync(password, salt, SCRYPT);
  return `scrypt$${SCRYPT.N}$${SCRYPT.r}$${SCRYPT.p}$${salt.toString("base64")}$${key.toString("base64")}`;
}

export async function verifyPassword(password: string, stored: string | null): Promise<boolean> {
  if (!stored) return false;
  const [alg, n, r, p, salt, hash] = stored.split("$");
  if (alg !== "scrypt" || !salt || !hash) return false;
  const params = { N: Number(n), r: Number(r), p: Number(p), maxmem: SCRYPT.maxmem };
  const key = await scryptAsync(password, Buffer.from(salt, "base64"), params);
  const expected = Buffer.from(hash, "base64");
  return key.length === expected.length && timingSafeEqual(key, expected);
}
