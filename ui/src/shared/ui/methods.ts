import { HTTP_METHODS } from "../records/enums";

/** The request methods, in the order selectors show them. */
export const METHODS = HTTP_METHODS;

const SHORT: Record<string, string> = { DELETE: "DEL", OPTIONS: "OPT" };

export function methodLabel(method: string, short: boolean): string {
  const upper = method.toUpperCase();
  return short ? (SHORT[upper] ?? upper) : upper;
}

/** The colour class of a method; HEAD is drawn in the GET colour and unknown methods in muted text. */
export function methodColorClass(method: string): string {
  const upper = method.toUpperCase();
  if (upper === "HEAD") return "vl-method-get";
  return (METHODS as readonly string[]).includes(upper) ? `vl-method-${upper.toLowerCase()}` : "vl-method-other";
}
