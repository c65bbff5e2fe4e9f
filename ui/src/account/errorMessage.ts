import { ApiError } from "../shared/api/apiError";

export const GENERIC_MESSAGE = "Something went wrong. Please try again.";
export const UNREACHABLE_MESSAGE = "Can't reach Velloran servers. Check your connection.";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The seconds the service asks a caller to wait, when its error says so. */
export function retryAfterSec(error: ApiError): number | undefined {
  const value = error.details.retryAfterSec;
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** The sentence shown for a failed call. */
export function errorMessage(error: unknown): string {
  if (!(error instanceof ApiError)) return GENERIC_MESSAGE;
  if (error.status === 0) return UNREACHABLE_MESSAGE;
  switch (error.code) {
    case "RATE_LIMITED":
    case "OTP_RESEND_COOLDOWN": {
      const minutes = Math.max(1, Math.ceil((retryAfterSec(error) ?? 60) / 60));
      return `Too many attempts. Try again in ${plural(minutes, "minute")}.`;
    }
    case "INVALID_CREDENTIALS":
      return "Incorrect email or password.";
    default:
      return error.message || GENERIC_MESSAGE;
  }
}

/** The sentence for a refused verification code: attempts left, or expired, or the usual one. */
export function codeErrorMessage(error: unknown): { message: string; code: "invalid" | "expired" | null } {
  if (error instanceof ApiError && error.code === "OTP_INVALID") {
    const left = error.details.attemptsRemaining;
    const n = typeof left === "number" && Number.isFinite(left) ? left : 0;
    return { message: `That code is incorrect. ${plural(n, "attempt")} left.`, code: "invalid" };
  }
  if (error instanceof ApiError && (error.code === "OTP_EXPIRED" || error.code === "OTP_TOO_MANY_ATTEMPTS"))
    return { message: "This code has expired. Request a new one.", code: "expired" };
  return { message: errorMessage(error), code: null };
}
